#pragma once

#include "core/decode/DeepRead.h"
#include "core/walk/RunControl.h"
#include "core/walk/UnreadSources.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vorlix {

// What the threads of one import share: the user's Pause and Cancel, and
// the counters the front ends show while it runs.
struct RunState {
    RunControl FControl;
    std::atomic<std::int64_t> FGoodCount{0};
    std::atomic<std::int64_t> FBadCount{0};
    std::atomic<std::int64_t> FFileCount{0};
    std::atomic<std::int64_t> FBytesRead{0};
    std::atomic<std::int64_t> FNewCount{0};
    std::atomic<std::int64_t> FFileSize{0}; // of the file being read (the latest begun), 0 when unknown
    std::atomic<std::int64_t> FFileRead{0}; // bytes of it read so far
    std::atomic<std::int64_t> FSkipped[kLossPlaces][kSkipReasons] = {}; // by LossOf, then SkipReason
    UnreadSources FUnread;

    std::string SourceName() const
    {
        std::lock_guard lock(FSourceMutex);
        return FSourceName;
    }
    void SetSourceName(std::string name)
    {
        std::lock_guard lock(FSourceMutex);
        FSourceName = std::move(name);
    }

private:
    mutable std::mutex FSourceMutex;
    std::string FSourceName;
};

} // namespace vorlix
