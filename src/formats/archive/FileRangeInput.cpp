/*
 * Feeds libarchive a byte range of an open file through two callbacks, one that reads blocks and
 * one that jumps ahead. Both move the same offset towards the range's end. Read also records where
 * its last block lay in the file, so that CopyAt can still serve those bytes from memory after
 * libarchive has been given them.
 */
#include "formats/archive/FileRangeInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorlix::formats {

namespace {
constexpr std::size_t kBlock = 64 * 1024;
}

// An end before the start becomes an empty range; the unsigned FEnd - FOffset would otherwise wrap
// to a huge count.
FileRangeInput::FileRangeInput(int fd, std::uint64_t start, std::uint64_t end)
    : FFd(fd)
    , FOffset(start)
    , FEnd(std::max(start, end))
    , FBlock(MakeReadBuffer(kBlock))
{
}

int FileRangeInput::Open(archive* reader)
{
    archive_read_set_read_callback(reader, Read);
    archive_read_set_skip_callback(reader, Skip);
    archive_read_set_callback_data(reader, this);
    return archive_read_open1(reader);
}

la_ssize_t FileRangeInput::Read(archive* reader, void* context, const void** buffer) noexcept
{
    auto& input = *static_cast<FileRangeInput*>(context);
    const std::size_t wanted = std::min<std::uint64_t>(kBlock, input.FEnd - input.FOffset);
    for (;;) {
        const ssize_t got = wanted == 0 ? 0 : ::pread(input.FFd, input.FBlock.get(), wanted, static_cast<off_t>(input.FOffset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            archive_set_error(reader, errno, "read failed");
            return -1;
        }
        input.FBlockStart = input.FOffset;
        input.FBlockSize = static_cast<std::size_t>(got);
        input.FOffset += static_cast<std::uint64_t>(got);
        *buffer = input.FBlock.get();
        return got;
    }
}

bool FileRangeInput::CopyAt(std::uint64_t offset, char* out, std::size_t size) const
{
    // A Skip in between does no harm here: it moves FOffset but leaves the block and FBlockStart
    // as they were.
    if (offset >= FBlockStart && offset + size <= FBlockStart + FBlockSize) {
        std::memcpy(out, FBlock.get() + (offset - FBlockStart), size);
        return true;
    }
    for (;;) {
        const ssize_t got = ::pread(FFd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(size);
    }
}

// Only moves the offset, and never past the range's end: with 1000 bytes left, a request for 5000
// answers 1000, and the next Read then wants nothing and reports the end with 0.
la_int64_t FileRangeInput::Skip(archive*, void* context, la_int64_t request) noexcept
{
    auto& input = *static_cast<FileRangeInput*>(context);
    const std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)),
                                                          input.FEnd - input.FOffset);
    input.FOffset += skipped;
    return static_cast<la_int64_t>(skipped);
}

} // namespace vorlix::formats
