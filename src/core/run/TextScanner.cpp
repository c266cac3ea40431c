#include "core/run/TextScanner.h"

#include "core/base/ReadBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace vorlix {

namespace {
// A piece starts a new batch only when less than this is left in the current one.
constexpr std::size_t kMinimumRoom = 64 * 1024;
} // namespace

TextScanner::TextScanner(CandidateStream& stream, BatchFiler::Lane& filer, std::function<Flow()> checkPoint,
                         NameShown showName, SkipCounted skipped, ProgressTold progress)
    : FStream(stream)
    , FFiler(filer)
    , FCheckPoint(std::move(checkPoint))
    , FShowName(std::move(showName))
    , FSkipped(std::move(skipped))
    , FProgress(std::move(progress))
{
}

void TextScanner::StartFile(const std::string& fileName, const std::string& sourceName, int onDisk, std::uint64_t size)
{
    FSize = size;
    FHelperTimeUsed = std::chrono::milliseconds::zero();
    FFileName = fileName;
    FSourceName = sourceName;
    FOnDisk = onDisk;
    FRead = 0;
    FSpent = 0;
    FOverBudget = false;
}

void TextScanner::BeginText(const std::string& name)
{
    FStream.Reset();
    FShowName(JoinName(FFileName, name));
    JoinNameInto(FJoinedName, FSourceName, name); // in a buffer kept from text to text
    FFiler.SetSource(FJoinedName);
}

std::chrono::milliseconds TextScanner::HelperTimeLeft() const
{
    return std::max(std::chrono::milliseconds::zero(), HelperTimeFor(std::max(FSize, FRead)) - FHelperTimeUsed);
}

bool TextScanner::OverBudget(std::uint64_t bytes)
{
    if (FOverBudget) return true;
    FSpent += bytes;
    if (FSpent <= TextBudgetFor(FRead)) return false;
    FOverBudget = true;
    FSkipped(SkipReason::TooLarge, LossOf::Itself);
    return true;
}

Flow TextScanner::Spend(std::uint64_t bytes)
{
    return OverBudget(bytes) ? Flow::EndFile : FCheckPoint();
}

// The room starts on a cache line, as reads want it (ReadBuffer.h); the few
// bytes passed over hold nothing.
std::span<char> TextScanner::Reserve(std::size_t least)
{
    TextBatch& batch = FFiler.WithRoom(least + kReadAlignment - 1);
    const std::size_t start = AlignedForRead(batch.used);
    FReserved = {batch.text.get() + start, TextBatch::kCapacity - start};
    return FReserved;
}

bool TextScanner::InReservedRoom(std::string_view piece) const
{
    // Pieces of other storage compare by the total order of pointers.
    const std::less_equal<const char*> atOrBefore;
    return !FReserved.empty() && atOrBefore(FReserved.data(), piece.data()) &&
           atOrBefore(piece.data() + piece.size(), FReserved.data() + FReserved.size());
}

void TextScanner::TakeInPlace(std::string_view piece)
{
    TextBatch& batch = FFiler.Current();
    const char* end = piece.data() + piece.size();
    batch.used = static_cast<std::size_t>(end - batch.text.get());
    FReserved = FReserved.subspan(static_cast<std::size_t>(end - FReserved.data()));
    FStream.Feed(piece, batch.found);
}

Flow TextScanner::Text(std::string_view piece)
{
    if (OverBudget(piece.size())) return Flow::EndFile;
    if (InReservedRoom(piece)) {
        TakeInPlace(piece);
        return Flow::Continue;
    }
    FReserved = {}; // the copy may take another batch
    while (!piece.empty()) {
        TextBatch& batch = FFiler.WithRoom(std::min(piece.size(), kMinimumRoom));
        const std::size_t size = std::min(piece.size(), batch.Room());
        std::memcpy(batch.Free(), piece.data(), size);
        const std::string_view copied(batch.Free(), size);
        batch.used += size;
        FStream.Feed(copied, batch.found);
        piece.remove_prefix(size);
        if (FCheckPoint() == Flow::EndRun) return Flow::EndRun;
    }
    return Flow::Continue;
}

void TextScanner::EndText()
{
    FStream.Finish(FFiler.Current().found);
}

} // namespace vorlix
