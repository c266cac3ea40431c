/*
 * Runs a job on a second thread while a nested event loop on the window's thread keeps it
 * painting. Both public functions end in RunHeld, which installs the input filter, starts the
 * timer of the busy sign and the worker, and sits in the loop until the worker posts a quit. The
 * cancel flag is the one thing shared while the job runs: the Cancel button or Escape sets it, the
 * job reads it. A failure is carried across in an exception pointer and thrown once the worker has
 * been joined.
 */
#include "ui/BusyWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

namespace {
constexpr int kBusySignAfterMs = 200;

// The user's cancel, set once by the window's thread, read and waited on by the work's.
void Cancel(std::atomic<bool>& cancelled)
{
    // The store comes before the wake-up: a waiter that wakes looks at the value again, and would
    // go back to sleep on the old one.
    cancelled = true;
    cancelled.notify_all();
}

// Holds back what the user does while the work runs: input to any window
// but the Cancel button (if any), and the main window's closing. Escape
// cancels what may be cancelled.
class InputHeld final : public QObject {
public:
    InputHeld(QMainWindow& window, QPushButton* cancelButton, std::atomic<bool>* cancelled)
        : FWindow(window)
        , FCancelButton(cancelButton)
        , FCancelled(cancelled)
    {
        // A filter on the application sees an event before its receiver does, whichever window
        // that is, so dialogs are covered as well as the main window.
        qApp->installEventFilter(this);
    }
    ~InputHeld() override { qApp->removeEventFilter(this); }
    InputHeld(const InputHeld&) = delete;
    InputHeld& operator=(const InputHeld&) = delete;

protected:
    // True swallows the event, false lets it through. Painting, timers and the worker's posted
    // quit take the default branch; were they swallowed, the loop would never end.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: // a key is offered as a shortcut first, and may come no further
            if (FCancelled != nullptr && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel(*FCancelled);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return FCancelButton == nullptr || target != FCancelButton;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            return true;
        case QEvent::Close:
            if (target != &FWindow) return false;
            // A close event starts out accepted, so swallowing it alone would still let the window
            // close.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    QMainWindow& FWindow;
    QPushButton* FCancelButton;
    std::atomic<bool>* FCancelled;
};

// The Cancel button of the status line, there while the work runs, shown
// with the busy sign.
std::unique_ptr<QPushButton> CancelButton(QMainWindow& window, std::atomic<bool>& cancelled)
{
    auto button = std::make_unique<QPushButton>(QStringLiteral("Отмена"));
    button->setObjectName(QStringLiteral("btBusyCancel"));
    button->setFocusPolicy(Qt::NoFocus);
    // The status bar becomes the button's parent, yet the caller's pointer still owns it: deleting
    // a child first takes it off its parent. A permanent widget stays visible beside showMessage's
    // text, which covers ordinary ones.
    window.statusBar()->addPermanentWidget(button.get());
    button->hide();
    QObject::connect(button.get(), &QPushButton::clicked, [&cancelled] { Cancel(cancelled); });
    return button;
}

void RunHeld(QMainWindow& window, const QString& busyText, QPushButton* cancelButton, std::atomic<bool>* cancelled,
             const std::function<void()>& work)
{
    const InputHeld held(window, cancelButton, cancelled);
    QEventLoop loop;
    bool busyShown = false;
    QTimer busySign;
    busySign.setSingleShot(true);
    QObject::connect(&busySign, &QTimer::timeout, &loop, [&] {
        busyShown = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        window.statusBar()->showMessage(busyText);
        if (cancelButton != nullptr) cancelButton->show();
    });
    busySign.start(kBusySignAfterMs);
    std::exception_ptr failure;
    // `failure` needs no lock: the worker writes it before it ends, and it is read only after the
    // join.
    std::thread worker([&]() noexcept {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted, not called directly: if the work ends before exec() begins, the quit waits in
        // the queue and ends the loop at once, where a direct quit() would be lost.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    busySign.stop();
    // Override cursors form a stack, so one is taken off only if the timer put one on.
    if (busyShown) {
        QApplication::restoreOverrideCursor();
        window.statusBar()->clearMessage();
    }
    if (failure) std::rethrow_exception(failure);
}
} // namespace

void RunOffTheWindow(QMainWindow& window, const QString& busyText, const std::function<void()>& work)
{
    RunHeld(window, busyText, nullptr, nullptr, work);
}

void RunCancellableOffTheWindow(QMainWindow& window, const QString& busyText,
                                const std::function<void(const std::atomic<bool>& cancelled)>& work)
{
    // Declared before the button, whose click handler refers to it, and so destroyed after it.
    std::atomic<bool> cancelled{false};
    const std::unique_ptr<QPushButton> button = CancelButton(window, cancelled);
    RunHeld(window, busyText, button.get(), &cancelled, [&] { work(cancelled); });
}
