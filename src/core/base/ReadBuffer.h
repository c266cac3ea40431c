#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace vorlix {

// Memory that file reads land in starts on a cache line. Some processors'
// kernels copy a read four times slower when its destination lies 1 to 31
// bytes past its source's place within a page (200 MiB in 82 ms instead of
// 18), and malloc puts its large blocks 16 bytes past a page's start: just
// there for every read at a page-aligned offset. A read onto a cache line
// from an offset on one never falls there.
inline constexpr std::size_t kReadAlignment = 64;

struct FreeReadBuffer {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kReadAlignment}); }
};
using ReadBuffer = std::unique_ptr<char[], FreeReadBuffer>;

inline ReadBuffer MakeReadBuffer(std::size_t size)
{
    return ReadBuffer(static_cast<char*>(::operator new[](size, std::align_val_t{kReadAlignment})));
}

// `at` moved on to the next cache line's start, as a read's destination
// within a ReadBuffer.
inline std::size_t AlignedForRead(std::size_t at)
{
    return (at + kReadAlignment - 1) / kReadAlignment * kReadAlignment;
}

} // namespace vorlix
