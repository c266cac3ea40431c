#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace vorlix {

// A failure with a text meant for the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a failure report: the message, with a full stop added when its
// last character sorts above '.'.
std::string ErrorReportText(const std::string& message);

// The user's text for a failed file operation, by the meaning of its errno.
std::string IoErrorText(int errorNumber);

// Runs `write`; a std::system_error from it becomes an Error with the
// file-error text.
template <typename Write>
void WithFileErrorText(Write write)
{
    try {
        write();
    } catch (const std::system_error& failure) {
        throw Error(IoErrorText(failure.code().value()));
    }
}

} // namespace vorlix
