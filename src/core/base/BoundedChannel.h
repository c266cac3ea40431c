#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vorlix {

// Hands items from one thread to another in order, holding at most
// `capacity` units of them (bytes, batches: whatever the sender counts), so
// that a fast sender waits for a slow receiver instead of filling memory.
//
// Every wait ends on Cancel(), and a wait given a Waiting also does other
// work of its thread while it waits: its `idle` runs every `every` and
// whenever the channel is nudged, and may end the wait by answering false.
// That is how a thread that both feeds one channel and empties another
// never waits on one while the other is full, and how a wait honours the
// user's Pause and Cancel.
template <typename T>
class BoundedChannel {
public:
    struct Waiting {
        std::function<bool()> idle;
        std::chrono::milliseconds every{50};
    };

    explicit BoundedChannel(std::size_t capacity)
        : FCapacity(capacity)
    {
    }
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    // Waits for room for `weight` more units (an item heavier than the whole
    // capacity goes into an empty channel), then queues `item`. False, the
    // item not queued, once the channel is closed or cancelled, or when the
    // wait's idle ended it.
    bool Send(T item, std::size_t weight, const Waiting* waiting = nullptr)
    {
        std::unique_lock lock(FMutex);
        const bool ready = Wait(lock, waiting, FRoomMade, [&] {
            return FCancelled || FClosed || FWeight == 0 || FWeight + weight <= FCapacity;
        });
        if (!ready || FCancelled || FClosed) return false;
        FItems.emplace_back(std::move(item), weight);
        FWeight += weight;
        lock.unlock();
        // One item for one receiver: waking every idle one would cost each a wake-up for nothing.
        FItemCame.notify_one();
        return true;
    }

    // Waits for the next item. Nothing once the channel is closed and
    // empty, or cancelled, or when the wait's idle ended it.
    std::optional<T> Receive(const Waiting* waiting = nullptr)
    {
        std::unique_lock lock(FMutex);
        const bool ready = Wait(lock, waiting, FItemCame, [&] { return FCancelled || FClosed || !FItems.empty(); });
        if (!ready) return std::nullopt;
        return TakeLocked(lock);
    }

    // The next item if one is queued, without waiting.
    std::optional<T> TryReceive()
    {
        std::unique_lock lock(FMutex);
        return TakeLocked(lock);
    }

    // The sender has no more: the receiver gets what is queued, then nothing.
    void Close() { Set(FClosed); }
    // Ends every wait on either side; nothing more goes through.
    void Cancel() { Set(FCancelled); }
    // Wakes a wait on this channel to run its idle now (or the next wait,
    // when none is under way).
    void Nudge() { Set(FNudged); }

    bool Cancelled() const
    {
        std::lock_guard lock(FMutex);
        return FCancelled;
    }
    // Nothing more will come out: closed and empty, or cancelled.
    bool Ended() const
    {
        std::lock_guard lock(FMutex);
        return FCancelled || (FClosed && FItems.empty());
    }

private:
    void Set(bool& flag)
    {
        {
            std::lock_guard lock(FMutex);
            flag = true;
        }
        FItemCame.notify_all();
        FRoomMade.notify_all();
    }

    std::optional<T> TakeLocked(std::unique_lock<std::mutex>& lock)
    {
        if (FCancelled || FItems.empty()) return std::nullopt;
        std::optional<T> item(std::move(FItems.front().first));
        FWeight -= FItems.front().second;
        FItems.pop_front();
        lock.unlock();
        FRoomMade.notify_all();
        return item;
    }

    // Waits until `done` holds; false when the idle of `waiting` ended the wait.
    template <typename Done>
    bool Wait(std::unique_lock<std::mutex>& lock, const Waiting* waiting, std::condition_variable& changed, Done done)
    {
        if (waiting == nullptr) {
            changed.wait(lock, done);
            return true;
        }
        for (;;) {
            changed.wait_for(lock, waiting->every, [&] { return done() || FNudged; });
            if (done()) return true;
            FNudged = false;
            lock.unlock();
            const bool goOn = waiting->idle();
            lock.lock();
            if (!goOn) return false;
        }
    }

    const std::size_t FCapacity;
    mutable std::mutex FMutex;
    std::condition_variable FItemCame; // receivers wait on it
    std::condition_variable FRoomMade; // senders wait on it
    std::deque<std::pair<T, std::size_t>> FItems; // each with its weight
    std::size_t FWeight = 0;
    bool FClosed = false;
    bool FCancelled = false;
    bool FNudged = false;
};

} // namespace vorlix
