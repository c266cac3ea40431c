#pragma once

#include "core/run/BatchFiler.h"
#include "core/scan/CandidateStream.h"
#include "core/decode/DeepRead.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vorlix {

// Scans the named texts a deep-read decoder hands on: each text on its own,
// its pieces copied into the filer's batches and fed to the candidate stream.
// The run's check point is honoured after every piece; its answer, or
// EndFile once the file's text budget is spent, goes back to the decoder.
class TextScanner final : public TextSink {
public:
    using NameShown = std::function<void(std::string name)>;
    using SkipCounted = std::function<void(SkipReason reason, LossOf of)>;
    using ProgressTold = std::function<void(std::uint64_t read)>;

    TextScanner(CandidateStream& stream, BatchFiler::Lane& filer, std::function<Flow()> checkPoint, NameShown showName,
                SkipCounted skipped, ProgressTold progress);

    // The file whose texts follow: their names are shown under `fileName`,
    // and their addresses were met in `sourceName` (its path) and the text's
    // place in it. `onDisk`: its descriptor when it lies whole on disk, else -1.
    // `size`: the bytes of the file on disk, which set its helpers' time.
    void StartFile(const std::string& fileName, const std::string& sourceName, int onDisk = -1, std::uint64_t size = 0);
    // `bytes` more of the file were read. A file decodes to at most
    // TextBudgetFor(what was read of it) of text and spent bytes, so that
    // a compression bomb stops early: past that, Text() or Spend() counts the
    // file (the rest of its own text) as too large and answers EndFile.
    void FileBytesRead(std::uint64_t bytes) { FRead += bytes; }

    void BeginText(const std::string& name) override;
    Flow Text(std::string_view piece) override;
    void EndText() override;
    void Skipped(SkipReason reason, LossOf of) override { FSkipped(reason, of); }
    Flow Idle() override { return FCheckPoint(); }
    Flow Spend(std::uint64_t bytes) override;
    int FileOnDisk() const override { return FOnDisk; }
    // Room in the filer's batch: a piece of it handed back to Text() is
    // taken where it lies (with the bytes before it that the line rules left
    // out), and the Pause and Cancel of it are the reader's to honour.
    std::span<char> Reserve(std::size_t least) override;
    // The time grows with the file's size, or with what was read of a file
    // that told none (a pipe).
    std::chrono::milliseconds HelperTimeLeft() const override;
    void HelperTimeUsed(std::chrono::milliseconds used) override { FHelperTimeUsed += used; }
    void FileRead(std::uint64_t bytes) override { FProgress(bytes); }

private:
    bool InReservedRoom(std::string_view piece) const;
    void TakeInPlace(std::string_view piece);

    // Adds `bytes` to what the file has cost; true once that is past its budget.
    bool OverBudget(std::uint64_t bytes);

    CandidateStream& FStream;
    BatchFiler::Lane& FFiler;
    std::function<Flow()> FCheckPoint;
    NameShown FShowName;
    SkipCounted FSkipped;
    ProgressTold FProgress;
    std::uint64_t FRead = 0;  // of the current file
    std::uint64_t FSpent = 0; // text handed on from it
    bool FOverBudget = false;
    std::string FFileName;
    std::string FSourceName;
    std::string FJoinedName; // of the text being read
    int FOnDisk = -1;
    std::span<char> FReserved; // what is left of the room reserved
    std::uint64_t FSize = 0; // of the file on disk
    std::chrono::milliseconds FHelperTimeUsed{0};
};

} // namespace vorlix
