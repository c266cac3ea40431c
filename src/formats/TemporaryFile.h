#pragma once

#include "core/FileSystem.h"

#include <string_view>

namespace vorlix::formats {

// An unnamed temporary file that only we (and the helpers we start) can
// reach, for readers that must read a file out of order. Invalid when none
// could be made.
UniqueFd MakeTemporaryFile();

// Appends `bytes`; false when they could not all be written (a full disk).
bool WriteAll(int fd, std::string_view bytes);

} // namespace vorlix::formats
