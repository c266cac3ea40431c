#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlix::formats {

// Numbers as the Office file formats store them, least significant byte
// first, at `at` (or at `at` in `bytes`, which holds them whole).
inline std::uint16_t LittleEndian16(const unsigned char* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t LittleEndian32(const unsigned char* at)
{
    return LittleEndian16(at) | (static_cast<std::uint32_t>(LittleEndian16(at + 2)) << 16);
}

inline std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at)
{
    return LittleEndian16(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

inline std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at)
{
    return LittleEndian32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

} // namespace vorlix::formats
