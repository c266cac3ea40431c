#pragma once

#include "core/AddressList.h"
#include "core/CandidateStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vorlix {

// Text read in one go and the candidates found in it, which point into it.
struct TextBatch {
    static constexpr std::size_t kCapacity = 1024 * 1024;

    std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(kCapacity);
    std::size_t used = 0;
    FoundCandidates found;
    // AddressList::Hash() of each candidate, when the reading thread worked
    // them out; empty otherwise.
    std::vector<std::uint64_t> hashes;

    char* Free() { return text.get() + used; }
    std::size_t Room() const { return kCapacity - used; }
};

// Files candidates into the good or the bad list on a thread of its own,
// while the reader fills the next batch. A few batches take turns in a ring;
// a batch is filed whole, in the order of its candidates, and batches in the
// order handed over, so the lists come out exactly as if filed one by one.
class BatchFiler {
public:
    BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
               std::atomic<std::int64_t>& badCount);
    ~BatchFiler();
    BatchFiler(const BatchFiler&) = delete;
    BatchFiler& operator=(const BatchFiler&) = delete;

    // The batch being filled.
    TextBatch& Current() { return FBatches[FCurrent]; }
    // The batch being filled, with at least `room` bytes free for text: a
    // full one is handed over first.
    TextBatch& WithRoom(std::size_t room);
    // Hands the current batch over; the next one in the ring becomes current,
    // once it is free.
    void Submit();
    // Returns once everything found so far is filed. A failure of the filing
    // thread is thrown here.
    void Flush();

private:
    // Hands the current batch over, or only empties it when nothing points into its text.
    void Release();
    void Work();
    void File(TextBatch& batch);
    static void Clear(TextBatch& batch);
    static void Hash(TextBatch& batch);
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::size_t handedOverAtMost);
    // Throws what the filing thread failed with, if anything; the lock is held.
    void RethrowFailure();

    AddressList& FGood;
    AddressList& FBad;
    std::atomic<std::int64_t>& FGoodCount;
    std::atomic<std::int64_t>& FBadCount;

    static constexpr std::size_t kBatches = 4;
    TextBatch FBatches[kBatches];
    std::size_t FCurrent = 0;
    // The sorting space of whichever thread files.
    std::vector<std::string_view> FGoodItems;
    std::vector<std::uint64_t> FGoodHashes;
    std::vector<std::string_view> FBadItems;
    std::vector<std::uint64_t> FBadHashes;
    // The reading thread had to wait for the filing one at the last hand-over.
    bool FFilerBehind = false;

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::size_t FHandedOver = 0; // the batches before the current one not yet filed
    bool FStopping = false;
    std::exception_ptr FFailure;
    std::thread FThread;
};

} // namespace vorlix
