#pragma once

#include "core/base/FileSystem.h"
#include "core/base/Flow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorlix {

// A file's bytes, kept as they come for a second reading from its start: in
// memory up to a size, beyond it in an unnamed temporary file, so that a file
// of any size can be read again. Where no temporary file can be had or
// written, the bytes are lost whole, never kept in part.
class KeptBytes {
public:
    static constexpr std::size_t kInMemory = 1 << 20;

    explicit KeptBytes(std::size_t inMemory = kInMemory)
        : FInMemory(inMemory)
    {
    }

    void Keep(std::string_view bytes);
    bool Lost() const { return FLost; }
    // Hands the bytes kept to `read`, in blocks, from the first, while it
    // answers Continue; its last answer, or EndFile when they could not all
    // be read back.
    Flow ReadBack(const std::function<Flow(std::string_view)>& read) const;
    // All the bytes in the temporary file (moved there now when memory held
    // them; an empty file when there were none), its offset at the start:
    // for libraries that read a file out of order. -1 when they were lost.
    int InFile();
    // Lets go of the bytes, for good.
    void Drop();

private:
    bool Spill(std::string_view bytes);

    std::size_t FInMemory;
    std::string FMemory;
    UniqueFd FFile;
    std::uint64_t FInFile = 0;
    bool FLost = false;
};

// Hands the bytes of the open file `fd` to `read`, in blocks, from its start
// to its end as it is now, while it answers Continue; EndFile when a read
// fails. The file's own offset is left where it is.
Flow ReadFileFromStart(int fd, const std::function<Flow(std::string_view)>& read);

} // namespace vorlix
