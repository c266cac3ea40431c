#include "core/walk/BytePump.h"

#include "core/base/FileSystem.h"
#include "core/walk/RunControl.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::size_t kProbe = 4096; // a multiple of what /proc's files read in

bool Sizeless(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_size <= 0;
}

std::uint64_t ReadLimit(const struct stat& st, off_t offset)
{
    if (!S_ISREG(st.st_mode) || Sizeless(st)) return BytePump::kUnknown;
    if (offset <= 0) return static_cast<std::uint64_t>(st.st_size);
    return offset >= st.st_size ? 0 : static_cast<std::uint64_t>(st.st_size - offset);
}
} // namespace

BytePump::BytePump(int fd, const struct stat& st, off_t offset, RunControl& control, std::function<Flow()> checkPoint)
    : FFd(fd)
    , FMayBlock(!S_ISREG(st.st_mode))
    , FLeft(ReadLimit(st, offset))
    , FSizelessLeft(Sizeless(st) ? kMostOfASizelessFile : kUnknown)
    , FEnd(FLeft == kUnknown ? 0 : static_cast<std::uint64_t>(st.st_size))
    , FControl(control)
    , FCheckPoint(std::move(checkPoint))
{
}

BytePump::BytePump(int fd, std::uint64_t from, std::uint64_t length, RunControl& control,
                   std::function<Flow()> checkPoint)
    : FFd(fd)
    , FMayBlock(false)
    , FLeft(length)
    , FSizelessLeft(kUnknown)
    , FPlace(from)
    , FEnd(from + length)
    , FControl(control)
    , FCheckPoint(std::move(checkPoint))
{
}

BytePump BytePump::FromWhereItStands(int fd, RunControl& control)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) st = {};
    const off_t place = ::lseek(fd, 0, SEEK_CUR);
    return BytePump(fd, st, place < 0 ? 0 : place, control, [&control] { return control.CheckPoint([] {}); });
}

ssize_t BytePump::Read(char* into, std::size_t size)
{
    if (FStopped) return kStopped;
    if (FSizelessLeft == 0) return EndSizeless(into, size);
    const ssize_t got = ReadOnce(into, static_cast<std::size_t>(std::min({std::uint64_t{size}, FLeft, FSizelessLeft})));
    if (got > 0 && FLeft != kUnknown) FLeft -= static_cast<std::uint64_t>(got);
    if (got > 0 && FSizelessLeft != kUnknown) FSizelessLeft -= static_cast<std::uint64_t>(got);
    if (got == 0 && FLeft != kUnknown && FLeft > 0) EndedEarly();
    if (got == 0) FLeft = 0;
    return got;
}

// Files that tell a size they never give (those under /sys say 4096) keep
// telling it; a file cut while it was read tells less now.
void BytePump::EndedEarly()
{
    struct stat now {};
    FShrank = ::fstat(FFd, &now) == 0 && S_ISREG(now.st_mode) && static_cast<std::uint64_t>(now.st_size) < FEnd;
}

// At the bound, a read more tells whether the file went on.
ssize_t BytePump::EndSizeless(char* into, std::size_t size)
{
    const ssize_t more = ReadOnce(into, std::min(size, kProbe));
    if (more == kStopped) return more;
    FCut = more > 0;
    FLeft = 0;
    return 0;
}

ssize_t BytePump::ReadHead(char* into, std::size_t size, std::size_t head,
                           const std::function<void(std::size_t)>& came)
{
    head = std::min(head, size);
    std::size_t got = 0;
    while (got < head && !Done()) {
        const ssize_t more = Read(into + got, size - got);
        if (more == kStopped && got > 0) {
            FStopped = true; // the bytes that came are still read
            break;
        }
        if (more == kStopped || (more < 0 && got == 0)) return more;
        if (more <= 0) break; // a failure after the first bytes comes again at the next read
        got += static_cast<std::size_t>(more);
        if (came) came(static_cast<std::size_t>(more));
    }
    return static_cast<ssize_t>(got);
}

bool BytePump::WouldWait() const
{
    return FMayBlock && !Done() && !FStopped && !ReadableNow(FFd);
}

ssize_t BytePump::ReadOnce(char* into, std::size_t size)
{
    if (size == 0) return 0;
    bool wait = FMayBlock;
    for (;;) {
        if (wait && FControl.WaitReadable(FFd) == Flow::EndRun) return kStopped;
        const ssize_t got = FPlace == kNoPlace ? ::read(FFd, into, size)
                                               : ::pread(FFd, into, size, static_cast<off_t>(FPlace));
        if (got > 0 && FPlace != kNoPlace) FPlace += static_cast<std::uint64_t>(got);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
        // Some files that call themselves regular have nothing yet, like
        // /proc/kmsg: from now on they are waited for as a pipe is.
        if (errno == EAGAIN) wait = true;
        if (FCheckPoint() == Flow::EndRun) return kStopped;
    }
}

} // namespace vorlix
