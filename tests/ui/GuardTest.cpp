#include "core/base/Errors.h"
#include "ui/GuardedApplication.h"

#include <cerrno>
#include <QEvent>
#include <QMetaObject>
#include <QTest>

#include <new>
#include <stdexcept>

namespace {
// An object whose handling of any event throws what it is told to.
class TThrower : public QObject {
public:
    std::function<void()> toThrow;

protected:
    bool event(QEvent* /*event*/) override
    {
        // Has to be set before any event arrives: an empty std::function would throw
        // std::bad_function_call instead.
        toThrow();
        return true;
    }
};
} // namespace

// What a slot or an event handler throws is told, and the program goes on.
class GuardTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        reports.clear();
        static_cast<TGuardedApplication*>(QCoreApplication::instance())->SetReport([this](const QString& text) {
            reports << text;
        });
    }

    void eachFailureOfAnEventHandlerIsToldByItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("out of memory") << 0 << TGuardedApplication::kOutOfMemoryText;
        QTest::newRow("a failure with a text") << 1 << QStringLiteral("Unable to write to /x.");
        QTest::newRow("anything else") << 2 << TGuardedApplication::kUnknownFailureText;
        QTest::newRow("a file not found") << 3 << QStringLiteral("File not found.");
        QTest::newRow("a name that is no path") << 4 << QStringLiteral("Invalid filename.");
        QTest::newRow("no descriptor left") << 5 << QStringLiteral("Too many open files.");
        QTest::newRow("a folder written to") << 6 << QStringLiteral("File access denied.");
        QTest::newRow("a full disk") << 7 << QStringLiteral("I/O error 28.");
        QTest::newRow("a settings file not written") << 8 << QStringLiteral("Unable to write to /etc/Vorlix.ini.");
        QTest::newRow("a folder for a list") << 9 << QStringLiteral("Это папка, а не файл.");
    }

    void eachFailureOfAnEventHandlerIsToldByItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, told);
        TThrower thrower;
        thrower.toThrow = [kind] {
            if (kind == 0) throw std::bad_alloc();
            if (kind == 1) throw std::runtime_error("Unable to write to /x");
            static constexpr int kErrorNumbers[] = {ENOENT, ENOTDIR, EMFILE, EISDIR, ENOSPC};
            if (kind >= 3 && kind <= 7) throw vorlix::FileError(kErrorNumbers[kind - 3]);
            if (kind == 8) throw vorlix::FileError::Unwritable("/etc/Vorlix.ini");
            if (kind == 9) throw vorlix::FileError(vorlix::FileFault::Folder);
            throw 42;
        };
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(reports, QStringList{told});
    }

    void aQueuedSlotThatThrowsIsToldToo()
    {
        QObject target;
        QMetaObject::invokeMethod(&target, [] { throw std::bad_alloc(); }, Qt::QueuedConnection);
        // Delivers the queued call at once, without a running event loop.
        QCoreApplication::sendPostedEvents(&target);
        QCOMPARE(reports, QStringList{TGuardedApplication::kOutOfMemoryText});
    }

private:
    QStringList reports;
};

int main(int argc, char** argv)
{
    TGuardedApplication app(argc, argv);
    GuardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GuardTest.moc"
