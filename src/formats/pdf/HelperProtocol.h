#pragma once

#include <cstdint>

namespace vorlix::formats {

// What the serving PDF helper and its reader say to each other: a file's
// text in frames of a 4-byte little-endian length and that many bytes, then
// kEndOfFile and one byte that tells how the reading ended.
inline constexpr std::uint32_t kEndOfFile = 0xFFFFFFFF;
inline constexpr char kFileRead = 0;
inline constexpr char kFileNotReadable = 1;
inline constexpr char kFileEncrypted = 2; // it needs a password

} // namespace vorlix::formats
