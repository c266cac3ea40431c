/*
 * Turns error numbers and messages into text for the user, with several errno values sharing one
 * wording.
 */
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

std::string IoErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return "File not found";
    case ENAMETOOLONG:
    case ENOTDIR:
    case EINVAL:
    case ELOOP:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

} // namespace vorlix
