#pragma once

#include "core/base/Errors.h"

#include <exception>
#include <string>

namespace vorlix::cli {

// What a failed file operation's errno means, in the words the command line
// tells it: "File not found", "I/O error 28".
std::string FileFaultText(int errorNumber);
std::string FileFaultText(FileFault fault, int errorNumber);
// The text of any failure: a FileError in those words, anything else by its
// own message.
std::string FailureText(const std::exception& failure);

} // namespace vorlix::cli
