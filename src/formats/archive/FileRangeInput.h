#pragma once

#include <archive.h>

#include <cstdint>
#include <string>

namespace vorlix::formats {

// libarchive's input from the bytes [start, end) of a file, read with pread
// from an offset of its own, so that the descriptor's offset, which others
// share, never moves; what libarchive skips (an entry's bytes it does not
// want) is not read at all. Must outlive the reading.
class FileRangeInput {
public:
    FileRangeInput(int fd, std::uint64_t start, std::uint64_t end);
    FileRangeInput(const FileRangeInput&) = delete;
    FileRangeInput& operator=(const FileRangeInput&) = delete;

    // Opens `reader` on the range: ARCHIVE_OK, or libarchive's failure.
    int Open(archive* reader);

private:
    static la_ssize_t Read(archive* reader, void* context, const void** buffer) noexcept;
    static la_int64_t Skip(archive* reader, void* context, la_int64_t request) noexcept;

    const int FFd;
    std::uint64_t FOffset;
    const std::uint64_t FEnd;
    std::string FBlock;
};

} // namespace vorlix::formats
