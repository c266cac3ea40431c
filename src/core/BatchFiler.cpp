#include "BatchFiler.h"

#include "Scanner.h"

namespace vorlix {

namespace {
// A batch with no more candidates than this is filed on the reading thread.
constexpr std::size_t kFiledInPlace = 2048;
} // namespace

void SortedCandidates::Add(std::string_view item)
{
    items.push_back(item);
    hashes.push_back(HashBytes(item));
}

void SortedCandidates::Clear()
{
    items.clear();
    hashes.clear();
}

BatchFiler::BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
                       std::atomic<std::int64_t>& badCount)
    : FGood(good)
    , FBad(bad)
    , FGoodCount(goodCount)
    , FBadCount(badCount)
    , FThread([this] { Work(); })
{
}

BatchFiler::~BatchFiler()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

TextBatch& BatchFiler::WithRoom(std::size_t room)
{
    if (Current().Room() >= room) return Current();
    if (Current().found.Empty()) {
        Current().used = 0; // nothing points into its text
    } else {
        Submit();
    }
    return Current();
}

void BatchFiler::WaitUntil(std::unique_lock<std::mutex>& lock, std::size_t handedOverAtMost)
{
    FChanged.wait(lock, [&] { return FHandedOver <= handedOverAtMost; });
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void BatchFiler::Submit()
{
    {
        std::unique_lock lock(FMutex);
        if (Current().found.items.size() <= kFiledInPlace && FHandedOver == 0) {
            // Waking the other thread would cost more than the filing. It
            // is idle, so the lists have one writer still.
            if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
            lock.unlock();
            File(Current());
            Clear(Current());
            return;
        }
        // The next batch in the ring must be filed before it is filled again.
        WaitUntil(lock, kBatches - 2);
        ++FHandedOver;
        FCurrent = (FCurrent + 1) % kBatches;
    }
    FChanged.notify_all();
}

void BatchFiler::Flush()
{
    if (!Current().found.Empty()) Submit();
    Current().used = 0;
    std::unique_lock lock(FMutex);
    WaitUntil(lock, 0);
}

void BatchFiler::Work()
{
    for (;;) {
        TextBatch* batch;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return FHandedOver > 0 || FStopping; });
            if (FHandedOver == 0) return;
            batch = &FBatches[(FCurrent + kBatches - FHandedOver) % kBatches];
        }
        std::exception_ptr failure;
        try {
            File(*batch);
        } catch (...) {
            failure = std::current_exception();
        }
        Clear(*batch);
        {
            std::lock_guard lock(FMutex);
            if (failure && !FFailure) FFailure = failure;
            --FHandedOver;
        }
        FChanged.notify_all();
    }
}

void BatchFiler::Clear(TextBatch& batch)
{
    batch.found.Clear();
    batch.good.Clear();
    batch.bad.Clear();
    batch.used = 0;
}

void BatchFiler::Sort(TextBatch& batch)
{
    for (std::string_view candidate : batch.found.items) {
        (IsValidAddress(candidate) ? batch.good : batch.bad).Add(candidate);
    }
}

// Each list is filed in the order of the batch; the two lists are
// independent, so filing all good ones before the bad ones changes nothing.
void BatchFiler::File(TextBatch& batch)
{
    Sort(batch);
    const std::size_t good = FGood.AddAll(batch.good.items, batch.good.hashes);
    FGoodCount.fetch_add(static_cast<std::int64_t>(good), std::memory_order_relaxed);
    const std::size_t bad = FBad.AddAll(batch.bad.items, batch.bad.hashes);
    FBadCount.fetch_add(static_cast<std::int64_t>(bad), std::memory_order_relaxed);
}

} // namespace vorlix
