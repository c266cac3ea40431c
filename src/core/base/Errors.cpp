#include "core/base/Errors.h"

#include <cerrno>

namespace vorlix {

std::string ErrorReportText(const std::string& message)
{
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
    : FileError(errorNumber, {})
{
}

FileError FileError::Unwritable(std::string path)
{
    return FileError(0, std::move(path));
}

FileError::FileError(int errorNumber, std::string unwritable)
    : std::runtime_error(unwritable.empty() ? "file error, errno " + std::to_string(errorNumber)
                                            : "not written: " + unwritable)
    , FErrorNumber(errorNumber)
    , FUnwritable(std::move(unwritable))
{
}

} // namespace vorlix
