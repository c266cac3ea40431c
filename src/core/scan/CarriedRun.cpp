#include "core/scan/CarriedRun.h"
#include "core/base/WorkCount.h"

#include "core/base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vorlix {

namespace {
// `size` bytes of `fd` from `offset`. A run that cannot be read back would
// give a wrong address, so that ends the run with an error instead.
std::string ReadBack(int fd, std::uint64_t offset, std::uint64_t size)
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw FileError(got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}
} // namespace

void CarriedRun::AppendBeyondLimit(std::string_view bytes)
{
    if (!FFile.Valid() && !FFileFailed) {
        FFile = MakeTemporaryFile();
        FFileFailed = !FFile.Valid();
    }
    if (FFile.Valid() && WriteAll(FFile.Get(), FHead) && WriteAll(FFile.Get(), bytes)) {
        FInFile += FHead.size() + bytes.size();
        FHead = std::string();
        return;
    }
    if (FFile.Valid()) GiveUpFile();
    FHead.append(bytes);
}

void CarriedRun::GiveUpFile()
{
    // What reached the file comes back first; what failed to reach it is still in FHead.
    std::string whole = ReadBack(FFile.Get(), 0, FInFile);
    whole.append(FHead);
    FHead = std::move(whole);
    FFile.Close();
    FFileFailed = true;
    FInFile = 0;
}

void CarriedRun::Clear()
{
    FHead.clear();
    if (FInFile > 0 && (::ftruncate(FFile.Get(), 0) != 0 || ::lseek(FFile.Get(), 0, SEEK_SET) != 0)) FFile.Close();
    FInFile = 0;
}

void CarriedRun::AppendTo(SpillableText& text) const
{
    CountWork(FInFile + FHead.size());
    constexpr std::uint64_t kBlock = 1 << 20;
    std::string block;
    for (std::uint64_t done = 0; done < FInFile; done += block.size()) {
        block = ReadBack(FFile.Get(), done, std::min(kBlock, FInFile - done));
        text.Append(block);
    }
    text.Append(FHead);
}

} // namespace vorlix
