// Files built to make deep read work without end: each is bounded by the
// file's budget or passed over unread, counted by reason, and the files
// after it are still read.
#include "ArchiveFixture.h"
#include "CaseName.h"
#include "ImportFixture.h"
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
} // namespace
