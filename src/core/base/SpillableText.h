#pragma once

#include "core/base/FileBackedBytes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlix {

// Text that grows at its end: in memory up to a size, beyond it in
// FileBackedBytes, so that one candidate of gigabytes (a run of address
// characters without end) costs the program no more of its own memory than
// that size. Where no temporary file can be had, it stays in memory.
class SpillableText {
public:
    static constexpr std::size_t kInMemory = 64 << 20;

    explicit SpillableText(std::size_t inMemory = kInMemory)
        : FInMemory(inMemory)
    {
    }

    void Append(std::string_view bytes);
    std::string_view View() const
    {
        return FSpilled ? std::string_view(FLarge.Data(), FLargeSize) : std::string_view(FSmall);
    }
    std::size_t Size() const { return FSpilled ? FLargeSize : FSmall.size(); }
    // Empty again, in memory, with the same size limit.
    void Clear();

private:
    bool Spill(std::size_t size);

    std::size_t FInMemory;
    std::string FSmall;
    FileBackedBytes FLarge;
    std::size_t FLargeSize = 0;
    bool FSpilled = false;
};

} // namespace vorlix
