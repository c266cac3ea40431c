/*
 * Catches what event handlers throw, turns it into a text for the user and hands that to the
 * report set by SetReport, or to the standard error when there is none or it fails itself.
 */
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
    // After a failure the event counts as not handled.
    return false;
}

namespace {
// A failed file operation as the window tells it.
std::string FileErrorText(const vorlix::FileError& failure)
{
    using vorlix::FileFault;
    // A path that could not be written to goes first, whatever the fault: the user then learns
    // which file it was.
    if (!failure.UnwritablePath().empty()) return "Unable to write to " + failure.UnwritablePath();
    switch (failure.Fault()) {
    case FileFault::NotFound:
        return "File not found";
    case FileFault::InvalidName:
        return "Invalid filename";
    case FileFault::TooManyOpen:
        return "Too many open files";
    case FileFault::AccessDenied:
        return "File access denied";
    case FileFault::Folder:
        return "Это папка, а не файл";
    case FileFault::NotAFile:
        return "Это не обычный файл (канал или устройство)";
    case FileFault::TooLarge:
        return "Файл больше 256 МиБ";
    case FileFault::Other:
        break;
    }
    // Reached for Other and for a value without a case; the number is then the only clue.
    return "I/O error " + std::to_string(failure.ErrorNumber());
}
} // namespace

QString TGuardedApplication::FailureText(const std::exception& failure)
{
    // Asked first, as this text is ready made: returning it shares the constant's data and needs
    // no new memory for the characters.
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return kOutOfMemoryText;
    if (const auto* fileError = dynamic_cast<const vorlix::FileError*>(&failure)) {
        return QString::fromStdString(vorlix::ErrorReportText(FileErrorText(*fileError)));
    }
    return QString::fromStdString(vorlix::ErrorReportText(failure.what()));
}

// The report itself may fail (a dialog needs memory too): then the text goes
// to the standard error at least.
void TGuardedApplication::Tell(const QString& text) noexcept
{
    try {
        if (FReport) {
            FReport(text);
            // Left only once the report has returned; if it threw, or was never set, the text goes
            // on to the standard error.
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "vorlix: %s\n", text.toLocal8Bit().constData());
}
