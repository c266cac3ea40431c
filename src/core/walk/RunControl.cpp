#include "core/walk/RunControl.h"

#include "core/base/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vorlix {

RunControl::RunControl()
{
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) throw FileError(errno);
    FWakeRead = UniqueFd(ends[0]);
    FWakeWrite = UniqueFd(ends[1]);
}

void RunControl::SetPaused(bool paused)
{
    {
        // Under the mutex, or a waiter that has just tested its condition could sleep through the
        // notification.
        std::lock_guard lock(FMutex);
        FPaused = paused;
    }
    FChanged.notify_all();
}

void RunControl::Cancel()
{
    {
        std::lock_guard lock(FMutex);
        FCancel = true;
    }
    FChanged.notify_all();
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWakeWrite.Get(), &wake, 1); // a full pipe is awake already
}

Flow RunControl::CheckPoint(const std::function<void()>& beforeHold)
{
    if (FCancel) return Flow::EndRun;
    if (!FPaused) return Flow::Continue;
    // Runs unlocked and before FHolding rises, so Held() does not count this thread until the call
    // has returned.
    beforeHold();
    std::unique_lock lock(FMutex);
    ++FHolding;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FPaused || FCancel; });
    --FHolding;
    return FCancel ? Flow::EndRun : Flow::Continue;
}

bool RunControl::Held() const
{
    std::lock_guard lock(FMutex);
    return FHolding > 0;
}

void RunControl::WaitUntilHeld() const
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FHolding > 0; });
}

Flow RunControl::WaitReadable(int fd)
{
    pollfd watched[2] = {{fd, POLLIN, 0}, {FWakeRead.Get(), POLLIN, 0}};
    for (;;) {
        if (FCancel) return Flow::EndRun;
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // Tested first, so Cancel wins when `fd` is ready too.
        if (watched[1].revents != 0) return Flow::EndRun;
        // A failed poll or an error on `fd` is left for the read to report.
        return Flow::Continue;
    }
}

} // namespace vorlix
