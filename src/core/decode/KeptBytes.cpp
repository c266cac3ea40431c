/*
 * Keeps a byte stream for a second reading. Keep gathers bytes in memory until the limit would be
 * passed, then Spill moves them to a temporary file, and from then on only the file grows. A
 * failed write ends in Drop, which makes the loss final, so ReadBack and InFile answer with all
 * the bytes or with failure.
 */
#include "core/decode/KeptBytes.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::size_t kBlock = 256 * 1024;

// `read` given the blocks of `fd` from `offset` on, `size` bytes at most.
Flow ReadRange(int fd, std::uint64_t size, const std::function<Flow(std::string_view)>& read)
{
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
    for (std::uint64_t offset = 0; offset < size;) {
        // pread moves no file offset, so a ReadBack between two Keep calls does not change where
        // the next write lands.
        const ssize_t got = ::pread(fd, block.get(), kBlock, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // UINT64_MAX means "to the end", where a read of 0 is the normal finish; with a known
        // size, 0 means the file is shorter than what was kept.
        if (got <= 0) return size == UINT64_MAX && got == 0 ? Flow::Continue : Flow::EndFile;
        offset += static_cast<std::uint64_t>(got);
        const Flow flow = read(std::string_view(block.get(), static_cast<std::size_t>(got)));
        if (flow != Flow::Continue) return flow;
    }
    return Flow::Continue;
}
} // namespace

void KeptBytes::Keep(std::string_view bytes)
{
    if (FLost || bytes.empty()) return;
    // With a limit of 10 and 6 bytes held, 4 more stay in memory, while 5 more send all 11 to the
    // file.
    if (!FFile.Valid() && FMemory.size() + bytes.size() <= FInMemory) {
        FMemory.append(bytes);
        return;
    }
    if (!Spill(bytes)) Drop();
}

// Into the temporary file: what memory held first, then `bytes`.
bool KeptBytes::Spill(std::string_view bytes)
{
    if (!FFile.Valid()) {
        FFile = MakeTemporaryFile();
        if (!FFile.Valid() || !WriteAll(FFile.Get(), FMemory)) return false;
        FInFile = FMemory.size();
        FMemory = std::string();
    }
    if (!WriteAll(FFile.Get(), bytes)) return false;
    FInFile += bytes.size();
    return true;
}

Flow KeptBytes::ReadBack(const std::function<Flow(std::string_view)>& read) const
{
    if (FLost) return Flow::EndFile;
    if (!FFile.Valid()) return FMemory.empty() ? Flow::Continue : read(FMemory);
    return ReadRange(FFile.Get(), FInFile, read);
}

int KeptBytes::InFile()
{
    if (FLost) return -1;
    if (!FFile.Valid() && !Spill({})) {
        Drop();
        return -1;
    }
    return ::lseek(FFile.Get(), 0, SEEK_SET) == 0 ? FFile.Get() : -1;
}

void KeptBytes::Drop()
{
    FMemory = std::string();
    FFile.Close();
    FInFile = 0;
    FLost = true;
}

Flow ReadFileFromStart(int fd, const std::function<Flow(std::string_view)>& read)
{
    return ReadRange(fd, UINT64_MAX, read);
}

} // namespace vorlix
