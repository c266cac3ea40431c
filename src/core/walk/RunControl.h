#pragma once

#include "core/base/FileSystem.h"
#include "core/base/Flow.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vorlix {

// The user's Pause and Cancel as the reading thread sees them. Other threads
// call SetPaused() and Cancel(); the reading thread honours them at its check
// points, and a Cancel also ends a wait for a pipe or a device that has
// nothing to give.
class RunControl {
public:
    RunControl();

    void SetPaused(bool paused);
    void Cancel();
    bool Paused() const { return FPaused.load(); }
    bool Cancelled() const { return FCancel.load(); }

    // EndRun once Cancel was asked for. While paused, calls `beforeHold` and
    // waits until the run may go on (or Cancel comes).
    Flow CheckPoint(const std::function<void()>& beforeHold);
    // Whether a thread of the run holds at the pause now, all it found
    // before it shown; WaitUntilHeld() waits until one does.
    bool Held() const;
    void WaitUntilHeld() const;
    // Waits until `fd` has something to read, its end included; EndRun when
    // Cancel comes first.
    Flow WaitReadable(int fd);

private:
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FCancel{false};
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    int FHolding = 0; // threads held at the pause, under FMutex
    // Cancel writes a byte here and nobody reads it, so the read end stays
    // ready for every later wait: a Cancel can never be missed.
    UniqueFd FWakeRead;
    UniqueFd FWakeWrite;
};

} // namespace vorlix
