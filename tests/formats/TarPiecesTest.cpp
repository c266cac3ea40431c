// A large tar read by several readers at once, in pieces of whole entries:
// each piece reads as it reads within the whole.
#include "ArchiveFixture.h"
#include "ImportFixture.h"
#include "PiecesOfAFile.h"
#include "RecordingSink.h"
#include "core/base/FileSystem.h"
#include "core/base/SourceNames.h"
#include "formats/FormatKinds.h"
#include "formats/archive/ArchiveDecoder.h"
#include "formats/archive/TarPieces.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vorlix;
using Texts = RecordingSink::Texts;
using Entry = ArchiveFixture::Entry;

namespace {
// A file of the test's folder, open for reading.
UniqueFd Opened(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::vector<FilePiece> PiecesOf(const std::string& path, std::uint64_t pieceBytes)
{
    const UniqueFd file = Opened(path);
    const auto size = static_cast<std::uint64_t>(::lseek(file.Get(), 0, SEEK_END));
    return formats::TarPieces(file.Get(), size, pieceBytes, [] { return true; });
}

std::vector<std::uint64_t> Starts(const std::vector<FilePiece>& pieces)
{
    std::vector<std::uint64_t> starts;
    for (const FilePiece& piece : pieces) starts.push_back(piece.start);
    return starts;
}

// The tar, with the header of its entry at `place` made a global one ('g')
// and its checksum made right again.
std::string WithGlobalHeaderAt(std::string tar, std::size_t place)
{
    tar[place + 156] = 'g';
    std::fill_n(tar.begin() + static_cast<std::ptrdiff_t>(place + 148), 8, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[place + i]);
    std::snprintf(tar.data() + place + 148, 8, "%06o", sum);
    return tar;
}

// Too long for a header's fields, even split at a '/'.
const std::string kLongName = std::string(150, 'n') + ".txt";

struct CutCase {
    const char* what;
    std::string tar;
    std::vector<std::uint64_t> starts; // with pieces of one byte: every place a cut may go
};

std::vector<CutCase> CutCases()
{
    const std::string ustar = ArchiveFixture::Make(
        {{"a.txt", std::string(100, 'a')}, {"empty.txt", ""}, {"dir", "", AE_IFDIR}, {"link", "", AE_IFLNK, "a.txt"}},
        "tar");
    std::string damaged = ustar;
    damaged[1024 + 148] ^= 1; // the second header's checksum
    const std::string cutShort = ustar.substr(0, 600);
    return {
        {"entries of every type", ustar, {0, 1024, 1536, 2048}},
        // The extended header with the long name and the header it names are one entry.
        {"a long name, POSIX", ArchiveFixture::Make({{"a.txt", "x"}, {kLongName, "y"}, {"b.txt", "z"}}, "pax"),
         {0, 1024, 3072}},
        {"a long name, GNU", ArchiveFixture::Make({{"a.txt", "x"}, {kLongName, "y"}, {"b.txt", "z"}}, "gnutar"),
         {0, 1024, 3072}},
        {"a global header", WithGlobalHeaderAt(ArchiveFixture::Make({{"a.txt", "x"}, {"g", "16 comment=abcd\n"},
                                                                      {"b.txt", "z"}}, "tar"), 1024), {}},
        {"a damaged header", damaged, {}},
        {"an entry cut short", cutShort, {}},
        {"an office document's parts", ArchiveFixture::Make({{"mimetype", "x"}, {"content.xml", "<a/>"}}, "tar"), {}},
    };
}
} // namespace

TEST(TarPieces, AreCutOnlyWhereAnEntryStarts)
{
    const TempDir dir;
    for (const CutCase& test : CutCases()) {
        const std::string path = dir.Write("cut.tar", test.tar);
        EXPECT_EQ(Starts(PiecesOf(path, 1)), test.starts) << test.what;
    }
}

TEST(TarPieces, TakeAboutTheirShareOfBytesEach)
{
    const TempDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i) entries.emplace_back("e" + std::to_string(i), std::string(1000, 'x'));
    const std::string path = dir.Write("share.tar", ArchiveFixture::Make(entries, "tar"));
    // Each entry takes 1,536 bytes: a piece holds the entries that start within its 3,000.
    EXPECT_EQ(Starts(PiecesOf(path, 3000)), (std::vector<std::uint64_t>{0, 3072, 6144, 9216, 12288}));
    EXPECT_EQ(Starts(PiecesOf(path, 1 << 20)), std::vector<std::uint64_t>{0});
    // Told to stop before its fourth entry, the cut ends there, with no pieces.
    const UniqueFd file = Opened(path);
    int asked = 0;
    EXPECT_TRUE(formats::TarPieces(file.Get(), 15360, 3000, [&] { return ++asked < 4; }).empty());
    EXPECT_EQ(asked, 4);
}

namespace {
// Entries that make a reader's mind up the hard ways: a long name, a folder
// and a link, an empty file, a compressed file and a tar inside, an office
// document.
std::string HardTar()
{
    const std::string inner = ArchiveFixture::Make({{"inner.txt", "inner@example.org"}}, "tar");
    const std::string gzip = ArchiveFixture::Make({{"data", "gz@example.org\n"}}, "raw", "gzip");
    const std::string docx = ArchiveFixture::Docx("ann@exam", "ple.org", "link@example.org");
    std::vector<Entry> entries = {{"a.txt", "first@example.org and bad@@x"},
                                  {kLongName, "long@example.org"},
                                  {"dir", "", AE_IFDIR},
                                  {"link", "", AE_IFLNK, "a.txt"},
                                  {"empty.txt", ""},
                                  {"inner.tar", inner},
                                  {"data.gz", gzip},
                                  {"doc.docx", docx}};
    for (int i = 0; i < 40; ++i) {
        entries.emplace_back("many/" + std::to_string(i) + ".txt",
                             std::string(static_cast<std::size_t>(i * 37), ' ') + "e" + std::to_string(i % 7) +
                                 "@example.net");
    }
    return ArchiveFixture::Make(entries, "pax");
}

Texts ReadWhole(const std::string& tar)
{
    return DeepTexts(tar, {4096}, "box.tar", formats::AllFileKinds());
}

Texts ReadInPieces(const std::string& path, std::uint64_t pieceBytes)
{
    const UniqueFd file = Opened(path);
    Texts texts;
    for (const FilePiece& piece : PiecesOf(path, pieceBytes)) {
        RecordingSink sink;
        auto decoder = formats::MakeTarPieceDecoder(file.Get(), piece, "box.tar", sink, formats::AllFileKinds());
        EXPECT_TRUE(decoder->ReadsTheFileItself());
        EXPECT_EQ(decoder->Push({}), Flow::Continue);
        EXPECT_EQ(decoder->Finish(), Flow::Continue);
        texts.insert(texts.end(), sink.texts.begin(), sink.texts.end());
    }
    return texts;
}
} // namespace

TEST(TarPieces, ReadOnTheirOwnAsWithinTheWhole)
{
    const TempDir dir;
    const std::string tar = HardTar();
    const std::string path = dir.Write("box.tar", tar);
    const Texts whole = ReadWhole(tar);
    ASSERT_GT(whole.size(), 40u);
    for (const std::uint64_t pieceBytes : {1u, 700u, 5000u, 1u << 20}) {
        EXPECT_EQ(ReadInPieces(path, pieceBytes), whole) << pieceBytes;
    }
    EXPECT_GT(PiecesOf(path, 1).size(), 40u);
}

namespace {
// A sink that asks to stop once it has been asked a number of times whether the reading goes on.
class StoppingSink final : public RecordingSink {
public:
    explicit StoppingSink(int goOnFor)
        : FLeft(goOnFor)
    {
    }
    Flow Idle() override { return --FLeft > 0 ? Flow::Continue : Flow::EndRun; }

private:
    int FLeft;
};
} // namespace

// A long stretch of entries with no text (folders) still hears a stop as
// the reading thread reads it.
TEST(TarPieces, ReadOnTheReadingThreadHearAStopBetweenEntries)
{
    const TempDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 1000; ++i) entries.emplace_back("dir" + std::to_string(i), "", AE_IFDIR);
    entries.emplace_back("late.txt", "late@example.org");
    const std::string path = dir.Write("folders.tar", ArchiveFixture::Make(entries, "tar"));
    const UniqueFd file = Opened(path);
    const auto size = static_cast<std::uint64_t>(::lseek(file.Get(), 0, SEEK_END));
    StoppingSink sink(10);
    auto decoder = formats::MakeTarPieceDecoder(file.Get(), {0, size, 0}, "folders.tar", sink, formats::AllFileKinds());
    EXPECT_EQ(decoder->Finish(), Flow::EndRun);
    EXPECT_TRUE(sink.texts.empty());
}

namespace {
class LargeTar : public ImportFixture, public testing::WithParamInterface<unsigned> {};
const FileKinds* const kAllKinds = &formats::AllFileKinds();
} // namespace

TEST_P(LargeTar, GivesTheListsOfOneReaderReadingItWhole)
{
    const std::string path = dir.Write("box.tar", HardTar());
    const auto whole = pieces::Read(path, 1u << 30, 1, kAllKinds);
    std::int64_t files = 0;
    EXPECT_EQ(pieces::Read(path, 1, GetParam(), kAllKinds, &files), whole);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(pieces::Read(path, 2000, GetParam(), kAllKinds), whole);
    ASSERT_GT(whole.first.size(), 10u);
    EXPECT_EQ(WordedSource(whole.first.front().source, kRecordWords), path + " › a.txt");
}

INSTANTIATE_TEST_SUITE_P(Readers, LargeTar, testing::Values(1u, 2u, 4u));

// A stop while the pieces of a tar are read at once keeps the start of what
// one reader reading it whole files, however far each reader got.
TEST_P(LargeTar, StoppedKeepsAPrefixOfTheWhole)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 5000; ++i) {
        entries.emplace_back(std::to_string(i) + ".txt", "to r" + std::to_string(i * 7 % 3001) + "@example.net and bad" +
                                                             std::to_string(i % 17) + "@");
    }
    const std::string path = dir.Write("box.tar", ArchiveFixture::Make(entries, "tar"));
    const auto whole = pieces::Read(path, 1u << 30, 1, kAllKinds);
    const auto stopped = pieces::ReadStopped(path, 8192, GetParam(), kAllKinds);
    EXPECT_TRUE(pieces::IsAPrefix(stopped.first, whole.first));
    EXPECT_TRUE(pieces::IsAPrefix(stopped.second, whole.second));
}
