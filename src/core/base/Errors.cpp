#include "core/base/Errors.h"

#include <cerrno>

namespace vorlix {

std::string ErrorReportText(const std::string& message)
{
    // The cast puts UTF-8 bytes above '.', so they get a full stop as letters do; "Done!" stays as
    // it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

FileFault FaultOf(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return FileFault::NotFound;
    case ENAMETOOLONG:
    case ENOTDIR:
    case EINVAL:
    case ELOOP:
        return FileFault::InvalidName;
    case EMFILE:
    case ENFILE:
        return FileFault::TooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return FileFault::AccessDenied;
    default:
        return FileFault::Other;
    }
}

// what() is for the log of a developer; the user is told the front end's words.
FileError::FileError(int errorNumber)
    : FileError(errorNumber, FaultOf(errorNumber), {})
{
}

FileError::FileError(FileFault fault)
    : FileError(0, fault, {})
{
}

FileError FileError::Unwritable(std::string path)
{
    return FileError(0, FileFault::Other, std::move(path));
}

FileError::FileError(int errorNumber, FileFault fault, std::string unwritable)
    : std::runtime_error(unwritable.empty() ? "file error " + std::to_string(static_cast<int>(fault)) + ", errno " +
                                                  std::to_string(errorNumber)
                                            : "not written: " + unwritable)
    , FErrorNumber(errorNumber)
    , FFault(fault)
    , FUnwritable(std::move(unwritable))
{
}

} // namespace vorlix
