#include "core/BatchFiler.h"

#include "core/Scanner.h"

namespace vorlix {

namespace {
// A batch with no more candidates than this is filed on the reading thread.
constexpr std::size_t kFiledInPlace = 2048;
} // namespace

BatchFiler::BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
                       std::atomic<std::int64_t>& badCount)
    : FGood(good)
    , FBad(bad)
    , FGoodCount(goodCount)
    , FBadCount(badCount)
{
    // Started once every member it uses is built.
    FThread = std::thread([this] { Work(); });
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
    if (Current().Room() < room) Release();
    return Current();
}

void BatchFiler::Release()
{
    if (Current().found.Empty()) {
        Current().used = 0;
    } else {
        Submit();
    }
}

void BatchFiler::RethrowFailure()
{
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void BatchFiler::WaitUntil(std::unique_lock<std::mutex>& lock, std::size_t handedOverAtMost)
{
    FChanged.wait(lock, [&] { return FHandedOver <= handedOverAtMost; });
    RethrowFailure();
}

// While the filing thread is the slower one (a list of millions of new
// addresses), the reading thread hashes the candidates before it hands a
// batch over, and so takes on part of the filing. On text dense with known
// addresses the reading thread is the slower, and leaves the hashing alone.
void BatchFiler::Submit()
{
    if (FFilerBehind) Hash(Current());
    {
        std::unique_lock lock(FMutex);
        if (Current().found.items.size() <= kFiledInPlace && FHandedOver == 0) {
            // Waking the other thread would cost more than the filing. It
            // is idle, so the lists have one writer still.
            RethrowFailure();
            lock.unlock();
            File(Current());
            Clear(Current());
            return;
        }
        // The next batch in the ring must be filed before it is filled again.
        FFilerBehind = FHandedOver > kBatches - 2;
        WaitUntil(lock, kBatches - 2);
        ++FHandedOver;
        FCurrent = (FCurrent + 1) % kBatches;
    }
    FChanged.notify_all();
}

void BatchFiler::Flush()
{
    Release();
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
    batch.hashes.clear();
    batch.used = 0;
}

void BatchFiler::Hash(TextBatch& batch)
{
    batch.hashes.resize(batch.found.items.size());
    for (std::size_t i = 0; i < batch.hashes.size(); ++i) batch.hashes[i] = AddressList::Hash(batch.found.items[i]);
}

// Each list is filed in the order of the batch; the two lists are
// independent, so filing all good ones before the bad ones changes nothing.
// One thread files at a time, so the sorting space is shared.
void BatchFiler::File(TextBatch& batch)
{
    FGoodItems.clear();
    FGoodHashes.clear();
    FBadItems.clear();
    FBadHashes.clear();
    const bool hashed = !batch.hashes.empty();
    for (std::size_t i = 0; i < batch.found.items.size(); ++i) {
        const std::string_view candidate = batch.found.items[i];
        const bool good = IsValidAddress(candidate);
        (good ? FGoodItems : FBadItems).push_back(candidate);
        if (hashed) (good ? FGoodHashes : FBadHashes).push_back(batch.hashes[i]);
    }
    const auto add = [hashed](AddressList& list, const auto& items, const auto& hashes) {
        return static_cast<std::int64_t>(hashed ? list.AddAll(items, hashes) : list.AddAll(items));
    };
    FGoodCount.fetch_add(add(FGood, FGoodItems, FGoodHashes), std::memory_order_relaxed);
    FBadCount.fetch_add(add(FBad, FBadItems, FBadHashes), std::memory_order_relaxed);
}

} // namespace vorlix
