#pragma once

#include <chrono>
#include <ctime>
#include <sys/types.h>

namespace vorlix::formats {

// The time a file's PDF helpers have, counted in their CPU time, so that a
// busy machine, where a helper waits its turn for a core, never cuts a file
// an idle one reads whole. A hostile file that keeps a helper busy ends once
// that time is used; a helper that waits on nothing (hung) ends once it has
// used no CPU for a stall's length of our waiting (the time given, at most
// 3 s); and whatever a helper does, it ends once we have waited for it ten
// times the time given. Time we spent on our own (taking its text, paused)
// is never the helper's.
class HelperClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit HelperClock(std::chrono::milliseconds given);

    // The helper whose CPU time counts from now on, after those before it.
    void Follow(pid_t helper);
    // Looked at while we wait for the helper: true once its time is up.
    bool TimeIsUp();
    // The time since `since` was ours, not the helper's.
    void Ours(Clock::time_point since);
    // What the file's helpers used of the time given: their CPU time, or all
    // of it once their time was up.
    std::chrono::milliseconds Used() const;

private:
    std::chrono::nanoseconds CpuOfFollowed() const;
    std::chrono::nanoseconds CpuUsed() const { return FUsedBefore + (FLastCpu - FStartCpu); }

    const std::chrono::nanoseconds FGiven;
    const std::chrono::nanoseconds FStall;
    clockid_t FClock{};
    bool FFollowing = false;
    std::chrono::nanoseconds FUsedBefore{0}; // by the helpers followed before
    std::chrono::nanoseconds FStartCpu{0};   // of the one followed, when followed
    std::chrono::nanoseconds FLastCpu{0};    // of the one followed, last seen
    Clock::time_point FLastProgress;         // its CPU time last seen growing
    Clock::time_point FLastLook;
    std::chrono::nanoseconds FWaited{0};     // for the helpers, all told
    bool FUp = false;
};

} // namespace vorlix::formats
