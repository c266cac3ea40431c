#pragma once

#include "core/base/FileSystem.h"
#include "core/base/SpillableText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlix {

// The run of address characters that ends the text read so far: the left
// part of a candidate, should an '@' come next. It is kept in memory up to a
// limit, and beyond it in an unnamed temporary file, so that a run of
// gigabytes without an '@' costs no more memory than the limit. Where no
// temporary file can be made or written, it stays in memory.
class CarriedRun {
public:
    static constexpr std::size_t kInMemory = 1024 * 1024;

    explicit CarriedRun(std::size_t inMemory = kInMemory)
        : FInMemory(inMemory)
    {
    }

    void Append(std::string_view bytes)
    {
        // The file, once made, is kept for the next long run; a short run stays in memory.
        if (FInFile == 0 && FHead.size() + bytes.size() <= FInMemory) {
            FHead.append(bytes);
        } else {
            AppendBeyondLimit(bytes);
        }
    }
    void Assign(std::string_view bytes)
    {
        Clear();
        Append(bytes);
    }
    void Clear();
    bool Empty() const { return FHead.empty() && FInFile == 0; }
    // Appends the whole run to `text`, read back a block at a time from the
    // file where it went there.
    void AppendTo(SpillableText& text) const;

private:
    void AppendBeyondLimit(std::string_view bytes);
    // Moves the run into memory for good, after the file failed.
    void GiveUpFile();

    std::size_t FInMemory;
    std::string FHead;
    UniqueFd FFile;
    bool FFileFailed = false;
    std::uint64_t FInFile = 0;
};

} // namespace vorlix
