#pragma once

#include "core/run/BatchFiler.h"
#include "core/walk/BytePump.h"
#include "core/scan/CandidateStream.h"
#include "core/decode/DeepRead.h"
#include "core/base/FileSystem.h"
#include "core/base/Flow.h"
#include "core/base/ReadBuffer.h"
#include "core/run/RunState.h"
#include "core/run/TextScanner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vorlix {

// A file met by the run, open and numbered in the order met.
struct FileToRead {
    std::uint64_t order = 0;
    UniqueFd owned; // closed once the file is read; empty for standard input
    int fd = -1;
    struct stat st {};
    std::string folder; // of a walked file, else empty
    std::string name;   // its name in `folder`, or its path
    std::string shown;  // the name the front ends show while it is read
    off_t offset = 0;   // where the reading starts
    // A piece of a large file cut for several readers: its bytes, the kind
    // that cut it and reads it, and whether it is the file's last.
    struct Piece {
        FilePiece bytes;
        const FileKind* kind = nullptr;
        bool last = false;
    };
    std::optional<Piece> piece;
    std::shared_ptr<const UniqueFd> shared; // the descriptor the pieces of one file share

    // The file as the user can find it: the path named, or the walked
    // folder's path and the name in it.
    std::string Path() const { return folder.empty() ? name : folder + "/" + name; }
};

// Where a path passed over stands among the run's unread paths, which
// several readers add out of turn: the paths the walk passed over before the
// file numbered `order`, then that file itself when its reading failed.
constexpr std::uint64_t UnreadBefore(std::uint64_t order) { return 2 * order; }
constexpr std::uint64_t UnreadAfter(std::uint64_t order) { return 2 * order + 1; }

// One reader of a run: pumps a file's bytes, sniffs its kind, decodes it
// when deep read is on, scans the text and hands the candidates to its lane
// of the filer. A run has one reader per thread that reads.
class ReadingLane {
public:
    // `alone`: the only reader, so that a pause can wait until all it found is filed.
    ReadingLane(RunState& run, BatchFiler::Lane& filing, const FileKinds& deepKinds, bool deepRead, bool alone);

    // Reads a file to its end and counts it. A read failure abandons the
    // file uncounted; what it gave so far stays filed. With deep read on, the
    // file's head tells whether a decoder takes it.
    Flow Read(const FileToRead& file);
    // Finds the candidates of one whole text met in `source`, and files them.
    void ReadText(std::string_view text, std::string_view source);
    // Hands over what was found, without waiting for it to be filed.
    void HandOver() { FFiling.HandOver(); }
    // The same, only when the filer waits for a file this reader has read.
    void HandOverIfAwaited() { FFiling.HandOverIfAwaited(); }
    // Honours Cancel and Pause.
    Flow CheckPoint();

private:
    Flow ReadOpenFile(const FileToRead& file);
    // A piece of a file, read by the kind that cut it: a text budget and
    // helpers' time of its own, the file counted with its last piece.
    Flow ReadPiece(const FileToRead& file);
    // Tells the front ends which file is read now and how large it is.
    void ShowFile(const BytePump& pump);
    // Reads the rest of a file through a deep-read decoder, starting with the
    // `first` block already read (and counted as read, as it came).
    Flow ReadDecoded(BytePump& pump, std::string_view first, std::unique_ptr<Decoder> decoder, const FileToRead& file);
    // Has what was found so far filed, while the source keeps the reader waiting.
    void ShowWhatWasFound();
    Flow ReadByDecoder(BytePump& pump, Flow flow, std::unique_ptr<Decoder> decoder);
    // Ends the decoder's reading (unless `flow` ended it already) and counts the file.
    Flow Finished(Flow flow, std::unique_ptr<Decoder> decoder);
    // A file that gave not all it holds is counted, unless the user's stop is what ended it.
    Flow ReadFailed(const FileToRead& file);
    // A file that told no size and went on past the pump's bound is too
    // large; one cut short while it was read has changed.
    void CountCut(const BytePump& pump);
    void Counted(std::int64_t bytes);
    void DecoderRead(std::uint64_t bytes);

    RunState& FRun;
    BatchFiler::Lane& FFiling;
    const FileKinds& FDeepKinds;
    const bool FDeepRead;
    const bool FAlone;
    CandidateStream FStream;
    TextScanner FTexts;
    ReadBuffer FRawBlock; // a deep read's undecoded bytes
    bool FDecoderTellsProgress = false; // of the file being read
    bool FCountsFile = true;            // its reading ends a file (not only a piece of one)
};

} // namespace vorlix
