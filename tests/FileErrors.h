#pragma once

#include "core/base/Errors.h"

#include <string>

// A FileError as the tests compare it: "errno 28", "unwritable <path>".
inline std::string Described(const vorlix::FileError& failure)
{
    if (!failure.UnwritablePath().empty()) return "unwritable " + failure.UnwritablePath();
    return "errno " + std::to_string(failure.ErrorNumber());
}

// What `write` failed with, described; "no error" when it did not fail.
template <typename Write>
std::string FileFailureOf(Write write)
{
    try {
        write();
    } catch (const vorlix::FileError& failure) {
        return Described(failure);
    }
    return "no error";
}
