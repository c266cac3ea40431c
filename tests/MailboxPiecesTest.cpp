// A large mailbox read by several readers at once, in pieces cut where its
// messages start: each piece reads as it reads within the whole.
#include "CaseName.h"
#include "ImportFixture.h"
#include "PiecesOfAFile.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "core/base/FileSystem.h"
#include "core/base/MappedScan.h"
#include "core/base/SourceNames.h"
#include "core/decode/LineStarts.h"
#include "core/decode/MailDecoder.h"
#include "core/decode/MailboxPieces.h"

#include <gtest/gtest.h>


#include <fcntl.h>
#include <unistd.h>

using namespace vorlix;
using Texts = RecordingSink::Texts;

namespace {
std::vector<std::uint64_t> Starts(const std::vector<FilePiece>& pieces)
{
    std::vector<std::uint64_t> starts;
    for (const FilePiece& piece : pieces) starts.push_back(piece.start);
    return starts;
}

struct CutCase {
    const char* what;
    std::string box;
    std::vector<std::uint64_t> starts; // with pieces of one byte: every place a cut may go
    std::vector<std::uint64_t> messagesBefore;
};

// Messages that make a mail reader's mind up the hard ways: CR LF lines, a
// "From " inside a body that no blank line comes before, an escaped one, a
// "From " line too long to be whole, a multipart cut short by the next
// message, an unnamed attachment in two messages, and a last line without a break.
std::string Mailbox()
{
    std::string box = "From ann@example.org Mon Jan  1 00:00:00 2024\n"
                      "From: ann@example.org\nSubject: one\n\nbody bob@example.org\n"
                      "From the start, carl@example.org\n\n"
                      ">From dana@example.org\n\n";
    box += "From eve@example.org Tue\r\nTo: fred@example.org\r\n\r\nCRLF body gina@example.org\r\n\r\n";
    box += "From " + std::string(MailDecoder::kMaxLine, 'x') + " hans@example.org\n\nnot a message\n\n";
    box += "From ivan@example.org Wed\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
           "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n"
           "am9lQGV4YW1wbGUub3Jn\n\n";
    box += "From kate@example.org Thu\nContent-Type: multipart/mixed; boundary=c\n\n--c\n"
           "Content-Type: application/octet-stream\n\nlena@example.org\n--c--\n\n";
    box += "From mike@example.org Fri";
    return box;
}

// The texts of `box`, read whole or in the pieces it is cut into.
Texts ReadWhole(const std::string& box)
{
    return DeepTexts(box, {4096}, "");
}

Texts ReadInPieces(const std::string& box, std::uint64_t pieceBytes)
{
    Texts texts;
    for (const FilePiece& piece : MailboxPieces(box, pieceBytes)) {
        RecordingSink sink;
        MailDecoder decoder(true, "", sink, CoreFileKinds(), 0, piece.itemsBefore);
        const std::string_view bytes = std::string_view(box).substr(piece.start, piece.end - piece.start);
        for (std::size_t at = 0; at < bytes.size(); at += 4096) EXPECT_EQ(decoder.Push(bytes.substr(at, 4096)), Flow::Continue);
        EXPECT_EQ(decoder.Finish(), Flow::Continue);
        texts.insert(texts.end(), sink.texts.begin(), sink.texts.end());
    }
    return texts;
}
} // namespace

TEST(MailboxPieces, AreCutOnlyWhereAMailReaderSeesAMessageStart)
{
    const std::string longFrom = "From " + std::string(MailDecoder::kMaxLine, 'x') + "\n";
    const std::vector<CutCase> cases = {
        {"after a blank line", "From a\n\nFrom b\nx\n", {0, 8}, {0, 1}},
        {"after a blank CR LF line", "From a\r\n\r\nFrom b\r\n", {0, 10}, {0, 1}},
        {"no blank line before", "From a\nFrom b\n", {0}, {0}},
        {"escaped", "From a\n\n>From b\n", {0}, {0}},
        {"a line too long to be whole", "From a\n\n" + longFrom + "\nFrom c\n", {0, longFrom.size() + 9},
         {0, 1}},
        {"the last line, without its break", "From a\n\nFrom b", {0}, {0}},
        {"a blank line of a lone CR is no blank line", "From a\n\r\rFrom b\n", {0}, {0}},
        {"a file that starts with no message", "text\n\nFrom b\n\nFrom c\n", {0, 6, 14}, {0, 0, 1}},
    };
    for (const CutCase& c : cases) {
        const std::vector<FilePiece> pieces = MailboxPieces(c.box, 1);
        EXPECT_EQ(Starts(pieces), c.starts) << c.what;
        std::vector<std::uint64_t> before;
        for (const FilePiece& piece : pieces) before.push_back(piece.itemsBefore);
        EXPECT_EQ(before, c.messagesBefore) << c.what;
        EXPECT_EQ(pieces.back().end, c.box.size()) << c.what;
    }
}

namespace {
struct BreakCase {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t found;
};

class LineBreaks : public testing::TestWithParam<BreakCase> {};
} // namespace

// Looked for 16 bytes at a time, each with the byte after it.
TEST_P(LineBreaks, BeforeALineThatStartsWithEitherMark)
{
    EXPECT_EQ(NextBreakBefore(GetParam().text, GetParam().from, '-', 'F'), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    MailboxPieces, LineBreaks,
    testing::Values(BreakCase{"First", "ab\n-cd", 0, 2}, BreakCase{"Second", "ab\nFrom", 0, 2},
                    BreakCase{"OtherLineStart", "ab\nx\n-", 0, 4}, BreakCase{"BreakLastHasNoLineAfter", "abc\n", 0, 4},
                    BreakCase{"None", std::string(40, 'x'), 0, 40}, BreakCase{"AtTheStart", "\n-", 0, 0},
                    BreakCase{"FromPastIt", "\n-ab\nF", 1, 4},
                    BreakCase{"MarkStartsTheNextBlock", std::string(15, 'x') + "\nF" + std::string(20, 'x'), 0, 15},
                    BreakCase{"BreakEndsABlock", std::string(31, 'x') + "\n-", 0, 31},
                    BreakCase{"LateInALongText", std::string(100, 'x') + "\nx\n-x", 0, 102}),
    ByName());

TEST(MailboxPieces, TakeAboutTheirShareOfBytesEach)
{
    std::string box;
    for (int i = 0; i < 100; ++i) box += "From a\n\n" + std::string(92, 'x') + "\n\n"; // 102 bytes a message
    const std::vector<FilePiece> pieces = MailboxPieces(box, 1000);
    ASSERT_EQ(pieces.size(), 10u);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
        EXPECT_GE(pieces[i].start - pieces[i - 1].start, 1000u);
        EXPECT_LT(pieces[i].start - pieces[i - 1].start, 1000u + 102u);
        EXPECT_EQ(pieces[i].itemsBefore, pieces[i].start / 102);
    }
}

TEST(MailboxPieces, ReadOnTheirOwnAsWithinTheWhole)
{
    const std::string box = Mailbox();
    const Texts whole = ReadWhole(box);
    ASSERT_GT(whole.size(), 5u);
    for (const std::uint64_t pieceBytes : {1ull, 7ull, 100ull, 1000ull, 1ull << 20}) {
        EXPECT_EQ(ReadInPieces(box, pieceBytes), whole) << pieceBytes;
    }
}

namespace {
// A mailbox larger than a window of the scan, with messages across its edges.
std::string LargeBox()
{
    std::string box;
    for (int i = 0; box.size() < (20u << 20); ++i) box += "From a\n\nbody " + std::string(i % 5000, 'y') + "\n\n";
    return box;
}

// A large mailbox written to a file, open for reading (and writing).
class LargeBoxOnDisk : public testing::Test {
protected:
    const std::string box = LargeBox();
    TempDir dir;
    const std::string path = dir.Write("box", box);
    const UniqueFd fd{::open(path.c_str(), O_RDWR)};
};

// What a cut on disk handed on as it went, what it returned, and how often
// it had asked whether to go on when it handed the first piece on.
struct CutOnDisk {
    std::vector<FilePiece> handed;
    std::vector<FilePiece> rest;
    int asked = 0;
    int askedAtFirstPiece = 0;

    std::vector<FilePiece> All() const
    {
        std::vector<FilePiece> all = handed;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
};

CutOnDisk Cut(int fd, std::uint64_t size, const std::function<bool(const FilePiece&)>& found,
              int askedBeforeStop = 1 << 30)
{
    CutOnDisk cut;
    const auto goOn = [&] { return ++cut.asked < askedBeforeStop; };
    cut.rest = MailboxPiecesOnDisk(fd, size, 1 << 20, goOn, [&](const FilePiece& piece) {
        if (cut.handed.empty()) cut.askedAtFirstPiece = cut.asked;
        cut.handed.push_back(piece);
        return found(piece);
    });
    return cut;
}

void ExpectFollowOneAnother(const std::vector<FilePiece>& pieces, std::uint64_t size)
{
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().start, 0u);
    for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
    EXPECT_EQ(pieces.back().end, size);
}
} // namespace

TEST_F(LargeBoxOnDisk, PiecesAreThoseOfTheBytesHandedOnAsTheCutGoes)
{
    ASSERT_TRUE(fd.Valid());
    const CutOnDisk cut = Cut(fd.Get(), box.size(), [](const FilePiece&) { return true; });
    const std::vector<FilePiece> all = cut.All();
    EXPECT_EQ(Starts(all), Starts(MailboxPieces(box, 1 << 20)));
    ExpectFollowOneAnother(all, box.size());
    EXPECT_GT(all.size(), 15u);
    // The first piece went on after the first window, long before the cut's end.
    EXPECT_EQ(cut.askedAtFirstPiece, 1);
    EXPECT_GT(cut.asked, 2);
    EXPECT_EQ(cut.rest.size(), 1u);
}

TEST_F(LargeBoxOnDisk, PiecesEndWithNoneMoreOnAStop)
{
    ASSERT_TRUE(fd.Valid());
    // Told to stop before its second window, the cut ends there, with no pieces.
    const CutOnDisk stopped = Cut(fd.Get(), box.size(), [](const FilePiece&) { return true; }, 2);
    EXPECT_TRUE(stopped.rest.empty());
    EXPECT_EQ(stopped.asked, 2);
    // Told no by the taker of its third piece, the cut ends there too.
    const CutOnDisk refused = Cut(fd.Get(), box.size(), [n = 0](const FilePiece&) mutable { return ++n < 3; });
    EXPECT_TRUE(refused.rest.empty());
    EXPECT_EQ(refused.handed.size(), 3u);
    EXPECT_EQ(refused.asked, 1);
}

// Once a piece is on its way, the file is read in pieces: what could no
// longer be cut is the last one, and the reader of it meets the shrinking.
TEST_F(LargeBoxOnDisk, PiecesOfAMailboxThatShrinksEndWithTheRestAsOne)
{
    ASSERT_TRUE(fd.Valid());
    const CutOnDisk cut = Cut(fd.Get(), box.size(), [&](const FilePiece&) { return ::ftruncate(fd.Get(), 1 << 20) == 0; });
    ASSERT_FALSE(cut.handed.empty());
    const std::vector<FilePiece> all = cut.All();
    ExpectFollowOneAnother(all, box.size());
    EXPECT_EQ(cut.rest.size(), 1u);
    EXPECT_LT(cut.handed.size(), 15u); // no places found past the file's new end
}

namespace {
struct Shrinking {
    int fd;
    std::size_t read = 0;
};

void ShrinkWhileScanning(std::string_view bytes, void* context)
{
    auto& shrinking = *static_cast<Shrinking*>(context);
    EXPECT_EQ(::ftruncate(shrinking.fd, 0), 0);
    volatile char sum = 0;
    for (; shrinking.read < bytes.size(); shrinking.read += 4096) sum = sum + bytes[shrinking.read];
}
} // namespace

TEST(MappedScan, OfAFileThatShrinksUnderItEndsAndSaysSo)
{
    TempDir dir;
    const std::string path = dir.Write("shrinks", std::string(1 << 20, 'a'));
    Shrinking shrinking{::open(path.c_str(), O_RDWR)};
    ASSERT_GE(shrinking.fd, 0);
    EXPECT_FALSE(ScanMapped(shrinking.fd, 0, 1 << 20, ShrinkWhileScanning, &shrinking));
    EXPECT_LT(shrinking.read, std::size_t{1} << 20);
    ::close(shrinking.fd);
}

namespace {
class LargeMailbox : public ImportFixture, public testing::WithParamInterface<unsigned> {};
} // namespace

TEST_P(LargeMailbox, GivesTheListsOfOneReaderReadingItWhole)
{
    std::string box;
    for (int i = 0; i < 400; ++i) {
        box += "From sender" + std::to_string(i % 37) + "@example.org Mon\nSubject: " + std::to_string(i) +
               "\n\nwrite to person" + std::to_string(i * 7 % 101) + "@example.net or bad@@x" +
               std::to_string(i % 13) + "\n\n";
    }
    box += Mailbox();
    const std::string path = dir.Write("archive.mbox", box);
    const auto whole = pieces::Read(path, box.size(), 1);
    std::int64_t files = 0;
    EXPECT_EQ(pieces::Read(path, 512, GetParam(), nullptr, &files), whole);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(pieces::Read(path, 1, GetParam()), whole);
    ASSERT_GT(whole.first.size(), 100u);
    EXPECT_EQ(WordedSource(whole.first.back().source, kRecordWords), path + " › message 404");
}

INSTANTIATE_TEST_SUITE_P(Readers, LargeMailbox, testing::Values(1u, 2u, 4u));

// A stop while the pieces of a mailbox are read at once keeps the start of
// what one reader reading it whole files, however far each reader got.
TEST_P(LargeMailbox, StoppedKeepsAPrefixOfTheWhole)
{
    std::string box;
    for (int i = 0; i < 20000; ++i) {
        box += "From s" + std::to_string(i) + "@example.org Mon\n\nto r" + std::to_string(i * 7 % 3001) +
               "@example.net and bad" + std::to_string(i % 17) + "@\n\n";
    }
    const std::string path = dir.Write("archive.mbox", box);
    const auto whole = pieces::Read(path, box.size(), 1);
    const auto stopped = pieces::ReadStopped(path, 4096, GetParam());
    EXPECT_TRUE(pieces::IsAPrefix(stopped.first, whole.first));
    EXPECT_TRUE(pieces::IsAPrefix(stopped.second, whole.second));
}
