#pragma once

#include "core/base/Flow.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// Why a deep read passed over a file found inside another one, or the rest of
// one. NoTempSpace: a copy a reader needed (to read out of order, or to read
// again) found no room in TMPDIR. NoHelper: the program that reads such a
// file (a PDF's) could not be started, for want of descriptors or processes.
// Changed: the file on disk ended short of the size it had when it was
// opened (it was cut while it was read).
enum class SkipReason { TooDeep, TooLarge, Encrypted, Damaged, TooSlow, NoTempSpace, NoHelper, Changed };
inline constexpr std::size_t kSkipReasons = 8;

// Whose text was passed over: the file a decoder reads (its own text, or the
// rest of it), or a file found inside that one. Seen from the run, all that
// a file inside loses is a loss of a file inside; only the file named or
// walked on disk loses text of its own.
enum class LossOf { Itself, FileInside };
inline constexpr std::size_t kLossPlaces = 2;

// Where decoded text goes: one or more named texts, one after another. An
// address never joins across two texts. Text() and Idle() answer whether the
// reading goes on: once either says anything but Continue, the decoder hands
// on nothing more and passes that answer back up from Push() or Finish().
class TextSink {
public:
    virtual ~TextSink() = default;
    // Text was passed over for `reason`: of the file read itself, or of a
    // file inside it.
    virtual void Skipped(SkipReason reason, LossOf of) = 0;
    // Starts a text; `name` is its place inside the file ("box.zip ›
    // report.txt", a message or an attachment coded as in SourceNames.h),
    // empty for the file's own text.
    virtual void BeginText(const std::string& name) = 0;
    // A piece of the current text, as bytes in UTF-8 (or whatever the
    // storage held); pieces join up without a break.
    virtual Flow Text(std::string_view piece) = 0;
    virtual void EndText() = 0;
    // The reader waits for a helper of its own: Pause and Cancel are honoured
    // now.
    virtual Flow Idle() { return Flow::Continue; }
    // `bytes` of the file went through a decoder without becoming text
    // (markup, a copy kept to be read out of order, the head of an entry
    // passed over): they count against the file's budget as text does, so
    // that no decoder works through more than the budget unseen. Pause and
    // Cancel are honoured here too.
    virtual Flow Spend(std::uint64_t /*bytes*/) { return Flow::Continue; }
    // The file being read, when it lies whole on disk (a regular file read
    // from its start): a decoder of that file itself (depth 0) that must
    // read out of order may open it again instead of keeping a copy. -1
    // otherwise.
    virtual int FileOnDisk() const { return -1; }
    // Room for at least `least` bytes, to read a file's bytes straight into:
    // the plain reading hands their pieces back to Text() where they lie,
    // and they become the text's without a copy. Empty when the sink has no
    // room of its own (bytes are then copied as Text() takes them).
    virtual std::span<char> Reserve(std::size_t /*least*/) { return {}; }
    // The time left to the helpers of the file's decoders (a PDF's), for the
    // file on disk and all the files inside it together; time paused is not
    // counted. HelperTimeUsed() takes what a helper used of it.
    virtual std::chrono::milliseconds HelperTimeLeft() const { return std::chrono::milliseconds::max(); }
    virtual void HelperTimeUsed(std::chrono::milliseconds /*used*/) {}
    // A decoder of the file on disk (depth 0) that reads it on its own
    // terms (an archive's) has read `bytes` of it so far: the progress
    // shown, rather than the bytes handed to the decoder.
    virtual void FileRead(std::uint64_t /*bytes*/) {}
};

// The most text (and spent bytes) a file decodes to once `read` bytes of it
// were read: 100 times those, and 64 MiB at least. A file inside another
// has a budget of its own as well, of 16 MiB at least, so that one bomb
// inside ends itself and leaves the file around it room to be read on.
std::uint64_t TextBudgetFor(std::uint64_t read, bool inside = false);

// The helpers' time of a file of `bytes`: 5 s and 2 s per MiB of it, at
// most 10 minutes.
std::chrono::milliseconds HelperTimeFor(std::uint64_t bytes);

// Hands what a decoder gathered of its text on to `sink`, if anything, and
// empties it for the next block.
inline Flow HandOnText(TextSink& sink, std::string& text)
{
    if (text.empty()) return Flow::Continue;
    const Flow flow = sink.Text(text);
    text.clear();
    return flow;
}

// A streaming decoder: takes a file's bytes in blocks of any size and hands
// what they hold to a TextSink as it goes, in bounded memory. Each call
// passes back what the sink last answered; after anything but Continue the
// decoder is given nothing more and is destroyed, which ends any work of its
// own.
class Decoder {
public:
    virtual ~Decoder() = default;
    [[nodiscard]] virtual Flow Push(std::string_view bytes) = 0;
    // The input has ended: whatever is held is handed on.
    [[nodiscard]] virtual Flow Finish() = 0;
    // True once the decoder has the file itself (it lies whole on disk) and
    // reads it on its own: the rest of its bytes need not be pushed, and
    // Finish() may come at once.
    virtual bool ReadsTheFileItself() const { return false; }
};

// The version of what a deep-read module and the program that loads it share:
// FileKinds, TextSink, Decoder and the core functions the module calls.
// Raised with every change to any of them; a module of another version is
// not loaded.
inline constexpr int kDeepReadModuleVersion = 10;

// Joins the parts of a text's name: "outer › inner".
std::string JoinName(const std::string& outer, const std::string& inner);
// The same, into `joined` (whose buffer is kept).
void JoinNameInto(std::string& joined, const std::string& outer, const std::string& inner);

// How sure a kind of file is that a file's first bytes are of it. The
// highest bid takes the file; between equal bids, the kind added first.
enum class Bid { None, Weak, Likely, Sure };

class FileKinds;

// A piece of a file that reads on its own exactly as it reads within the
// whole: the bytes [start, end), with `itemsBefore` of the kind's numbered
// items (a mailbox's messages) before it.
struct FilePiece {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t itemsBefore = 0;

    std::uint64_t Size() const { return end - start; }
};

// A kind of file that deep read decodes: its bid for a file's first bytes
// (at most FileKinds::kHeadSize, or the whole file when shorter), and the
// decoder it makes, writing the texts named under `name` into `sink`. Files
// found inside are read by `kinds`; `depth` counts the containers around the
// file (0 for a file on disk). A kind that takes a file but will not read it
// (too deep) returns null, and the file is read as plain text. A container
// (an archive) nested deeper than FileKinds::kMaxDepth is passed over
// instead, unread.
struct FileKind {
    using Bidder = std::function<Bid(std::string_view head)>;
    using Opener = std::function<std::unique_ptr<Decoder>(std::string_view head, const std::string& name,
                                                          TextSink& sink, const FileKinds& kinds, int depth)>;
    Bidder bid;
    Opener open;
    bool container = false;
    // The bidder sees the whole head (FileKinds::kHeadSize) rather than its
    // first FileKinds::kBidHead bytes: for marks that lie further in.
    bool wideHead = false;
    // A kind whose files fall into pieces that read on their own exactly as
    // within the whole (a mailbox, at its messages), so that several readers
    // may read one large file: where a file on disk of `size` bytes, open at
    // `fd`, with `head` as its head, is cut into pieces of about
    // `pieceBytes`, and the decoder of one piece, given the file's
    // descriptor too for a decoder that reads its piece from there itself
    // (with pread: others read the file at once). No cutter, or fewer than
    // two pieces: the file is read whole. The cut asks `goOn` as it goes
    // (Pause holds there): once it says no, the cut ends at once, with no
    // pieces.
    // A cutter may hand pieces to `found` while it cuts, in order, each as
    // soon as its end is known, so that they are read meanwhile; it returns
    // the pieces it did not hand on. Once it has handed one, the file is
    // read in pieces whatever comes. `found` says no when the run ends.
    using PieceFound = std::function<bool(const FilePiece& piece)>;
    using Cutter = std::function<std::vector<FilePiece>(std::string_view head, int fd, std::uint64_t size,
                                                        std::uint64_t pieceBytes, const std::function<bool()>& goOn,
                                                        const PieceFound& found)>;
    using PieceOpener = std::function<std::unique_ptr<Decoder>(const FilePiece& piece, int fd, const std::string& name,
                                                               TextSink& sink, const FileKinds& kinds)>;
    Cutter cut = nullptr;
    PieceOpener openPiece = nullptr;
};

// The kinds of file that deep read decodes. A file no kind bids for is read
// as plain text.
class FileKinds {
public:
    // The head read before a file's kind is decided: enough for the marks
    // that lie furthest in (an ISO image's, 32 KiB and more), while most
    // bidders look at its first kBidHead bytes only.
    static constexpr std::size_t kHeadSize = 64 * 1024;
    static constexpr std::size_t kBidHead = 4096;
    // Containers nested deeper than this are not opened.
    static constexpr int kMaxDepth = 4;

    void Add(FileKind kind) { FKinds.push_back(std::move(kind)); }
    // The kind that bids highest for a head, and its bid: what decides how a
    // file is read, asked once for each file.
    struct Choice {
        const FileKind* kind = nullptr; // null: plain text
        Bid bid = Bid::None;
    };
    Choice Choose(std::string_view head) const;
    // The same, with `first` bidding before all of these: a kind of the
    // files of one container only (an office document's XML parts).
    Choice Choose(std::string_view head, const FileKind& first) const;
    // The decoder of the kind that bids highest for `head`; null for plain text.
    std::unique_ptr<Decoder> Open(std::string_view head, const std::string& name, TextSink& sink, int depth) const;
    // The same for a file whose kind was chosen already.
    std::unique_ptr<Decoder> Open(const Choice& choice, std::string_view head, const std::string& name, TextSink& sink,
                                  int depth) const;
    // Whether a file of the kind chosen, found at `depth`, is a container
    // nested too deep: it is passed over, and need not be read past its head.
    static bool TooDeep(const Choice& choice, int depth);
    // Like Open(), but a file of no known kind is read as a text file.
    std::unique_ptr<Decoder> OpenOrPlain(std::string_view head, const std::string& name, TextSink& sink,
                                         int depth) const;
    std::unique_ptr<Decoder> OpenOrPlain(const Choice& choice, std::string_view head, const std::string& name,
                                         TextSink& sink, int depth) const;

private:
    // `choice` becomes `kind` when it bids higher.
    static void Bids(const FileKind& kind, std::string_view head, Choice& choice);

    std::vector<FileKind> FKinds;
};

// A reader that holds back the first bytes it is given (up to
// FileKinds::kHeadSize, or all when fewer come), then reads them and the rest
// by their kind: how a file found inside another one is read. Each kind sees
// the depth and keeps to FileKinds::kMaxDepth itself.
std::unique_ptr<Decoder> MakeSniffingDecoder(std::string name, TextSink& sink, const FileKinds& kinds, int depth);

// A reader that reads nothing: what a passed-over file gets.
std::unique_ptr<Decoder> MakeDiscardingDecoder();

// The kinds the core decodes itself: UTF-16 text and saved mail.
const FileKinds& CoreFileKinds();

} // namespace vorlix
