#include "core/BatchFiler.h"

#include "core/Scanner.h"

#include <new>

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
    for (std::size_t batch = kBatches; batch-- > 1;) FSpare.push_back(batch);
    FExcluded.SetFoldCase(true);
    // Started once every member it uses is built.
    FThread = std::thread([this] { Work(); });
}

BatchFiler::~BatchFiler()
{
    FToFile.Close(); // what was handed over is still filed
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

void BatchFiler::TakeBack(bool wait)
{
    for (;;) {
        std::optional<Filed> filed = wait ? FFiled.Receive() : FFiled.TryReceive();
        if (!filed) {
            // Nothing comes back only once the filing thread has failed.
            if (wait) std::rethrow_exception(FThreadFailure ? FThreadFailure : std::make_exception_ptr(std::bad_alloc()));
            return;
        }
        wait = false;
        FSpare.push_back(filed->batch);
        if (filed->failure && !FFailure) FFailure = filed->failure;
    }
}

// While the filing thread is the slower one (a list of millions of new
// addresses), the reading thread hashes the candidates before it hands a
// batch over, and so takes on part of the filing. On text dense with known
// addresses the reading thread is the slower, and leaves the hashing alone.
void BatchFiler::Submit()
{
    if (FFilerBehind) Hash(Current());
    TakeBack(false);
    if (Current().found.items.size() <= kFiledInPlace && FSpare.size() == kBatches - 1) {
        // Waking the other thread would cost more than the filing. It is
        // idle, every batch back, so the lists have one writer still.
        RethrowFailure();
        File(Current());
        Clear(Current());
        return;
    }
    // The next batch must be filed before it is filled again.
    FFilerBehind = FSpare.empty();
    if (FSpare.empty()) TakeBack(true);
    RethrowFailure();
    FToFile.Send(FCurrent, 1);
    FCurrent = FSpare.back();
    FSpare.pop_back();
}

void BatchFiler::Flush()
{
    Release();
    while (FSpare.size() < kBatches - 1) TakeBack(true);
    RethrowFailure();
}

void BatchFiler::Work() noexcept
{
    try {
        while (std::optional<std::size_t> batch = FToFile.Receive()) {
            std::exception_ptr failure;
            try {
                File(FBatches[*batch]);
            } catch (...) {
                failure = std::current_exception();
            }
            Clear(FBatches[*batch]);
            FFiled.Send({*batch, failure}, 1);
        }
    } catch (...) {
        // Handing a batch back failed: the reading thread, waiting for it, is told.
        FThreadFailure = std::current_exception();
        FFiled.Cancel();
    }
}

void TextBatch::MarkSource(std::string_view name)
{
    const std::size_t from = found.items.size();
    if (sourceCount > 0 && sources[sourceCount - 1].from == from) --sourceCount; // nothing came of the one before
    if (sourceCount == sources.size()) sources.emplace_back();
    sources[sourceCount].from = from;
    sources[sourceCount].name.assign(name);
    ++sourceCount;
}

void BatchFiler::SetSource(std::string_view name)
{
    if (name == FSource) return;
    FSource.assign(name); // keeps its buffer
    Current().MarkSource(name);
}

void BatchFiler::Clear(TextBatch& batch)
{
    batch.found.Clear();
    batch.hashes.clear();
    batch.sourceCount = 0;
    batch.used = 0;
}

void BatchFiler::Hash(TextBatch& batch) const
{
    batch.hashes.resize(batch.found.items.size());
    FGood.HashAll(batch.found.items, batch.hashes);
}

// Each list is filed in the order of the batch, told each change of source
// as its items reach it; the two lists are independent, so filing all good
// ones before the bad ones changes nothing. One thread files at a time, so
// the sorting space is shared.
void BatchFiler::File(TextBatch& batch)
{
    FGoodItems.clear();
    FGoodHashes.clear();
    FBadItems.clear();
    FBadHashes.clear();
    FGoodSources.clear();
    FBadSources.clear();
    const bool hashed = !batch.hashes.empty();
    const std::span<const TextBatch::SourceMark> marks = batch.Sources();
    auto mark = marks.begin();
    for (std::size_t i = 0; i < batch.found.items.size(); ++i) {
        for (; mark != marks.end() && mark->from == i; ++mark) SourceChanges(mark->name);
        const std::string_view candidate = batch.found.items[i];
        const bool good = IsValidAddress(candidate);
        if (good && KeptOut(candidate)) continue;
        (good ? FGoodItems : FBadItems).push_back(candidate);
        if (hashed) (good ? FGoodHashes : FBadHashes).push_back(batch.hashes[i]);
    }
    for (; mark != marks.end(); ++mark) SourceChanges(mark->name);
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

bool BatchFiler::KeptOut(std::string_view candidate)
{
    if (FExclusions == nullptr || !FExclusions->Excludes(candidate)) return false;
    FExcluded.Add(candidate);
    return true;
}

} // namespace vorlix
