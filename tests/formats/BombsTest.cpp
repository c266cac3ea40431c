// Files built to make deep read work without end: each is bounded by the
// file's budget or passed over unread, counted by reason, and the files
// after it are still read.
#include "ArchiveFixture.h"
#include "CaseName.h"
#include "ImportFixture.h"
#include "PiecesOfAFile.h"
#include "TestText.h"
#include "formats/FormatKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vorlix;

namespace {
// The least a file may decode to: a bomb must be larger than this to show.
constexpr std::size_t kPastTheBudget = 80u << 20;

std::string Zip(const std::string& name, const std::string& bytes)
{
    return ArchiveFixture::Make({{name, bytes}});
}

std::string StoredZip(const std::string& name, const std::string& bytes)
{
    return ArchiveFixture::Make({{name, bytes}}, "zip", "", "zip:compression=store");
}

// A zip holding a zip whose stored bytes are damaged past their first
// kilobytes, inside as many more zips as make the held zip one level too
// deep to open. Reading the held zip's bytes in full would meet the damage;
// passing it over at its head never does.
std::string DamagedZipTooDeep()
{
    const std::string tooDeep = StoredZip("a.txt", std::string(64 << 10, 'x'));
    std::string holder = StoredZip("inner.zip", tooDeep);
    const std::size_t dataStart = holder.find("PK\x03\x04", 4); // the held zip, after the holder's own header
    holder.at(dataStart + 20000) ^= 0x55;
    for (int level = 0; level < FileKinds::kMaxDepth; ++level) holder = Zip("level.zip", holder);
    return holder;
}

std::string MarkupWithoutText()
{
    std::string document = "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body>";
    while (document.size() < kPastTheBudget) document += "<w:p/><w:r/><w:x a=\"1\"/>";
    document += "</w:body></w:document>";
    return ArchiveFixture::Make({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document}});
}

std::string StartingWith(const std::string& magic)
{
    std::string bytes = magic;
    bytes.resize(kPastTheBudget, '\0');
    return bytes;
}

struct BombCase {
    const char* name;
    std::function<std::string()> bytes;
    SkipReason reason; // counted once; no other reason is
};

const BombCase kBombs[] = {
    {"NestedZipTooDeepIsPassedOverAtItsHead", DamagedZipTooDeep, SkipReason::TooDeep},
    {"MarkupWithoutTextCountsAgainstTheBudget", MarkupWithoutText, SkipReason::TooLarge},
    {"PdfCopyInsideAZipStopsAtTheBudget", [] { return Zip("x.pdf", StartingWith("%PDF-1.4\n")); },
     SkipReason::TooLarge},
    {"Ole2CopyInsideAZipStopsAtTheBudget",
     [] { return Zip("x.doc", StartingWith(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))); },
     SkipReason::TooLarge},
    {"SevenZipCopyInsideAZipStopsAtTheBudget",
     [] { return Zip("x.7z", StartingWith(std::string("7z\xBC\xAF\x27\x1C", 6))); }, SkipReason::TooLarge},
};

class Bombs : public ImportFixture, public testing::WithParamInterface<BombCase> {};

TEST_P(Bombs, AreBoundedAndCountedAndTheNextFileIsRead)
{
    const std::string bomb = dir.Write("bomb", GetParam().bytes());
    ImportRun deep(good, bad, &formats::AllFileKinds());
    ImportRequest request;
    request.FFiles = {bomb, dir.Write("next.txt", "after@bomb.example\n")};
    request.FDeepRead = true;
    ASSERT_EQ(deep.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"after@bomb.example"});
    for (const SkipReason reason : {SkipReason::TooDeep, SkipReason::TooLarge, SkipReason::Encrypted, SkipReason::Damaged}) {
        EXPECT_EQ(deep.SkippedCount(reason), reason == GetParam().reason ? 1 : 0) << static_cast<int>(reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Bombs, testing::ValuesIn(kBombs), ByName());

// A mailbox whose first message carries a compressed bomb, then a message
// with an address each: the bomb stops at its own budget, and the messages
// after it are read, whether one reader reads the mailbox whole or several
// read it in pieces.
std::string MailboxAfterABomb()
{
    const std::string bomb = ArchiveFixture::Make({{"blanks.txt", std::string(kPastTheBudget, ' ')}}, "raw", "gzip");
    std::string attachment = ToBase64(bomb);
    for (std::size_t at = 76; at < attachment.size(); at += 77) attachment.insert(at, "\n");
    std::string mailbox = "From a@b Mon Jan  4 10:00:00 2027\nFrom: first@bomb.example\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nhello\n"
                          "--b\nContent-Type: application/gzip\nContent-Transfer-Encoding: base64\n\n" +
                          attachment + "\n--b--\n";
    for (int i = 0; i < 90; ++i) {
        mailbox += "\nFrom a@b Mon Jan  4 10:00:00 2027\nFrom: sender" + std::to_string(i) +
                   "@bomb.example\nSubject: " + std::string(2000, 'x') + "\n\nbody\n";
    }
    return mailbox;
}

TEST(BombsInAMailbox, EachFileInsideHasABudgetOfItsOwnWhateverTheReaders)
{
    TempDir dir;
    const std::string mailbox = dir.Write("bomb.mbox", MailboxAfterABomb());
    const pieces::Lists whole = pieces::Read(mailbox, 16 << 10, 1, &formats::AllFileKinds());
    ASSERT_EQ(whole.first.size(), 91u);
    EXPECT_EQ(whole.first.back().item, "sender89@bomb.example");
    for (const unsigned readers : {2u, 4u}) {
        EXPECT_EQ(pieces::Read(mailbox, 16 << 10, readers, &formats::AllFileKinds()), whole) << readers;
    }
}
} // namespace
