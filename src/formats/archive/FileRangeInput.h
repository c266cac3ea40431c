#pragma once

#include "core/base/ReadBuffer.h"

#include <archive.h>

#include <cstdint>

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
    // Copies the `size` bytes of the file at `offset` into `out`: from the
    // block last given to libarchive when they lie there (as a header just
    // read does), else read again. False when the file has fewer.
    bool CopyAt(std::uint64_t offset, char* out, std::size_t size) const;

private:
    static la_ssize_t Read(archive* reader, void* context, const void** buffer) noexcept;
    static la_int64_t Skip(archive* reader, void* context, la_int64_t request) noexcept;

    const int FFd;
    std::uint64_t FOffset;
    const std::uint64_t FEnd;
    ReadBuffer FBlock;
    std::uint64_t FBlockStart = 0; // the file's offset of the block's bytes
    std::size_t FBlockSize = 0;    // how many of them were read
};

} // namespace vorlix::formats
