#include "core/run/ReadingLane.h"

#include "core/decode/PlainReading.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace vorlix {

namespace {
constexpr std::size_t kReadSize = 256 * 1024;
// A read is not started with less room than this left in the batch.
constexpr std::size_t kMinimumRead = 64 * 1024;
// A long text in memory is handed for filing in parts of this many candidates.
constexpr std::size_t kCandidatesPerBatch = 16 * 1024;
} // namespace

ReadingLane::ReadingLane(RunState& run, BatchFiler::Lane& filing, const FileKinds& deepKinds, bool deepRead,
                         bool alone)
    : FRun(run)
    , FFiling(filing)
    , FDeepKinds(deepKinds)
    , FDeepRead(deepRead)
    , FAlone(alone)
    , FTexts(FStream, FFiling, [this] { return CheckPoint(); }, [this](std::string name) { FRun.SetSourceName(std::move(name)); },
             [this](SkipReason reason, LossOf of) {
                 FRun.FSkipped[static_cast<std::size_t>(of)][static_cast<std::size_t>(reason)].fetch_add(1);
             },
             [this](std::uint64_t read) { DecoderRead(read); })
{
}

Flow ReadingLane::CheckPoint()
{
    // The counters show all that was found before the pause; with several
    // readers, as far as the others' files allow.
    return FRun.FControl.CheckPoint([this] { FAlone ? FFiling.Flush() : FFiling.HandOver(); });
}

// The text stays the caller's, so everything found in it is filed before it goes.
void ReadingLane::ReadText(std::string_view text, std::string_view source)
{
    FFiling.SetSource(source);
    FStream.Reset();
    for (std::size_t offset = 0; offset < text.size(); offset += kReadSize) {
        FStream.Feed(text.substr(offset, kReadSize), FFiling.Current().found);
        if (FFiling.Current().found.items.size() >= kCandidatesPerBatch) FFiling.Submit();
    }
    FStream.Finish(FFiling.Current().found);
    FFiling.Flush();
}

Flow ReadingLane::Read(const FileToRead& file)
{
    FFiling.StartFile(file.order, file.piece.has_value());
    FCountsFile = !file.piece || file.piece->last;
    const Flow flow = file.piece ? ReadPiece(file) : ReadOpenFile(file);
    if (flow != Flow::EndRun) FFiling.EndFile();
    return flow;
}

void ReadingLane::Counted(std::int64_t bytes)
{
    FRun.FBytesRead.fetch_add(bytes, std::memory_order_relaxed);
    if (!FDecoderTellsProgress) FRun.FFileRead.fetch_add(bytes, std::memory_order_relaxed);
}

// An archive's bytes are handed to its decoder well before its entries are
// read: what the decoder read of them is the file's progress from then on.
void ReadingLane::DecoderRead(std::uint64_t bytes)
{
    FDecoderTellsProgress = true;
    FRun.FFileRead.store(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

Flow ReadingLane::ReadFailed(const FileToRead& file)
{
    FStream.Reset();
    if (FRun.FControl.Cancelled()) return Flow::EndRun;
    FRun.FUnread.Add(UnreadReason::ReadFailed, file.Path(), UnreadAfter(file.order));
    return Flow::Continue;
}

// The file's bytes are read straight into the filer's batch and, unless a
// decoder takes the file by its head, read there by the plain reading.
Flow ReadingLane::ReadOpenFile(const FileToRead& file)
{
    BytePump pump(file.fd, file.st, file.offset, FRun.FControl, [this] { return CheckPoint(); });
    ShowFile(pump);
    const bool regular = S_ISREG(file.st.st_mode);
    FTexts.StartFile(file.shown, file.Path(), regular && file.offset == 0 ? file.fd : -1,
                     regular && file.st.st_size > 0 ? static_cast<std::uint64_t>(file.st.st_size) : 0);
    FTexts.BeginText("");
    PlainReading plain(FTexts);
    bool first = FDeepRead;
    while (!pump.Done() && !plain.Ended()) {
        if (pump.WouldWait()) ShowWhatWasFound();
        const std::span<char> room = FTexts.Reserve(kMinimumRead);
        const std::size_t wanted = std::min(kReadSize, room.size());
        // The head's bytes are counted as they come: a slow pipe shows them before the head is whole.
        const bool head = std::exchange(first, false);
        const ssize_t got = head ? pump.ReadHead(room.data(), wanted, FileKinds::kHeadSize,
                                                 [this](std::size_t part) { Counted(static_cast<std::int64_t>(part)); })
                                 : pump.Read(room.data(), wanted);
        if (got == BytePump::kStopped) return Flow::EndRun;
        if (got < 0) return ReadFailed(file);
        if (got == 0) break;
        const std::string_view block(room.data(), static_cast<std::size_t>(got));
        // A head cut short by a stop tells no kind: it is read as the text it is.
        if (head && !pump.Stopped()) {
            auto decoder = FDeepKinds.Open(block.substr(0, FileKinds::kHeadSize), "", FTexts, 0);
            if (decoder) return ReadDecoded(pump, block, std::move(decoder), file);
        }
        FTexts.FileBytesRead(block.size());
        const Flow flow = plain.Push(block);
        if (!head) Counted(got);
        if (flow == Flow::EndRun || CheckPoint() == Flow::EndRun) return Flow::EndRun;
    }
    FTexts.EndText();
    CountCut(pump);
    FRun.FFileCount.fetch_add(1, std::memory_order_relaxed);
    return Flow::Continue;
}

// A source that makes the reader wait (a slow pipe) has its finds filed
// meanwhile, so that the counts show them while it is silent.
void ReadingLane::ShowWhatWasFound()
{
    FAlone ? FFiling.HandOver() : FFiling.HandOverIfAwaited();
}

void ReadingLane::ShowFile(const BytePump& pump)
{
    FRun.FFileRead.store(0, std::memory_order_relaxed);
    FDecoderTellsProgress = false;
    FRun.FFileSize.store(pump.Left() == BytePump::kUnknown ? 0 : static_cast<std::int64_t>(pump.Left()),
                         std::memory_order_relaxed);
}

Flow ReadingLane::ReadPiece(const FileToRead& file)
{
    const FilePiece& bytes = file.piece->bytes;
    BytePump pump(file.fd, bytes.start, bytes.Size(), FRun.FControl, [this] { return CheckPoint(); });
    ShowFile(pump);
    FTexts.StartFile(file.shown, file.Path(), -1, bytes.Size());
    FTexts.BeginText("");
    return ReadDecoded(pump, {}, file.piece->kind->openPiece(bytes, file.fd, "", FTexts, FDeepKinds), file);
}

void ReadingLane::CountCut(const BytePump& pump)
{
    if (pump.Cut()) FTexts.Skipped(SkipReason::TooLarge, LossOf::Itself);
    if (pump.Shrank()) FTexts.Skipped(SkipReason::Changed, LossOf::Itself);
}

// A file that decodes to more text than its budget (a compression bomb)
// stops early (the scanner counts it); what it gave so far stays filed.
Flow ReadingLane::ReadDecoded(BytePump& pump, std::string_view first, std::unique_ptr<Decoder> decoder,
                              const FileToRead& file)
{
    if (!FRawBlock) FRawBlock = MakeReadBuffer(kReadSize);
    FTexts.FileBytesRead(first.size());
    // The first block lies where the decoded text is about to go.
    if (!first.empty()) std::memcpy(FRawBlock.get(), first.data(), first.size());
    Flow flow = decoder->Push(std::string_view(FRawBlock.get(), first.size()));
    if (decoder->ReadsTheFileItself()) return ReadByDecoder(pump, flow, std::move(decoder));
    while (flow == Flow::Continue && !pump.Done()) {
        if (CheckPoint() == Flow::EndRun) return Flow::EndRun;
        const ssize_t got = pump.Read(FRawBlock.get(), kReadSize);
        if (got == BytePump::kStopped) return Flow::EndRun;
        if (got < 0) return ReadFailed(file);
        if (got == 0) break;
        FTexts.FileBytesRead(static_cast<std::uint64_t>(got));
        Counted(got);
        flow = decoder->Push(std::string_view(FRawBlock.get(), static_cast<std::size_t>(got)));
    }
    CountCut(pump);
    return Finished(flow, std::move(decoder));
}

// The decoder reads the file on disk itself: the rest is not pumped, and
// counts as read, for the file's budget and the run's bytes.
Flow ReadingLane::ReadByDecoder(BytePump& pump, Flow flow, std::unique_ptr<Decoder> decoder)
{
    const std::uint64_t rest = pump.Left() == BytePump::kUnknown ? 0 : pump.Left();
    FTexts.FileBytesRead(rest);
    flow = Finished(flow, std::move(decoder));
    Counted(static_cast<std::int64_t>(rest));
    return flow;
}

Flow ReadingLane::Finished(Flow flow, std::unique_ptr<Decoder> decoder)
{
    if (flow == Flow::Continue) flow = decoder->Finish();
    if (flow == Flow::EndRun) return flow;
    if (flow == Flow::EndFile) {
        decoder.reset(); // ends any work of its own before the text is closed
        FStream.Finish(FFiling.Current().found);
    }
    if (FCountsFile) FRun.FFileCount.fetch_add(1, std::memory_order_relaxed);
    return Flow::Continue;
}

} // namespace vorlix
