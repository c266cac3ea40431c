#include "formats/pdf/HelperClock.h"

#include <algorithm>

namespace vorlix::formats {

namespace {
constexpr std::chrono::nanoseconds kLongestStall = std::chrono::seconds(3);
constexpr int kWaitedTimesGiven = 10;
} // namespace

HelperClock::HelperClock(std::chrono::milliseconds given)
    : FGiven(given)
    , FStall(std::min<std::chrono::nanoseconds>(given, kLongestStall))
    , FLastProgress(Clock::now())
    , FLastLook(FLastProgress)
{
}

void HelperClock::Follow(pid_t helper)
{
    FUsedBefore = CpuUsed();
    FFollowing = ::clock_getcpuclockid(helper, &FClock) == 0;
    FStartCpu = FLastCpu = CpuOfFollowed();
    FLastProgress = FLastLook = Clock::now();
}

// A helper that has ended and been collected has no clock left: its last
// reading stands.
std::chrono::nanoseconds HelperClock::CpuOfFollowed() const
{
    timespec now{};
    if (!FFollowing || ::clock_gettime(FClock, &now) != 0) return FLastCpu;
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool HelperClock::TimeIsUp()
{
    const Clock::time_point now = Clock::now();
    FWaited += now - FLastLook;
    FLastLook = now;
    const std::chrono::nanoseconds cpu = CpuOfFollowed();
    if (cpu > FLastCpu) {
        FLastCpu = cpu;
        FLastProgress = now;
    }
    FUp = FUp || CpuUsed() > FGiven || now - FLastProgress > FStall || FWaited > kWaitedTimesGiven * FGiven;
    return FUp;
}

void HelperClock::Ours(Clock::time_point since)
{
    const Clock::time_point now = Clock::now();
    const Clock::duration ours = now - std::max(since, FLastLook);
    if (ours <= Clock::duration::zero()) return;
    FLastProgress += ours;
    FLastLook = now;
}

std::chrono::milliseconds HelperClock::Used() const
{
    const std::chrono::nanoseconds used = FUp ? FGiven : std::min(CpuUsed(), FGiven);
    return std::chrono::duration_cast<std::chrono::milliseconds>(used);
}

} // namespace vorlix::formats
