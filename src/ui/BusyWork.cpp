#include "ui/BusyWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QMetaObject>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <thread>

namespace {
constexpr int kBusySignAfterMs = 200;

// Holds back what the user does while the work runs: input to any window,
// and the main window's closing.
class InputHeld final : public QObject {
public:
    explicit InputHeld(QMainWindow& window)
        : FWindow(window)
    {
        qApp->installEventFilter(this);
    }
    ~InputHeld() override { qApp->removeEventFilter(this); }
    InputHeld(const InputHeld&) = delete;
    InputHeld& operator=(const InputHeld&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            return true;
        case QEvent::Close:
            if (target != &FWindow) return false;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    QMainWindow& FWindow;
};
} // namespace

void RunOffTheWindow(QMainWindow& window, const QString& busyText, const std::function<void()>& work)
{
    const InputHeld held(window);
    QEventLoop loop;
    bool busyShown = false;
    QTimer busySign;
    busySign.setSingleShot(true);
    QObject::connect(&busySign, &QTimer::timeout, &loop, [&] {
        busyShown = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        window.statusBar()->showMessage(busyText);
    });
    busySign.start(kBusySignAfterMs);
    std::exception_ptr failure;
    std::thread worker([&]() noexcept {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    busySign.stop();
    if (busyShown) {
        QApplication::restoreOverrideCursor();
        window.statusBar()->clearMessage();
    }
    if (failure) std::rethrow_exception(failure);
}
