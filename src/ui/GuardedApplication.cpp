#include "ui/GuardedApplication.h"

#include "core/base/Errors.h"

#include <cstdio>
#include <new>

TGuardedApplication::TGuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        Tell(FailureText(failure));
    } catch (...) {
        Tell(kUnknownFailureText);
    }
    return false;
}

QString TGuardedApplication::FailureText(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return kOutOfMemoryText;
    return QString::fromStdString(vorlix::ErrorReportText(failure.what()));
}

// The report itself may fail (a dialog needs memory too): then the text goes
// to the standard error at least.
void TGuardedApplication::Tell(const QString& text) noexcept
{
    try {
        if (FReport) {
            FReport(text);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "vorlix: %s\n", text.toLocal8Bit().constData());
}
