#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace vorlix {

// A failure with a text meant for the user; the front ends throw it with
// texts of their own.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a failure report: the message, with a full stop added when its
// last character sorts above '.'.
std::string ErrorReportText(const std::string& message);

// What a failed file operation's errno means to the user; the last three
// come of what a file turned out to be where a regular file was wanted (a
// list the user keeps), not of an errno.
enum class FileFault { NotFound, InvalidName, TooManyOpen, AccessDenied, Other, Folder, NotAFile, TooLarge };
FileFault FaultOf(int errorNumber);

// A failed file operation, coded for the front ends to word: by its errno,
// or, for a file written whole or not at all (the settings, a do-not-mail
// list), as the file that could not be written.
class FileError : public std::runtime_error {
public:
    explicit FileError(int errorNumber);
    // A Folder, NotAFile or TooLarge, which have no errno.
    explicit FileError(FileFault fault);
    static FileError Unwritable(std::string path);

    int ErrorNumber() const { return FErrorNumber; }
    FileFault Fault() const { return FFault; }
    // The file that could not be written; empty for a failure by errno.
    const std::string& UnwritablePath() const { return FUnwritable; }

private:
    FileError(int errorNumber, FileFault fault, std::string unwritable);

    int FErrorNumber;
    FileFault FFault;
    std::string FUnwritable;
};

// Runs `write` and gives what it gives; a std::system_error from it becomes
// a FileError.
template <typename Write>
auto AsFileError(Write write)
{
    try {
        return write();
    } catch (const std::system_error& failure) {
        throw FileError(failure.code().value());
    }
}

} // namespace vorlix
