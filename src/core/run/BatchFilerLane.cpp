#include "core/run/BatchFiler.h"

#include <new>
#include <utility>

namespace vorlix {

namespace {
// A batch with no more candidates than this is filed on the reading thread
// (with one reader).
constexpr std::size_t kFiledInPlace = 2048;
// A batch ending this many files is handed over, however little text it holds.
constexpr std::size_t kMostParts = 4096;
} // namespace

void TextBatch::MarkSource(std::string_view name)
{
    const std::size_t from = found.items.size();
    if (sourceCount > 0 && sources[sourceCount - 1].from == from) --sourceCount; // nothing came of the one before
    if (sourceCount == sources.size()) sources.emplace_back();
    sources[sourceCount].from = from;
    sources[sourceCount].name.assign(name);
    ++sourceCount;
}

TextBatch& BatchFiler::Lane::WithRoom(std::size_t room)
{
    if (Current().Room() < room) HandOver();
    return Current();
}

void BatchFiler::Lane::HandOver()
{
    if (Current().found.Empty() && Current().parts.empty()) {
        Current().used = 0; // nothing of it waits to be filed
    } else {
        Submit();
    }
}

void BatchFiler::Lane::HandOverIfAwaited()
{
    const std::vector<TextBatch::FilePart>& parts = Current().parts;
    if (!parts.empty() && parts.front().order <= FFiler.FNext) Submit();
}

void BatchFiler::Lane::RethrowFailure()
{
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

void BatchFiler::Lane::TakeBack(bool wait)
{
    for (;;) {
        std::optional<Filed> filed = wait ? FFiled.Receive() : FFiled.TryReceive();
        if (!filed) {
            // Nothing comes back only once the filing thread has failed.
            if (wait) FFiler.ThrowThreadFailure();
            return;
        }
        wait = false;
        FSpare.push_back(filed->batch);
        if (filed->failure && !FFailure) FFailure = filed->failure;
    }
}

void BatchFiler::Lane::ClosePart(bool fileEnds)
{
    if (!FInFile) return;
    TextBatch& batch = Current();
    const std::size_t end = batch.found.items.size();
    const std::size_t start = batch.parts.empty() ? 0 : batch.parts.back().end;
    if (!fileEnds && end == start) return;
    batch.parts.push_back({FOrder, end, fileEnds});
}

void BatchFiler::Lane::StartFile(std::uint64_t order, bool runsAhead)
{
    if (FInFile && std::exchange(FNumbered, true)) ClosePart(true);
    FOrder = order;
    FInFile = true;
    FRunsAhead = runsAhead;
}

void BatchFiler::Lane::EndFile()
{
    ClosePart(true);
    FInFile = false;
    if (Current().parts.size() >= kMostParts) Submit();
}

void BatchFiler::Lane::SetSource(std::string_view name)
{
    if (name == FSource) return;
    FSource.assign(name); // keeps its buffer
    Current().MarkSource(name);
}

// While the filing thread is the slower one (a list of millions of new
// addresses), the reading thread hashes the candidates before it hands a
// batch over, and so takes on part of the filing. On text dense with known
// addresses the reading thread is the slower, and leaves the hashing alone.
void BatchFiler::Lane::Submit()
{
    ClosePart(false);
    if (FFilerBehind) FFiler.Hash(Current());
    TakeBack(false);
    if (FFiler.FLanes.size() == 1 && Current().found.items.size() <= kFiledInPlace && FSpare.size() == FMade - 1) {
        // Waking the other thread would cost more than the filing. It is
        // idle, every batch back, so the lists have one writer still.
        RethrowFailure();
        std::size_t cursor = 0;
        FFiler.FileParts(Current(), cursor);
        Clear(Current());
        if (!FSource.empty()) Current().MarkSource(FSource);
        return;
    }
    RethrowFailure();
    const bool waits = !Current().parts.empty() && Current().parts.front().order > FFiler.FNext.load();
    Queue(FCurrent);
    // The next batch must be filed before it is filled again.
    FFilerBehind = FSpare.empty();
    if (FSpare.empty() && !MadeAnotherBatch(waits)) TakeBack(true);
    FCurrent = FSpare.back();
    FSpare.pop_back();
    // Its candidates may be filed after another reader's: it names its source again.
    if (!FSource.empty()) Current().MarkSource(FSource);
}

bool BatchFiler::Lane::MadeAnotherBatch(bool waits)
{
    if (!FRunsAhead || !waits || FMade == kMostBatches) return false;
    FBatches[FMade] = std::make_unique<TextBatch>();
    FSpare.push_back(FMade++);
    FFilerBehind = false;
    return true;
}

void BatchFiler::Lane::Queue(std::size_t batch)
{
    // The filing thread takes what comes as it comes: the wait for room is short.
    if (FFiler.FHanded.Send({this, batch}, 1)) return;
    // Only a filing thread that failed cancels its hand-over.
    FFiler.ThrowThreadFailure();
}

void BatchFiler::Lane::Flush()
{
    HandOver();
    while (FSpare.size() < FMade - 1) TakeBack(true);
    RethrowFailure();
}

} // namespace vorlix
