#include "core/run/BatchFiler.h"

#include "core/scan/Scanner.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>

namespace vorlix {

namespace {
// How often a filing thread waiting for a file checks whether it was given up.
constexpr std::chrono::milliseconds kGiveUpCheck{50};
} // namespace

BatchFiler::BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
                       std::atomic<std::int64_t>& badCount, std::size_t lanes)
    : FGood(good)
    , FBad(bad)
    , FGoodCount(goodCount)
    , FBadCount(badCount)
{
    for (std::size_t lane = 0; lane < std::max<std::size_t>(lanes, 1); ++lane) FLanes.push_back(std::make_unique<Lane>(*this));
    // Started once every member it uses is built.
    FThread = std::thread([this] { Work(); });
}

BatchFiler::~BatchFiler()
{
    {
        std::lock_guard lock(FMutex);
        FClosed = true; // what was handed over is still filed
    }
    FHandedOver.notify_all();
    FThread.join();
}

void BatchFiler::SetLaneCount(std::size_t count)
{
    std::lock_guard lock(FMutex);
    while (FLanes.size() < count) FLanes.push_back(std::make_unique<Lane>(*this));
}

void BatchFiler::Finish()
{
    for (const std::unique_ptr<Lane>& lane : FLanes) lane->HandOver();
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }
    FHandedOver.notify_all();
    std::exception_ptr failure;
    for (const std::unique_ptr<Lane>& lane : FLanes) {
        while (lane->FSpare.size() < Lane::kBatches - 1) lane->TakeBack(true);
        if (!failure) failure = std::exchange(lane->FFailure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void BatchFiler::Work() noexcept
{
    try {
        std::unique_lock lock(FMutex);
        for (;;) {
            Lane* lane = nullptr;
            const auto ready = [&] {
                lane = NextToFile();
                return lane != nullptr || FClosed;
            };
            while (!FHandedOver.wait_for(lock, kGiveUpCheck, ready)) {}
            if (lane == nullptr) return; // closed, and every batch filed
            const std::size_t index = lane->FQueued.front();
            std::size_t cursor = lane->FCursor;
            TextBatch& batch = lane->FBatches[index];
            lock.unlock();
            std::exception_ptr failure;
            bool whole = false;
            try {
                whole = FileParts(batch, cursor);
            } catch (...) {
                failure = std::current_exception();
                // The files this batch ends must not be waited for.
                for (const TextBatch::FilePart& part : batch.parts) {
                    if (part.ends && part.order >= FNext) FNext = part.order + 1;
                }
                whole = true;
            }
            if (whole) Clear(batch);
            lock.lock();
            lane->FCursor = whole ? 0 : cursor;
            if (!whole) continue;
            lane->FQueued.pop_front();
            lock.unlock();
            lane->FFiled.Send({index, failure}, 1);
            lock.lock();
        }
    } catch (...) {
        // Handing a batch back failed: the readers, waiting for one, are told.
        FThreadFailure = std::current_exception();
        for (const std::unique_ptr<Lane>& lane : FLanes) lane->FFiled.Cancel();
    }
}

// Under the mutex.
BatchFiler::Lane* BatchFiler::NextToFile()
{
    Lane* first = nullptr;
    std::uint64_t firstOrder = std::numeric_limits<std::uint64_t>::max();
    for (const std::unique_ptr<Lane>& lane : FLanes) {
        if (lane->FQueued.empty()) continue;
        const TextBatch& batch = lane->FBatches[lane->FQueued.front()];
        if (lane->FCursor >= batch.parts.size()) return lane.get();
        const std::uint64_t order = batch.parts[lane->FCursor].order;
        if (order <= FNext) return lane.get();
        if (order < firstOrder) {
            first = lane.get();
            firstOrder = order;
        }
    }
    if (first == nullptr || !(FClosed || (FGivenUp && FGivenUp()))) return nullptr;
    FNext = firstOrder; // the files before it never came whole
    return first;
}

bool BatchFiler::FileParts(TextBatch& batch, std::size_t& cursor)
{
    const std::size_t from = cursor == 0 ? 0 : batch.parts[cursor - 1].end;
    std::size_t to = from;
    for (; cursor < batch.parts.size() && batch.parts[cursor].order <= FNext; ++cursor) {
        const TextBatch::FilePart& part = batch.parts[cursor];
        if (part.ends && part.order >= FNext) FNext = part.order + 1;
        to = part.end;
    }
    if (cursor == batch.parts.size()) to = batch.found.items.size();
    File(batch, from, to);
    return cursor == batch.parts.size();
}

void BatchFiler::Clear(TextBatch& batch)
{
    batch.found.Clear();
    batch.hashes.clear();
    batch.parts.clear();
    batch.sourceCount = 0;
    batch.used = 0;
}

void BatchFiler::Hash(TextBatch& batch) const
{
    batch.hashes.resize(batch.found.items.size());
    FGood.HashAll(batch.found.items, batch.hashes);
}

// Each list is filed in the order of the batch, told each change of source
// as its items reach it, starting with the source in force where the range
// starts; the two lists are independent, so filing all good ones before the
// bad ones changes nothing. One thread files at a time, so the sorting space
// is shared.
void BatchFiler::File(const TextBatch& batch, std::size_t from, std::size_t to)
{
    FGoodItems.clear();
    FGoodHashes.clear();
    FBadItems.clear();
    FBadHashes.clear();
    FGoodSources.clear();
    FBadSources.clear();
    const bool hashed = !batch.hashes.empty();
    const std::span<const TextBatch::SourceMark> marks = batch.Sources();
    // A batch of many small files holds a mark for each: the one in force is searched for.
    auto mark = std::upper_bound(marks.begin(), marks.end(), from,
                                 [](std::size_t index, const TextBatch::SourceMark& at) { return index < at.from; });
    if (mark != marks.begin()) SourceChanges(std::prev(mark)->name);
    for (std::size_t i = from; i < to; ++i) {
        for (; mark != marks.end() && mark->from == i; ++mark) SourceChanges(mark->name);
        const std::string_view candidate = batch.found.items[i];
        const bool good = IsValidAddress(candidate);
        if (good && FExcluded.KeepsOut(candidate)) continue;
        (good ? FGoodItems : FBadItems).push_back(candidate);
        if (hashed) (good ? FGoodHashes : FBadHashes).push_back(batch.hashes[i]);
    }
    if (to == batch.found.items.size()) {
        for (; mark != marks.end(); ++mark) SourceChanges(mark->name); // changes after the last item
    }
    FGoodCount.fetch_add(static_cast<std::int64_t>(FGood.AddAll(FGoodItems, FGoodHashes, FGoodSources)),
                         std::memory_order_relaxed);
    FBadCount.fetch_add(static_cast<std::int64_t>(FBad.AddAll(FBadItems, FBadHashes, FBadSources)),
                        std::memory_order_relaxed);
}

void BatchFiler::SourceChanges(std::string_view name)
{
    FGoodSources.push_back({FGoodItems.size(), name});
    FBadSources.push_back({FBadItems.size(), name});
}


} // namespace vorlix
