#include "core/decode/DeepRead.h"

#include "core/decode/KeptBytes.h"
#include "core/decode/MailDecoder.h"
#include "core/decode/MailboxPieces.h"
#include "core/decode/PlainReading.h"
#include "core/decode/Utf16.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vorlix {

namespace {
// A file of no known kind, read as a text file: its lines' text, by the same
// line rules as a file on disk, so that a file's bytes give the same
// addresses wherever the file lies (on disk, in an archive, attached to mail).
class PlainDecoder final : public Decoder {
public:
    PlainDecoder(const std::string& name, TextSink& sink)
        : FSink(sink)
        , FPlain(sink)
    {
        FSink.BeginText(name);
    }
    Flow Push(std::string_view bytes) override { return FPlain.Push(bytes); }
    Flow Finish() override
    {
        FSink.EndText();
        return FPlain.Answer();
    }

private:
    TextSink& FSink;
    PlainReading FPlain;
};

// Reads a file by the kind that took it. Should that kind give up on it as
// damaged before it has produced any text, the whole file is read as plain
// text instead, so that deep read finds no less than a plain reading: read
// again from the disk when it lies there, or from the bytes kept as they
// came. A file the kind only guessed at (a weak bid: a text that mentions
// "%PDF-") is then read in full, and nothing is counted as damaged; one whose
// head claimed to be of the kind (a gzip's magic bytes) is damaged all the
// same.
class FallbackDecoder final : public Decoder, private TextSink {
public:
    FallbackDecoder(const FileKind& kind, bool guess, std::string_view head, std::string name, TextSink& sink,
                   const FileKinds& kinds, int depth)
        : FName(std::move(name))
        , FSink(sink)
        , FOnDisk(depth == 0 ? sink.FileOnDisk() : -1)
        , FDepth(depth)
        , FGuess(guess)
        , FContainer(kind.container)
    {
        FInner = kind.open(head, FName, *this, kinds, depth);
    }

    bool Taken() const { return FInner != nullptr; }

    // Once the reading ends early (the file's budget, the user's stop), no
    // Finish() follows: what was lost so far is told at once. A file inside
    // that spent its own budget ends there, and the file around it goes on.
    Flow Push(std::string_view bytes) override
    {
        if (!FInner) return Flow::Continue;
        FRead += bytes.size();
        if (FOnDisk < 0 && !FGaveText) FKept.Keep(bytes);
        const Flow flow = FInner->Push(bytes);
        if (flow != Flow::Continue) TellHeld();
        return EndedByItsBudget(flow);
    }

    bool ReadsTheFileItself() const override { return FInner && FInner->ReadsTheFileItself(); }

    Flow Finish() override
    {
        if (!FInner) return Flow::Continue;
        Flow flow = EndedByItsBudget(FInner->Finish());
        FInner.reset();
        if (flow == Flow::Continue && GaveUp() && !FGaveText && !FOverBudget) flow = ReadAsPlainText();
        TellHeld();
        return flow;
    }

private:
    // A file inside (depth 1 on) has a budget of its own, by the bytes it
    // was given: what one of its parts decodes to is then the same whether
    // the file around it is read whole or in pieces.
    bool HasABudget() const { return FDepth > 0; }

    // The kind's decoder is done with once its budget ended it: its text is
    // closed, and the bytes that still come for it are passed over.
    Flow EndedByItsBudget(Flow flow)
    {
        if (flow != Flow::EndFile || !FOverBudget) return flow;
        FInner.reset();
        if (FInText) EndText();
        return Flow::Continue;
    }

    // Counts `bytes` of text or spent bytes against the budget; false once
    // they pass it, told once as a file inside too large. `allowed` gets the
    // part of them that still fits.
    bool WithinBudget(std::uint64_t bytes, std::uint64_t& allowed)
    {
        const std::uint64_t budget = TextBudgetFor(FRead, true);
        allowed = FSpent >= budget ? 0 : std::min(bytes, budget - FSpent);
        FSpent += allowed;
        if (allowed == bytes) return true;
        FOverBudget = true;
        FSink.Skipped(SkipReason::TooLarge, LossOf::FileInside);
        return false;
    }

    Flow BudgetedText(std::string_view piece)
    {
        if (FOverBudget) return Flow::EndFile;
        std::uint64_t allowed = 0;
        const bool within = WithinBudget(piece.size(), allowed);
        const Flow flow = allowed > 0 ? FSink.Text(piece.substr(0, allowed)) : Flow::Continue;
        return within ? flow : Further(flow, Flow::EndFile);
    }

    Flow BudgetedSpend(std::uint64_t bytes)
    {
        if (FOverBudget) return Flow::EndFile;
        std::uint64_t allowed = 0;
        if (!WithinBudget(bytes, allowed)) return Further(FSink.Idle(), Flow::EndFile);
        return FSink.Spend(bytes);
    }

    // The file from its start by the line rules of a text file. What a guess
    // lost is forgotten once its bytes were all read back (or the run, not
    // the reading back, ended the text). Bytes that cannot be read back (no
    // temporary space took the copy, a read failed) are a loss of their own;
    // the file inside ends, the one around it goes on.
    Flow ReadAsPlainText()
    {
        PlainDecoder plain(FName, FSink);
        bool sinkEnded = false;
        const auto push = [&](std::string_view block) {
            const Flow flow = plain.Push(block);
            sinkEnded = flow != Flow::Continue;
            return flow;
        };
        const Flow pushed = FOnDisk >= 0 ? ReadFileFromStart(FOnDisk, push) : FKept.ReadBack(push);
        const Flow finished = plain.Finish();
        const bool readBack = pushed == Flow::Continue || sinkEnded;
        if (FGuess && readBack) FHeld = {};
        if (!readBack) Skipped(FKept.Lost() ? SkipReason::NoTempSpace : SkipReason::Damaged, LossOf::Itself);
        return sinkEnded ? pushed : finished;
    }

    // What the kind's decoder hands on goes to the run as it comes, but for
    // the kind giving up (damage, no temporary space), which is told once it
    // is known whether text was lost. Below the file on disk, all that is
    // lost is of a file inside.
    void Skipped(SkipReason reason, LossOf of) override
    {
        const bool closed = ClosedToUs(reason, of); // the kind's own file, wherever it lies
        if (FDepth > 0) of = LossOf::FileInside;
        if (reason == SkipReason::Damaged || reason == SkipReason::NoTempSpace || reason == SkipReason::NoHelper ||
            closed) {
            ++FHeld[static_cast<std::size_t>(of)][static_cast<std::size_t>(reason)];
            return;
        }
        FSink.Skipped(reason, of);
    }
    // A document that only its password opens (a PDF's) gave nothing it
    // holds: it is read as plain text as a damaged one is. A container's
    // encrypted list of entries is passed over as it always was.
    bool ClosedToUs(SkipReason reason, LossOf of) const
    {
        return reason == SkipReason::Encrypted && of == LossOf::Itself && !FContainer;
    }
    bool GaveUp() const
    {
        for (const auto& place : FHeld) {
            for (const int count : place) {
                if (count > 0) return true;
            }
        }
        return false;
    }
    void TellHeld()
    {
        for (std::size_t place = 0; place < kLossPlaces; ++place) {
            for (std::size_t reason = 0; reason < kSkipReasons; ++reason) {
                for (int& count = FHeld[place][reason]; count > 0; --count) {
                    FSink.Skipped(static_cast<SkipReason>(reason), static_cast<LossOf>(place));
                }
            }
        }
    }
    void BeginText(const std::string& name) override
    {
        FInText = true;
        FSink.BeginText(name);
    }
    Flow Text(std::string_view piece) override
    {
        if (!piece.empty() && !FGaveText) {
            FGaveText = true;
            FKept.Drop();
        }
        return HasABudget() ? BudgetedText(piece) : FSink.Text(piece);
    }
    void EndText() override
    {
        FInText = false;
        FSink.EndText();
    }
    Flow Idle() override { return FSink.Idle(); }
    Flow Spend(std::uint64_t bytes) override { return HasABudget() ? BudgetedSpend(bytes) : FSink.Spend(bytes); }
    int FileOnDisk() const override { return FSink.FileOnDisk(); }
    std::chrono::milliseconds HelperTimeLeft() const override { return FSink.HelperTimeLeft(); }
    void HelperTimeUsed(std::chrono::milliseconds used) override { FSink.HelperTimeUsed(used); }
    void FileRead(std::uint64_t bytes) override { FSink.FileRead(bytes); }

    const std::string FName;
    TextSink& FSink;
    const int FOnDisk; // the file itself, when it lies whole on disk
    const int FDepth;
    const bool FGuess; // the kind's bid was a weak one
    const bool FContainer;
    std::unique_ptr<Decoder> FInner;
    KeptBytes FKept; // the file's bytes, while no text came of them
    std::array<std::array<int, kSkipReasons>, kLossPlaces> FHeld{}; // losses told at the end, by LossOf and SkipReason
    bool FGaveText = false;
    bool FInText = false;
    std::uint64_t FRead = 0;  // bytes given to the kind's decoder
    std::uint64_t FSpent = 0; // text and spent bytes that came of them
    bool FOverBudget = false;
};

class Discard final : public Decoder {
public:
    Flow Push(std::string_view) override { return Flow::Continue; }
    Flow Finish() override { return Flow::Continue; }
};

class SniffingDecoder final : public Decoder {
public:
    SniffingDecoder(std::string name, TextSink& sink, const FileKinds& kinds, int depth)
        : FName(std::move(name))
        , FSink(sink)
        , FKinds(kinds)
        , FDepth(depth)
    {
    }

    Flow Push(std::string_view bytes) override
    {
        if (FReader) return FReader->Push(bytes);
        const std::size_t take = std::min(bytes.size(), FileKinds::kHeadSize - FHead.size());
        FHead.append(bytes.substr(0, take));
        if (FHead.size() < FileKinds::kHeadSize) return Flow::Continue;
        const Flow flow = Open();
        if (flow != Flow::Continue || take == bytes.size()) return flow;
        return FReader->Push(bytes.substr(take));
    }

    Flow Finish() override
    {
        if (!FReader) {
            const Flow flow = Open();
            if (flow != Flow::Continue) return flow;
        }
        return FReader->Finish();
    }

private:
    Flow Open()
    {
        FReader = FKinds.OpenOrPlain(FHead, FName, FSink, FDepth);
        const Flow flow = FReader->Push(FHead);
        FHead.clear();
        FHead.shrink_to_fit();
        return flow;
    }

    std::string FName;
    TextSink& FSink;
    const FileKinds& FKinds;
    const int FDepth;
    std::string FHead;
    std::unique_ptr<Decoder> FReader;
};

FileKinds MakeCoreFileKinds()
{
    FileKinds kinds;
    kinds.Add({[](std::string_view head) {
                   bool byteOrderMark = false;
                   if (!LooksLikeUtf16(head, byteOrderMark)) return Bid::None;
                   return byteOrderMark ? Bid::Sure : Bid::Likely;
               },
               [](std::string_view head, const std::string& name, TextSink& sink, const FileKinds&,
                  int) -> std::unique_ptr<Decoder> {
                   bool byteOrderMark = false;
                   const auto order = LooksLikeUtf16(head, byteOrderMark);
                   return std::make_unique<Utf16Decoder>(*order, byteOrderMark, name, sink);
               }});
    // A mailbox's "From " line is also how many a text begins: a weak bid.
    kinds.Add({[](std::string_view head) {
                   if (MailDecoder::LooksLikeMessage(head)) return Bid::Likely;
                   return MailDecoder::LooksLikeMailbox(head) ? Bid::Weak : Bid::None;
               },
               [](std::string_view head, const std::string& name, TextSink& sink, const FileKinds& all,
                  int depth) -> std::unique_ptr<Decoder> {
                   if (depth > FileKinds::kMaxDepth) return nullptr; // read as the text it is
                   const bool mailbox = !MailDecoder::LooksLikeMessage(head);
                   return std::make_unique<MailDecoder>(mailbox, name, sink, all, depth);
               },
               false,
               false,
               [](std::string_view head, int fd, std::uint64_t size, std::uint64_t pieceBytes,
                  const std::function<bool()>& goOn, const FileKind::PieceFound& found) {
                   if (MailDecoder::LooksLikeMessage(head)) return std::vector<FilePiece>{};
                   return MailboxPiecesOnDisk(fd, size, pieceBytes, goOn, found);
               },
               [](const FilePiece& piece, int, const std::string& name, TextSink& sink,
                  const FileKinds& all) -> std::unique_ptr<Decoder> {
                   return std::make_unique<MailDecoder>(true, name, sink, all, 0, piece.itemsBefore);
               }});
    return kinds;
}
} // namespace

std::uint64_t TextBudgetFor(std::uint64_t read, bool inside)
{
    const std::uint64_t least = std::uint64_t{inside ? 16u : 64u} << 20;
    constexpr std::uint64_t kExpansion = 100;
    if (read > std::numeric_limits<std::uint64_t>::max() / kExpansion) return std::numeric_limits<std::uint64_t>::max();
    return std::max(least, read * kExpansion);
}

std::chrono::milliseconds HelperTimeFor(std::uint64_t bytes)
{
    constexpr std::chrono::seconds kLeast{5};
    constexpr std::chrono::seconds kPerMiB{2};
    constexpr std::chrono::minutes kMost{10};
    const std::uint64_t mebibytes = std::min<std::uint64_t>(bytes >> 20, kMost / kPerMiB);
    return std::min<std::chrono::milliseconds>(kMost, kLeast + kPerMiB * static_cast<std::int64_t>(mebibytes));
}

std::string JoinName(const std::string& outer, const std::string& inner)
{
    std::string joined;
    JoinNameInto(joined, outer, inner);
    return joined;
}

void JoinNameInto(std::string& joined, const std::string& outer, const std::string& inner)
{
    joined.assign(outer);
    if (!outer.empty() && !inner.empty()) joined.append(" › ");
    joined.append(inner);
}

void FileKinds::Bids(const FileKind& kind, std::string_view head, Choice& choice)
{
    const Bid bid = kind.bid(kind.wideHead ? head : head.substr(0, kBidHead));
    if (bid > choice.bid) choice = {&kind, bid};
}

FileKinds::Choice FileKinds::Choose(std::string_view head) const
{
    Choice choice;
    for (const FileKind& kind : FKinds) Bids(kind, head, choice);
    return choice;
}

FileKinds::Choice FileKinds::Choose(std::string_view head, const FileKind& first) const
{
    Choice choice;
    Bids(first, head, choice);
    for (const FileKind& kind : FKinds) Bids(kind, head, choice);
    return choice;
}

bool FileKinds::TooDeep(const Choice& choice, int depth)
{
    return depth > kMaxDepth && choice.kind != nullptr && choice.kind->container;
}

std::unique_ptr<Decoder> FileKinds::Open(std::string_view head, const std::string& name, TextSink& sink,
                                         int depth) const
{
    return Open(Choose(head), head, name, sink, depth);
}

std::unique_ptr<Decoder> FileKinds::Open(const Choice& choice, std::string_view head, const std::string& name,
                                         TextSink& sink, int depth) const
{
    if (choice.kind == nullptr) return nullptr;
    if (TooDeep(choice, depth)) {
        sink.Skipped(SkipReason::TooDeep, LossOf::FileInside);
        return MakeDiscardingDecoder();
    }
    auto decoder =
        std::make_unique<FallbackDecoder>(*choice.kind, choice.bid == Bid::Weak, head, name, sink, *this, depth);
    if (!decoder->Taken()) return nullptr;
    return decoder;
}

std::unique_ptr<Decoder> FileKinds::OpenOrPlain(std::string_view head, const std::string& name, TextSink& sink,
                                                 int depth) const
{
    return OpenOrPlain(Choose(head), head, name, sink, depth);
}

std::unique_ptr<Decoder> FileKinds::OpenOrPlain(const Choice& choice, std::string_view head, const std::string& name,
                                                 TextSink& sink, int depth) const
{
    if (auto opened = Open(choice, head, name, sink, depth)) return opened;
    return std::make_unique<PlainDecoder>(name, sink);
}

std::unique_ptr<Decoder> MakeDiscardingDecoder()
{
    return std::make_unique<Discard>();
}

std::unique_ptr<Decoder> MakeSniffingDecoder(std::string name, TextSink& sink, const FileKinds& kinds, int depth)
{
    return std::make_unique<SniffingDecoder>(std::move(name), sink, kinds, depth);
}

const FileKinds& CoreFileKinds()
{
    static const FileKinds kinds = MakeCoreFileKinds();
    return kinds;
}

} // namespace vorlix
