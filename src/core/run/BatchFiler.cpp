#include "core/run/BatchFiler.h"

#include "core/base/Process.h"
#include "core/scan/Scanner.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>

namespace vorlix {

BatchFiler::BatchFiler(AddressList& good, AddressList& bad, std::atomic<std::int64_t>& goodCount,
                       std::atomic<std::int64_t>& badCount, std::size_t lanes, std::function<bool()> givenUp)
    : FGood(good)
    , FBad(bad)
    , FGoodCount(goodCount)
    , FBadCount(badCount)
    , FGivenUp(std::move(givenUp))
{
    for (std::size_t lane = 0; lane < std::max<std::size_t>(lanes, 1); ++lane) FLanes.push_back(std::make_unique<Lane>(*this));
    // Started once every member it uses is built.
    FThread = std::thread([this] { Work(); });
}

BatchFiler::~BatchFiler()
{
    FHanded.Close(); // what was handed over is still filed
    FThread.join();
}

void BatchFiler::SetLaneCount(std::size_t count)
{
    while (FLanes.size() < count) FLanes.push_back(std::make_unique<Lane>(*this));
}

void BatchFiler::Finish()
{
    for (const std::unique_ptr<Lane>& lane : FLanes) lane->HandOver();
    FHanded.Close();
    std::exception_ptr failure;
    for (const std::unique_ptr<Lane>& lane : FLanes) {
        while (lane->FSpare.size() < lane->FMade - 1) lane->TakeBack(true);
        if (!failure) failure = std::exchange(lane->FFailure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void BatchFiler::Work() noexcept
{
    NameThisThread("vorlix-filing");
    try {
        for (;;) {
            TakeHanded(false);
            if (Lane* lane = NextToFile()) {
                FileNext(*lane);
                continue;
            }
            if (FLanesEnded || GivenUp()) CutAtTheGap();
            if (FLanesEnded) return; // every batch filed or given back
            if (!HashAWaitingBatch()) WaitForReaders();
        }
    } catch (...) {
        // The readers, waiting for a batch back, are told: every lane, as
        // one may have handed batches over that the failure left untaken.
        // The lanes were all made before the first batch came.
        FThreadFailure = std::current_exception();
        FHanded.Cancel();
        for (const std::unique_ptr<Lane>& lane : FLanes) lane->FFiled.Cancel();
    }
}

void BatchFiler::TakeHanded(bool wait)
{
    if (wait) {
        // Ends to look again once the run is given up, or when Stop() nudges it.
        const BoundedChannel<Handed>::Waiting waiting{[this] { return !GivenUp(); }};
        if (std::optional<Handed> handed = FHanded.Receive(&waiting)) Queue(*handed);
    }
    while (std::optional<Handed> handed = FHanded.TryReceive()) Queue(*handed);
    FLanesEnded = FHanded.Ended();
}

namespace {
// The filing thread's waits are measured over whiles of this length at
// least, each ending with a wait; more readers are asked for once it
// waited half of each of this many whiles in a row. Dense text keeps it
// busy but for a wait now and then, which a single while may show.
constexpr std::chrono::milliseconds kWhile{2};
constexpr std::size_t kIdleWhilesToAsk = 3;
} // namespace

void BatchFiler::WaitForReaders()
{
    // The readers to ask for are set before the first batch comes, and so
    // are read only once one was filed.
    if (!FWhileStarted || FReadersToAsk == 0) {
        TakeHanded(true);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    TakeHanded(true);
    const auto end = std::chrono::steady_clock::now();
    FWaitedInWhile += end - start;
    const auto length = end - *FWhileStarted;
    if (length < kWhile) return;
    FIdleWhiles = 2 * FWaitedInWhile >= length ? FIdleWhiles + 1 : 0;
    if (FIdleWhiles == kIdleWhilesToAsk && FReadersWanted->Send(true, 1)) {
        --FReadersToAsk;
        FIdleWhiles = 0;
    }
    FWhileStarted = end;
    FWaitedInWhile = {};
}

void BatchFiler::Queue(const Handed& handed)
{
    if (std::find(FHanding.begin(), FHanding.end(), handed.lane) == FHanding.end()) FHanding.push_back(handed.lane);
    handed.lane->FQueued.push_back(handed.batch);
}

BatchFiler::Lane* BatchFiler::NextToFile() const
{
    for (Lane* lane : FHanding) {
        if (lane->FQueued.empty()) continue;
        const TextBatch& batch = lane->Batch(lane->FQueued.front());
        if (lane->FCursor >= batch.parts.size() || Filable(batch.parts[lane->FCursor].order)) return lane;
    }
    return nullptr;
}

void BatchFiler::FileNext(Lane& lane)
{
    if (!FWhileStarted) FWhileStarted = std::chrono::steady_clock::now();
    TextBatch& batch = lane.Batch(lane.FQueued.front());
    std::exception_ptr failure;
    try {
        if (!FileParts(batch, lane.FCursor)) return;
    } catch (...) {
        failure = std::current_exception();
        // The files this batch ends must not be waited for.
        for (const TextBatch::FilePart& part : batch.parts) {
            if (part.ends && part.order >= FNext) FNext = part.order + 1;
        }
    }
    GiveBack(lane, failure);
}

void BatchFiler::CutAtTheGap()
{
    for (Lane* lane : FHanding) {
        while (!lane->FQueued.empty()) {
            const TextBatch& batch = lane->Batch(lane->FQueued.front());
            if (lane->FCursor >= batch.parts.size()) break;
            const std::uint64_t order = batch.parts[lane->FCursor].order;
            if (Filable(order)) break;
            FCut = std::min(FCut, order);
            GiveBack(*lane, nullptr);
        }
    }
}

void BatchFiler::GiveBack(Lane& lane, std::exception_ptr failure)
{
    const std::size_t index = lane.FQueued.front();
    lane.FQueued.pop_front();
    lane.FCursor = 0;
    Clear(lane.Batch(index));
    lane.FFiled.Send({index, std::move(failure)}, 1);
}

void BatchFiler::ThrowThreadFailure() const
{
    std::rethrow_exception(FThreadFailure ? FThreadFailure : std::make_exception_ptr(std::bad_alloc()));
}

bool BatchFiler::HashAWaitingBatch()
{
    for (Lane* lane : FHanding) {
        for (const std::size_t index : lane->FQueued) {
            TextBatch& batch = lane->Batch(index);
            if (!batch.hashes.empty() || batch.found.Empty()) continue;
            Hash(batch);
            return true;
        }
    }
    return false;
}

bool BatchFiler::FileParts(TextBatch& batch, std::size_t& cursor)
{
    const std::size_t from = cursor == 0 ? 0 : batch.parts[cursor - 1].end;
    std::size_t to = from;
    for (; cursor < batch.parts.size() && Filable(batch.parts[cursor].order); ++cursor) {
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
    batch.valid.clear();
    batch.parts.clear();
    batch.sourceCount = 0;
    batch.used = 0;
}

void BatchFiler::Hash(TextBatch& batch) const
{
    batch.hashes.resize(batch.found.items.size());
    FGood.HashAll(batch.found.items, batch.hashes);
    batch.valid.resize(batch.found.items.size());
    std::transform(batch.found.items.begin(), batch.found.items.end(), batch.valid.begin(),
                   [](std::string_view candidate) { return static_cast<char>(IsValidAddress(candidate)); });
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
        const bool good = hashed ? batch.valid[i] != 0 : IsValidAddress(candidate);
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
