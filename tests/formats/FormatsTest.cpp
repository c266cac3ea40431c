// Archives, compressed files and office documents with deep read on: the
// addresses a person sees when opening them, in document order, and nothing
// that hostile files could turn into a hang or a flood.
#include "ArchiveFixture.h"
#include "TestText.h"
#include "OleFixture.h"
#include "CaseName.h"
#include "ImportFixture.h"
#include "RecordingSink.h"
#include "core/base/Errors.h"
#include "core/base/SourceNames.h"
#include "formats/archive/ArchiveDecoder.h"
#include "formats/office/OleDecoder.h"
#include "formats/pdf/PdfDecoder.h"
#include "formats/office/XmlTextDecoder.h"
#include "formats/FormatKinds.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>

using namespace vorlix;
using namespace std::chrono_literals;

namespace {
using Entry = ArchiveFixture::Entry;
const std::string kTestData = VORLIX_TEST_DATA;

class Formats : public ImportFixture {
protected:
    RunOutcome Deep(const std::vector<std::string>& files)
    {
        ImportRequest request;
        request.FFiles = files;
        request.FDeepRead = true;
        return deepRun.Run(request);
    }

    std::vector<std::string> DeepGood(const std::string& bytes)
    {
        EXPECT_EQ(Deep({dir.Write("file", bytes)}), RunOutcome::Finished);
        return Items(good);
    }

    ImportRun deepRun{good, bad, &formats::AllFileKinds()};
};

struct KindCase {
    const char* name;
    std::function<std::string()> bytes;
    std::vector<std::string> expected;
};

class KindsOfFile : public Formats, public testing::WithParamInterface<KindCase> {};

const std::vector<Entry> kTwoFiles = {{"a.txt", "one@archive.example\n"}, {"dir/b.txt", "two@archive.example\n"}};

std::string MailWithAttachment(const std::string& attachment)
{
    const std::string line = ToBase64(attachment);
    std::string base64;
    for (std::size_t i = 0; i < line.size(); i += 76) base64 += line.substr(i, 76) + (i + 76 <= line.size() ? "\n" : "");
    return "From: sender@mail.example\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nsee attached\n"
           "--b\nContent-Disposition: attachment; filename=\"report.docx\"\nContent-Transfer-Encoding: base64\n\n" +
           base64 + "\n--b--\n";
}
} // namespace

TEST_P(KindsOfFile, GiveWhatAPersonSeesInOrder)
{
    EXPECT_EQ(DeepGood(GetParam().bytes()), GetParam().expected);
    // A stream read both ways leaves at most the lone '@' of its other reading.
    for (const std::string& item : Items(bad)) EXPECT_EQ(item, "@");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KindsOfFile,
    testing::Values(
        KindCase{"Zip", [] { return ArchiveFixture::Make(kTwoFiles); }, {"one@archive.example", "two@archive.example"}},
        KindCase{"TarGzip", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "gzip"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarBzip2", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "bzip2"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarXz", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "xz"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarZstd", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "zstd"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"SevenZip", [] { return ArchiveFixture::Make(kTwoFiles, "7zip"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"SevenZipInsideTar", [] { return ArchiveFixture::Make({{"in.7z", ArchiveFixture::Make(kTwoFiles, "7zip")}}, "tar"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"Cpio", [] { return ArchiveFixture::Make(kTwoFiles, "cpio"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"CpioNewc", [] { return ArchiveFixture::Make(kTwoFiles, "newc"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"Xar", [] { return ArchiveFixture::Make(kTwoFiles, "xar"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarLz4", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "lz4"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarCompress", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "compress"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarLzip", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "lzip"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"TarLzma", [] { return ArchiveFixture::Make(kTwoFiles, "tar", "lzma"); },
                 {"one@archive.example", "two@archive.example"}},
        KindCase{"GzipOfText", [] { return ArchiveFixture::Make({{"data", "gz@single.example\n"}}, "raw", "gzip"); },
                 {"gz@single.example"}},
        KindCase{"DocxWithAnAddressSplitAcrossRuns", [] { return ArchiveFixture::Docx("write to ann@exam", "ple.org", "link@example.org"); },
                 {"ann@example.org", "link@example.org"}},
        KindCase{"OpenDocumentText",
                 [] {
                     return ArchiveFixture::Make(
                         {{"mimetype", "application/vnd.oasis.opendocument.text"},
                          {"content.xml", "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" "
                                          "xmlns:text=\"t\" xmlns:xlink=\"x\"><text:p>mail ann@<text:span>exam</text:span>"
                                          "ple.org</text:p><text:p><text:a xlink:href=\"mailto:odt@example.org\">"
                                          "write</text:a></text:p></office:document-content>"}});
                 },
                 {"ann@example.org", "odt@example.org"}},
        KindCase{"SpreadsheetCellsStaySeparate",
                 [] {
                     return ArchiveFixture::Make(
                         {{"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>cell@one.example</t></si>"
                                                   "<si><t>cell@two.example</t></si></sst>"}});
                 },
                 {"cell@one.example", "cell@two.example"}},
        KindCase{"DocxInsideZipInsideTarGzip",
                 [] {
                     const std::string docx = ArchiveFixture::Docx("deep@exam", "ple.org", "deeplink@example.org");
                     const std::string zip = ArchiveFixture::Make({{"report.docx", docx}});
                     return ArchiveFixture::Make({{"first.txt", "first@example.org"}, {"inner.zip", zip}}, "tar", "gzip");
                 },
                 {"first@example.org", "deep@example.org", "deeplink@example.org"}},
        KindCase{"Pdf", [] { return ReadFile(kTestData + "/contacts.pdf"); },
                 {"ann@pdf.example", "bob@pdf.example", "link@pdf.example"}},
        KindCase{"PdfInsideZip", [] { return ArchiveFixture::Make({{"c.pdf", ReadFile(kTestData + "/contacts.pdf")}}); },
                 {"ann@pdf.example", "bob@pdf.example", "link@pdf.example"}},
        KindCase{"LegacyOfficeStreamsAsEightBitAndAsUtf16",
                 [] {
                     using namespace std::string_literals;
                     return MakeOleFile({{"WordDocument", "x ole@eight.example x"s},
                                         {"1Table", "w\0i\0d\0e\0@\0o\0l\0e\0.\0o\0r\0g\0"s}});
                 },
                 {"wide@ole.org", "ole@eight.example"}}, // streams in the order the file lists them
        KindCase{"MailWithADocxAttachment",
                 [] { return MailWithAttachment(ArchiveFixture::Docx("att@exam", "ple.org", "attlink@example.org")); },
                 {"sender@mail.example", "att@example.org", "attlink@example.org"}}),
    ByName());

// Formats libarchive reads but cannot write, by their first bytes; and texts
// that must not be taken for an archive.
TEST(ArchiveSniffing, KnowsWhatLibarchiveReads)
{
    using namespace std::string_literals;
    const std::pair<std::string, bool> heads[] = {
        {"Rar!\x1A\x07\x00rest"s, true},         {"Rar!\x1A\x07\x01\x00rest"s, true}, {"MSCF\0\0\0\0rest"s, true},
        {"\x1A\x00-lh5-rest"s, true},             {"\x89LZO\0\r\n\x1A\nrest"s, true},  {"hello bob@example.org"s, false},
        {"PK is a zip's signature"s, false},       {"Rar! is not enough"s, false},      {"] closing bracket"s, false},
        {"070 707 phone numbers"s, false},
    };
    for (const auto& [head, archive] : heads) EXPECT_EQ(formats::ArchiveBid(head) != Bid::None, archive) << head;
}

TEST_F(Formats, DeepReadOffReadsArchivesAsBytes)
{
    ImportRequest request;
    request.FFiles = {dir.Write("a.tar.gz", ArchiveFixture::Make(kTwoFiles, "tar", "gzip"))};
    deepRun.Run(request);
    EXPECT_EQ(good.Count(), 0u);
}

TEST_F(Formats, LinksAndDevicesInAnArchiveAreNeverFollowed)
{
    const std::string secret = dir.Write("secret.txt", "secret@outside.example");
    const std::string tar = ArchiveFixture::Make({{"link", "", AE_IFLNK, secret},
                                                  {"device", "", AE_IFCHR},
                                                  {"folder", "", AE_IFDIR},
                                                  {"plain.txt", "plain@inside.example"}},
                                                 "tar");
    EXPECT_EQ(DeepGood(tar), std::vector<std::string>{"plain@inside.example"});
}

TEST_F(Formats, EncryptedEntriesArePassedOverAndCounted)
{
    const std::string zip =
        ArchiveFixture::Make({{"secret.txt", "hidden@crypt.example"}}, "zip", "", "zip:encryption=zipcrypt", "pass");
    const std::string plain = dir.Write("plain.txt", "open@crypt.example");
    EXPECT_EQ(Deep({dir.Write("secret.zip", zip), plain}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"open@crypt.example"});
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Encrypted), 1);
}

// A 7z whose list of entries is encrypted too tells nothing but that.
TEST_F(Formats, ArchiveWithEncryptedHeadersIsCountedEncrypted)
{
    EXPECT_EQ(Deep({kTestData + "/encrypted-headers.7z"}), RunOutcome::Finished);
    EXPECT_TRUE(Items(good).empty());
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Encrypted), 1);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

// A small zip on disk is read by the reading thread itself, a large one by a
// thread of its own, a zip inside another file from a copy: all alike.
TEST_F(Formats, ZipsReadAlikeWhereverAndHoweverLargeTheyAre)
{
    std::string noise(3 << 20, '\0');
    std::minstd_rand random(7);
    for (char& c : noise) c = static_cast<char>('a' + random() % 26); // compresses too little to stay small
    const std::vector<Entry> small = {{"a.txt", "one@zip.example"}, {"b.txt", "two@zip.example"}};
    const std::vector<Entry> large = {{"a.txt", "one@zip.example"}, {"noise.txt", noise}, {"b.txt", "two@zip.example"}};
    const std::vector<std::string> expected = {"one@zip.example", "two@zip.example"};
    const std::string largeZip = ArchiveFixture::Make(large);
    ASSERT_GT(largeZip.size(), 1u << 20); // more than the reading thread reads out of order itself
    for (const auto& [what, bytes] : {std::pair{"small", ArchiveFixture::Make(small)}, std::pair{"large", largeZip},
                                      std::pair{"inside", ArchiveFixture::Make({{"in.zip", largeZip}}, "tar", "gzip")}}) {
        AddressList found;
        AddressList rejected;
        ImportRun run(found, rejected, &formats::AllFileKinds());
        ImportRequest request;
        request.FFiles = {dir.Write(std::string(what) + ".bin", bytes)};
        request.FDeepRead = true;
        EXPECT_EQ(run.Run(request), RunOutcome::Finished);
        EXPECT_EQ(Items(found), expected) << what;
    }
}

TEST_F(Formats, DamagedArchiveKeepsWhatCameBeforeTheDamage)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back({"f" + std::to_string(i), "u" + std::to_string(i) + "@cut.example " + std::string(2000, 'x')});
    std::string archive = ArchiveFixture::Make(entries, "tar", "gzip");
    archive.resize(archive.size() / 2);
    const std::string next = dir.Write("next.txt", "next@file.example");
    EXPECT_EQ(Deep({dir.Write("cut.tar.gz", archive), next}), RunOutcome::Finished);
    const std::vector<std::string> found = Items(good);
    ASSERT_GT(found.size(), 10u);
    for (std::size_t i = 0; i + 1 < found.size(); ++i) EXPECT_EQ(found[i], "u" + std::to_string(i) + "@cut.example");
    EXPECT_EQ(found.back(), "next@file.example");
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 1);
}

namespace {
// A tar whose first entry says it holds nothing while a block of text
// follows it: libarchive passes over that block as no header.
std::string TarWithALyingSize()
{
    std::string tar = ArchiveFixture::Make({{"a.txt", std::string(512, 'x')}, {"b.txt", "after@tar.example\n"}}, "tar");
    tar.replace(124, 11, "00000000000");
    tar.replace(148, 8, "        ");
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[i]);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    tar.replace(148, 7, std::string(checksum, 6) + '\0');
    tar.replace(512, 18, "hidden@tar.example");
    return tar;
}
} // namespace

// A PDF that only its password opens is told encrypted, not damaged, and
// still gives what a plain reading of its bytes finds (a comment).
TEST_F(Formats, APdfThatNeedsItsPasswordIsToldEncrypted)
{
    const std::string pdf = ReadFile(kTestData + "/encrypted.pdf");
    const std::string inside = dir.Write("inside.tar", ArchiveFixture::Make({{"locked.pdf", pdf}}, "tar"));
    EXPECT_EQ(Deep({kTestData + "/encrypted.pdf", inside}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"comment@pdf.example"});
    EXPECT_EQ(good.TimesMet(0), 2u) << "on disk and inside the tar";
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Encrypted, LossOf::Itself), 1);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Encrypted, LossOf::FileInside), 1);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

TEST_F(Formats, ATarThatLiesAboutASizeIsToldDamaged)
{
    EXPECT_EQ(Deep({dir.Write("lying.tar", TarWithALyingSize())}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"after@tar.example"});
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged, LossOf::Itself), 1);
}

TEST_F(Formats, CompressionBombStopsEarly)
{
    std::string text = "first@bomb.example ";
    text.resize(300u << 20, 'x'); // 300 MiB that compress to a few hundred KiB
    const std::string bomb = ArchiveFixture::Make({{"data", text}}, "raw", "gzip");
    text = {};
    ASSERT_LT(bomb.size(), 1u << 20);
    const std::string next = dir.Write("next.txt", "after@bomb.example");
    EXPECT_EQ(Deep({dir.Write("bomb.gz", bomb), next}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), (std::vector<std::string>{"first@bomb.example", "after@bomb.example"}));
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::TooLarge), 1);
}

TEST_F(Formats, ArchivesNestedTooDeepArePassedOver)
{
    std::string nested = ArchiveFixture::Make({{"bottom.txt", "bottom@deep.example"}});
    for (int level = 0; level < 10; ++level) {
        nested = ArchiveFixture::Make({{"level" + std::to_string(level) + ".txt", "l" + std::to_string(level) + "@deep.example"},
                                       {"inner.zip", nested}});
    }
    const std::vector<std::string> found = DeepGood(nested);
    EXPECT_EQ(found.front(), "l9@deep.example");
    EXPECT_EQ(found.size(), 5u); // the archive on disk and four levels inside it
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::TooDeep), 1);
}

TEST_F(Formats, ZipOfAHundredThousandEntries)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 100'000; ++i) entries.push_back({"e" + std::to_string(i), "e" + std::to_string(i) + "@many.example"});
    const std::vector<std::string> found = DeepGood(ArchiveFixture::Make(entries));
    ASSERT_EQ(found.size(), 100'000u);
    EXPECT_EQ(found[0], "e0@many.example");
    EXPECT_EQ(found[99'999], "e99999@many.example");
}

TEST_F(Formats, CancelEndsALongArchivePromptly)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int line = 0; line < 2000; ++line) text += "u" + std::to_string(i * 2000 + line) + "@long.example\n";
        entries.push_back({"part" + std::to_string(i), text});
    }
    const std::string path = dir.Write("long.tar.gz", ArchiveFixture::Make(entries, "tar", "gzip"));
    ImportRequest request;
    request.FFiles = {path};
    request.FDeepRead = true;
    auto running = std::async(std::launch::async, [&] { return deepRun.Run(request); });
    while (deepRun.GoodCount() == 0) std::this_thread::sleep_for(1ms);
    deepRun.Cancel();
    ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(running.get(), RunOutcome::Stopped);
    const std::vector<std::string> found = Items(good);
    EXPECT_LT(found.size(), 800'000u);
    for (std::size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i], "u" + std::to_string(i) + "@long.example");
}

TEST_F(Formats, PdfWithoutATextLayerYieldsNothing)
{
    EXPECT_EQ(Deep({kTestData + "/blank.pdf"}), RunOutcome::Finished);
    EXPECT_EQ(good.Count() + bad.Count(), 0u);
    EXPECT_EQ(deepRun.FileCount(), 1);
}

// A file's bytes give the same addresses wherever the file lies: the line
// rules of a text file (CR LF, a lone CR, 0x1A) hold for it on disk, inside
// archives and attached to mail alike; a decoded kind decodes alike too.
struct SameBytesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> good;
    bool plainKind; // no decoder takes it: deep read off gives the same
    // libarchive takes a gzip of bytes that start like an archive for a
    // compressed archive of that kind, which then fails as damaged.
    bool notGzipped = false;
    std::string entry = "f"; // its name in an archive
};

class SameBytesWherever : public testing::TestWithParam<SameBytesCase> {};

TEST_P(SameBytesWherever, GiveTheSameAddresses)
{
    const SameBytesCase& c = GetParam();
    const std::pair<const char*, std::string> places[] = {
        {"on disk", c.bytes},
        {"in a zip", ArchiveFixture::Make({{c.entry, c.bytes}})},
        {"in a tar.gz", ArchiveFixture::Make({{c.entry, c.bytes}}, "tar", "gzip")},
        {"gzipped", ArchiveFixture::Make({{"data", c.bytes}}, "raw", "gzip")},
        {"attached to mail", MailWithAttachment(c.bytes)},
    };
    TempDir dir;
    for (const auto& [place, bytes] : places) {
        if (c.notGzipped && std::string(place) == "gzipped") continue;
        for (const bool deep : {true, false}) {
            if (!deep && (!c.plainKind || std::string(place) != "on disk")) continue;
            AddressList good;
            AddressList bad;
            ImportRun run(good, bad, &formats::AllFileKinds());
            ImportRequest request;
            request.FFiles = {dir.Write("file", bytes)};
            request.FDeepRead = deep;
            run.Run(request);
            std::vector<std::string> found = Items(good);
            std::erase(found, "sender@mail.example"); // the mail's own
            EXPECT_EQ(found, c.good) << place << (deep ? "" : ", deep read off");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SameBytesWherever,
    testing::Values(SameBytesCase{"LoneCr", "ann@exa\rmple.org\n", {"ann@example.org"}, true},
                    SameBytesCase{"SubstituteMidLine", "gina@example.org \x1A hidden@example.org\nhank@example.org\n",
                                  {"gina@example.org", "hank@example.org"}, true},
                    SameBytesCase{"SubstituteStartsALine", "a@b.cd\n\x1A" "c@d.ef\n", {"a@b.cd"}, true},
                    SameBytesCase{"CrLf", "one@crlf.example\r\ntwo@crlf.example\r\n",
                                  {"one@crlf.example", "two@crlf.example"}, true},
                    SameBytesCase{"MentionsThePdfHeader", "The header %PDF-1.4; ask bob@exa\rmple.org\n",
                                  {"bob@example.org"}, true},
                    SameBytesCase{"StartsLikeAZip", "PK\x03\x04 opens a zip; ask ann@exa\rmple.org\n",
                                  {"ann@example.org"}, true, true},
                    SameBytesCase{"StartsLikeABzip2", "BZh is bzip2's mark, says bob@example.org\n",
                                  {"bob@example.org"}, true, true},
                    SameBytesCase{"Utf16", "\xFF\xFE" + Utf16Le("edi@example.org\r\n"), {"edi@example.org"}, false},
                    // Outside an office document, XML is the text it is.
                    SameBytesCase{"XmlOutsideAnOfficeDocument",
                                  "<?xml version=\"1.0\"?>\n<people><person mail=\"bob@people.example\">"
                                  "ann@people.example</person><broken></people>\n",
                                  {"bob@people.example", "ann@people.example"}, true, false, "people.xml"}),
    [](const testing::TestParamInfo<SameBytesCase>& info) { return std::string(info.param.name); });

// A text that merely mentions the PDF header is no PDF: what no PDF reader
// can read is read as plain text, and nothing a plain reading finds is lost;
// read whole, it is not counted as damaged.
TEST_F(Formats, TextMentioningThePdfHeaderIsStillRead)
{
    const std::string notes = dir.Write("notes.txt", "The header %PDF-1.4 opens a PDF; ask bob@example.org\n");
    EXPECT_EQ(Deep({notes, dir.Write("in.zip", ArchiveFixture::Make({{"notes.txt", ReadFile(notes)}}))}),
              RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"bob@example.org"});
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

// libgsf walks an OLE2 directory by recursion: one of tens of thousands of
// nested storages, or of siblings in a chain, or with a loop, would end the
// program, and a sibling of the root would be lost with its memory. Such a
// file is passed over as damaged, and the import goes on.
TEST_F(Formats, OleDirectoriesLibgsfCannotWalkArePassedOver)
{
    const std::vector<std::string> files = {
        dir.Write("nested.doc", HandMadeOleFile(40'000, true)),
        dir.Write("siblings.doc", HandMadeOleFile(40'000, false)),
        dir.Write("loop.doc", HandMadeOleFile(3, true, true)),
        dir.Write("second-root.doc", OleFileWhoseRootHasASibling()),
        dir.Write("after.txt", "after@ole.example"),
    };
    EXPECT_EQ(Deep(files), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"after@ole.example"});
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 4);
}

// libarchive's xar reader calls xmlCleanupParser() once it has read the
// table of contents: libxml2 would be torn down under any other reader's
// thread parsing a document at that moment. It is left as it was.
// What libxml2 holds is seen through its table of input handlers, which
// the cleanup empties.
TEST_F(Formats, ReadingAXarLeavesLibxml2AsItWas)
{
    const auto none = [](const char*) { return 0; };
    const auto register_ = [&] {
        return xmlRegisterInputCallbacks(
            none, [](const char*) -> void* { return nullptr; }, [](void*, char*, int) { return 0; },
            [](void*) { return 0; });
    };
    const std::string xar = ArchiveFixture::Make(kTwoFiles, "xar");
    xmlInitParser(); // as the first document read sets it up
    const int before = register_();
    EXPECT_EQ(Deep({dir.Write("two.xar", xar)}), RunOutcome::Finished);
    EXPECT_EQ(good.Count(), 2u);
    EXPECT_EQ(register_(), before + 1) << "libxml2's handlers were dropped";
    xmlPopInputCallbacks();
    xmlPopInputCallbacks();
}

// Real files are far from the limit: many streams in one storage are read.
TEST_F(Formats, OleFileOfAThousandStreamsIsRead)
{
    std::vector<std::pair<std::string, std::string>> streams;
    for (int i = 0; i < 1000; ++i) streams.emplace_back("s" + std::to_string(i), "u" + std::to_string(i) + "@ole.example");
    EXPECT_EQ(Deep({dir.Write("many.doc", MakeOleFile(streams))}), RunOutcome::Finished);
    EXPECT_EQ(good.Count(), 1000u);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

TEST(XmlText, CommentsAreRead)
{
    RecordingSink sink;
    auto reader = formats::MakeXmlTextDecoder("content.xml", sink);
    EXPECT_EQ(reader->Push("<doc><p>text</p><!-- ask ann@example.org --><p>more</p></doc>"), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].second.find("\n ask ann@example.org \n"), std::string::npos) << sink.texts[0].second;
}

namespace {
// Reads a PDF with stand-ins for the helpers.
void ReadPdfInto(RecordingSink& sink, const std::string& helper, std::chrono::milliseconds budget)
{
    auto reader = formats::MakePdfDecoder("x.pdf", sink, {helper, helper, helper, budget});
    EXPECT_EQ(reader->Push(ReadFile(kTestData + "/contacts.pdf")), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
}

RecordingSink ReadPdfWith(const std::string& helper, std::chrono::milliseconds budget, RecordingSink sink = {})
{
    ReadPdfInto(sink, helper, budget);
    return sink;
}

// Honours Cancel on the reader's third wait.
class CancellingSink final : public RecordingSink {
public:
    Flow Idle() override { return ++waits >= 3 ? Flow::EndRun : Flow::Continue; }
    int waits = 0;
};
} // namespace

TEST(PdfHelpers, OneThatHangsIsEndedAfterItsBudget)
{
    const auto start = std::chrono::steady_clock::now();
    const RecordingSink sink = ReadPdfWith(kTestData + "/hanging-helper.sh", 400ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(sink.skipped, std::vector<SkipReason>{SkipReason::TooSlow});
}

// A helper's time is its CPU time: one kept busy is ended once it has used
// its budget; one that takes longer than that by the clock, as on a busy
// machine, but uses little of its own is read whole.
TEST(PdfHelpers, TheirTimeIsTheirOwnCpuTime)
{
    const auto start = std::chrono::steady_clock::now();
    const RecordingSink busy = ReadPdfWith(kTestData + "/spinning-helper.sh", 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(busy.skipped, std::vector<SkipReason>{SkipReason::TooSlow});

    const RecordingSink patient = ReadPdfWith(kTestData + "/waiting-helper.sh", 300ms);
    ASSERT_FALSE(patient.texts.empty());
    EXPECT_EQ(patient.texts[0].second, "patient@helper.example\n");
    EXPECT_TRUE(patient.skipped.empty());
}

// The end of its output is not the end of a helper: one that lingers after
// it is ended at the file's deadline too, and what it gave is kept.
TEST(PdfHelpers, OneThatLingersAfterItsOutputIsEndedAtTheDeadline)
{
    const RecordingSink sink = ReadPdfWith(kTestData + "/lingering-helper.sh", 400ms);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts[0].second, "early@linger.example\n");
    EXPECT_EQ(sink.skipped, std::vector<SkipReason>{SkipReason::TooSlow});
}

namespace {
// Holds the reading once, for longer than the helpers' whole budget, as a
// long Pause does.
class PausingSink final : public RecordingSink {
public:
    Flow Idle() override
    {
        if (!paused) std::this_thread::sleep_for(1500ms);
        paused = true;
        return Flow::Continue;
    }
    bool paused = false;
};
} // namespace

TEST(PdfHelpers, TimeSpentPausedIsNotTheirs)
{
    PausingSink sink;
    auto reader = formats::MakePdfDecoder("x.pdf", sink, {kTestData + "/slow-helper.sh", "", "", 1s});
    EXPECT_EQ(reader->Push(ReadFile(kTestData + "/contacts.pdf")), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
    EXPECT_TRUE(sink.paused);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts[0].second, "slow@helper.example\n");
    EXPECT_TRUE(sink.skipped.empty());
}

// A helper dies with the program, however the program ends (here: SIGKILL
// while the helper runs).
TEST(PdfHelpers, DieWithTheProgram)
{
    TempDir dir;
    const std::string pidFile = dir.Path() + "/helper.pid";
    ::setenv("VORLIX_TEST_PID_FILE", pidFile.c_str(), 1);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        RecordingSink sink;
        auto reader = formats::MakePdfDecoder("x.pdf", sink, {kTestData + "/orphan-helper.sh", "", "", 60s});
        static_cast<void>(reader->Push(ReadFile(kTestData + "/contacts.pdf")));
        static_cast<void>(reader->Finish());
        ::_exit(0);
    }
    std::string pid;
    for (int i = 0; i < 500 && pid.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        pid = ReadFile(pidFile);
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ::unsetenv("VORLIX_TEST_PID_FILE");
    ASSERT_FALSE(pid.empty()) << "the helper never started";
    const std::string stat = "/proc/" + std::to_string(std::stoi(pid)) + "/stat";
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        const std::string state = ReadFile(stat);
        // Gone, or a zombie waiting for whoever adopted it.
        gone = state.empty() || state.find(") Z ") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

namespace {
// While it lives, the process may open `leftFree` descriptors more, and no
// further one: it fails with EMFILE, as under a low `ulimit -n`.
class DescriptorsUsedUp {
public:
    explicit DescriptorsUsedUp(int leftFree)
    {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        int highest = STDERR_FILENO;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        // The holes below the highest are filled, so that exactly `leftFree` lie above it.
        for (int fd = ::dup(STDIN_FILENO); fd >= 0 && fd < highest; fd = ::dup(STDIN_FILENO)) FHoles.push_back(fd);
        for (int fd = highest + 1; fd < highest + 1 + leftFree; ++fd) ::close(fd);
        rlimit limit = FSaved;
        limit.rlim_cur = static_cast<rlim_t>(highest + 1 + leftFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~DescriptorsUsedUp()
    {
        ::setrlimit(RLIMIT_NOFILE, &FSaved);
        for (const int fd : FHoles) ::close(fd);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit FSaved{};
    std::vector<int> FHoles;
};
} // namespace

// A helper that cannot be started (too few descriptors left for its pipe
// and its standard streams) is told as such, not as a damaged file: the file
// was never tried. Three are left, for a sanitizer's own checks.
TEST(PdfHelpers, OneThatCannotStartIsToldSo)
{
    TempDir dir;
    // A helper of its own name, so that no session of an earlier test serves it.
    const std::string helper = dir.Write("never-started.sh", ReadFile(kTestData + "/crashing-helper.sh"));
    ::chmod(helper.c_str(), 0755);
    for (const bool ownReader : {true, false}) {
        SCOPED_TRACE(ownReader);
        RecordingSink sink;
        auto reader = formats::MakePdfDecoder("x.pdf", sink, {ownReader ? helper : "", helper, helper, 5s});
        ASSERT_EQ(reader->Push(ReadFile(kTestData + "/contacts.pdf")), Flow::Continue);
        {
            DescriptorsUsedUp used(3);
            EXPECT_EQ(reader->Finish(), Flow::Continue);
        }
        EXPECT_EQ(sink.skipped, std::vector<SkipReason>{SkipReason::NoHelper});
    }
}

TEST(PdfHelpers, OneThatCrashesCostsThatFileOnly)
{
    const RecordingSink sink = ReadPdfWith(kTestData + "/crashing-helper.sh", 5s);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts[0].second, "partial@crash.example\n");
    EXPECT_EQ(sink.skipped, std::vector<SkipReason>{SkipReason::Damaged});
}

// A helper starts like a program started afresh, whatever the reading thread
// blocks or ignores, and in a process group of its own.
TEST(PdfHelpers, StartWithNoSignalBlockedOrIgnoredInAGroupOfTheirOwn)
{
    sigset_t blocked;
    sigset_t before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const RecordingSink sink = ReadPdfWith(kTestData + "/signals-helper.sh", 5s);
    std::signal(SIGPIPE, oldPipe);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_FALSE(sink.texts.empty());
    const std::string& told = sink.texts[0].second;
    unsigned long long blockedMask = 0;
    unsigned long long ignoredMask = 0;
    char leader[8] = {};
    unsigned long long memoryKiB = 0;
    ASSERT_EQ(std::sscanf(told.c_str(), "blocked %llx ignored %llx leader %7s memory %llu", &blockedMask, &ignoredMask,
                          leader, &memoryKiB),
              4)
        << told;
    EXPECT_EQ(memoryKiB, 2u << 20) << "2 GiB of address space";
    EXPECT_EQ(blockedMask, 0u) << told;
    // Signals 1 to 31; the C library keeps two above them for itself.
    EXPECT_EQ(ignoredMask & 0x7FFFFFFFu, 0u) << told;
    EXPECT_STREQ(leader, "yes");
}

// The time of the file on disk is for all the PDFs inside it together: once
// one slow PDF has used it up, the next ones start no helper and are told
// too slow at once.
TEST(PdfHelpers, ShareTheTimeOfTheFileOnDisk)
{
    class FileTime final : public RecordingSink {
    public:
        std::chrono::milliseconds HelperTimeLeft() const override { return left; }
        void HelperTimeUsed(std::chrono::milliseconds used) override { left -= std::min(used, left); }
        std::chrono::milliseconds left{300};
    };
    FileTime sink;
    for (int entry = 0; entry < 3; ++entry) ReadPdfInto(sink, kTestData + "/hanging-helper.sh", 5s);
    EXPECT_EQ(sink.skipped, (std::vector<SkipReason>(3, SkipReason::TooSlow)));
    EXPECT_EQ(sink.texts.size(), 1u) << "only the first started its helper";
    EXPECT_EQ(sink.left, std::chrono::milliseconds::zero());
}

// A helper holds the PDF and its standard streams only: a descriptor some
// other part of the program left without close-on-exec is not handed on.
TEST(PdfHelpers, InheritNoOtherDescriptor)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], 251), 251);
    const RecordingSink sink = ReadPdfWith(kTestData + "/descriptors-helper.sh", 5s);
    ::close(251);
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts[0].second, "fd 251 held: no\n");
}

// A PATH with an empty element (the working folder) never runs a program
// found there: the folder being harvested may hold one called pdftotext.
TEST(PdfHelpers, AreNeverTakenFromTheWorkingFolder)
{
    TempDir dir;
    const std::string planted = dir.Write("pdftotext", "#!/bin/sh\necho planted@helper.example\n");
    ::chmod(planted.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    char oldFolder[4096];
    ASSERT_NE(::getcwd(oldFolder, sizeof oldFolder), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    ::setenv("PATH", ":/nonexistent", 1);
    RecordingSink sink;
    formats::PdfHelpers poppler;
    poppler.reader.clear();
    auto reader = formats::MakePdfDecoder("x.pdf", sink, poppler);
    EXPECT_EQ(reader->Push(ReadFile(kTestData + "/contacts.pdf")), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
    reader.reset();
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(::chdir(oldFolder), 0);
    for (const auto& [name, text] : sink.texts) EXPECT_EQ(text.find("planted@helper.example"), std::string::npos);
}

// Our own helper stays running across files, and its answers may come in
// pieces cut anywhere.
TEST(PdfHelpers, OneServesFileAfterFileWhateverPiecesItsAnswersComeIn)
{
    const RecordingSink first = ReadPdfWith(kTestData + "/piecemeal-helper.sh", 5s);
    const RecordingSink second = ReadPdfWith(kTestData + "/piecemeal-helper.sh", 5s);
    ASSERT_EQ(first.texts.size(), 1u);
    ASSERT_EQ(second.texts.size(), 1u);
    EXPECT_TRUE(first.texts[0].second.starts_with("one@piece.example pid ")) << first.texts[0].second;
    EXPECT_TRUE(second.texts[0].second.starts_with("two@piece.example pid ")) << second.texts[0].second;
    const auto process = [](const std::string& text) { return text.substr(text.find("pid ")); };
    EXPECT_EQ(process(first.texts[0].second), process(second.texts[0].second)) << "one process for both files";
    EXPECT_TRUE(first.skipped.empty());
    EXPECT_TRUE(second.skipped.empty());
}

// A helper that crashed costs its file only: the next file starts a new one.
TEST(PdfHelpers, OneThatCrashedIsStartedAfreshForTheNextFile)
{
    TempDir dir;
    ::setenv("VORLIX_TEST_MARK", (dir.Path() + "/started").c_str(), 1);
    const RecordingSink crashed = ReadPdfWith(kTestData + "/once-crashing-helper.sh", 5s);
    const RecordingSink next = ReadPdfWith(kTestData + "/once-crashing-helper.sh", 5s);
    ::unsetenv("VORLIX_TEST_MARK");
    EXPECT_EQ(crashed.skipped, std::vector<SkipReason>{SkipReason::Damaged});
    ASSERT_FALSE(next.texts.empty());
    EXPECT_EQ(next.texts[0].second, "after@restart.example\n");
    EXPECT_TRUE(next.skipped.empty());
}

// Without our own helper, poppler-utils read the file: hyphens at a line's
// end kept, table cells apart, link targets after the text.
TEST(PdfHelpers, PopplerUtilsStandInWhenOurOwnIsMissing)
{
    RecordingSink sink;
    formats::PdfHelpers poppler;
    poppler.reader.clear();
    auto reader = formats::MakePdfDecoder("x.pdf", sink, poppler);
    EXPECT_EQ(reader->Push(ReadFile(kTestData + "/places.pdf")), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
    std::string all;
    for (const auto& [name, text] : sink.texts) all += text + "\n";
    EXPECT_NE(all.find("sokolov-\n"), std::string::npos) << all;
    EXPECT_NE(all.find(" LENA.Schwarz@table.example"), std::string::npos) << all;
    EXPECT_NE(all.find("mailto:link@pdf.example"), std::string::npos) << all;
    EXPECT_TRUE(sink.skipped.empty());
}

TEST(PdfHelpers, CancelEndsAHangingHelperAtOnce)
{
    CancellingSink sink;
    const auto start = std::chrono::steady_clock::now();
    auto reader = formats::MakePdfDecoder("x.pdf", sink, {kTestData + "/hanging-helper.sh", "", "", 60s});
    EXPECT_EQ(reader->Push(ReadFile(kTestData + "/contacts.pdf")), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::EndRun);
    reader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(Formats, GzipNestedAThousandDeep)
{
    std::string nested = "bottom@gzip.example";
    for (int level = 0; level < 1000; ++level) nested = ArchiveFixture::Make({{"data", nested}}, "raw", "gzip");
    EXPECT_EQ(Deep({dir.Write("deep.gz", nested)}), RunOutcome::Finished);
    // libarchive peels stacked compressions itself up to a limit of its own,
    // then gives up: the file is passed over once, as too deep or as damaged.
    // Where it gives up has differed from run to run under ThreadSanitizer and
    // load, and the layer it gave up on is read plainly then, which may find
    // a chance address in that layer's bytes; the bottom is never reached.
    const std::vector<std::string> found = Items(good);
    EXPECT_EQ(std::count(found.begin(), found.end(), "bottom@gzip.example"), 0);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::TooDeep) + deepRun.SkippedCount(SkipReason::Damaged), 1);
}

TEST_F(Formats, NestedCompressionBombStopsEarly)
{
    // A tar.gz of eight gzips, each 40 MiB of text in well under a MiB.
    std::vector<Entry> layers;
    for (int i = 0; i < 8; ++i) {
        std::string text = "layer" + std::to_string(i) + "@bomb.example ";
        text.resize(40u << 20, 'x');
        layers.emplace_back("layer" + std::to_string(i) + ".gz", ArchiveFixture::Make({{"data", text}}, "raw", "gzip"));
    }
    const std::string bomb = ArchiveFixture::Make(layers, "tar", "gzip");
    layers.clear();
    EXPECT_EQ(Deep({dir.Write("nested.tar.gz", bomb), dir.Write("next.txt", "after@bomb.example")}), RunOutcome::Finished);
    const std::vector<std::string> found = Items(good);
    EXPECT_LT(found.size(), 8u) << "stopped before all eight layers were read";
    EXPECT_EQ(found.back(), "after@bomb.example");
    // Each layer ends at its own budget, and the file at its own.
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::TooLarge, LossOf::Itself), 1);
    EXPECT_GT(deepRun.SkippedCount(SkipReason::TooLarge, LossOf::FileInside), 0);
}

// libarchive takes an empty read for the end of its input: a reader handed an
// empty block (a sniffer's head that filled exactly) must not pass it on.
TEST(ArchiveInput, AnEmptyBlockDoesNotEndIt)
{
    std::string text;
    while (text.size() < (1u << 20)) text += "line of ann@example.org\n";
    const std::string zip = ArchiveFixture::Make({{"a.txt", text}});
    RecordingSink sink;
    auto reader = formats::MakeArchiveDecoder(zip, "a.zip", sink, formats::AllFileKinds(), 0);
    for (std::size_t at = 0; at < zip.size(); at += 1000) {
        ASSERT_EQ(reader->Push(std::string_view(zip).substr(at, 1000)), Flow::Continue);
        ASSERT_EQ(reader->Push({}), Flow::Continue);
    }
    ASSERT_EQ(reader->Finish(), Flow::Continue);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0].second, text);
    EXPECT_TRUE(sink.skipped.empty());
}

// An archive's progress is what libarchive has read of it as its entries
// are read, not the bytes handed over ahead of them: it grows entry by entry
// and never passes the archive's size; an archive inside tells none.
TEST(ArchiveProgress, IsWhatWasReadOfTheArchive)
{
    std::mt19937 random(7);
    std::vector<ArchiveFixture::Entry> entries;
    for (int i = 0; i < 4; ++i) {
        std::string noise(512 * 1024, '\0');
        for (char& c : noise) c = static_cast<char>('a' + random() % 26);
        entries.push_back({"part" + std::to_string(i) + ".txt", noise});
    }
    const std::string zip = ArchiveFixture::Make(entries);
    RecordingSink sink;
    auto reader = formats::MakeArchiveDecoder(zip, "a.zip", sink, formats::AllFileKinds(), 0);
    ASSERT_EQ(reader->Push(zip), Flow::Continue);
    ASSERT_EQ(reader->Finish(), Flow::Continue);
    ASSERT_GE(sink.fileRead.size(), 4u);
    EXPECT_TRUE(std::is_sorted(sink.fileRead.begin(), sink.fileRead.end()));
    EXPECT_LT(sink.fileRead.front(), zip.size() / 2);
    EXPECT_LE(sink.fileRead.back(), zip.size());
    EXPECT_GT(sink.fileRead.back(), zip.size() / 2);

    RecordingSink inner;
    auto nested = formats::MakeArchiveDecoder(zip, "a.zip", inner, formats::AllFileKinds(), 1);
    ASSERT_EQ(nested->Push(zip), Flow::Continue);
    ASSERT_EQ(nested->Finish(), Flow::Continue);
    EXPECT_TRUE(inner.fileRead.empty());
}

// What libgsf says of a damaged file counts the file as damaged; none of it
// reaches the user's terminal.
TEST(OleComplaints, CountTheFileAsDamagedAndStayOffTheTerminal)
{
    std::string file = MakeOleFile({{"WordDocument", "ann@example.org text"}, {"Other", "more text"}});
    file.at(60) = '\xFF'; // the first block of the small-block table now leads nowhere
    RecordingSink sink;
    auto reader = formats::MakeOleDecoder("f.doc", sink);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader->Push(file), Flow::Continue);
    EXPECT_EQ(reader->Finish(), Flow::Continue);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sink.skipped, std::vector<SkipReason>{SkipReason::Damaged});
}

// A 7z, a PDF or a legacy Office file on disk is read again from there, not
// copied aside: with no temporary folder to be had they are read all the
// same, while the same files inside a zip, which must be copied, cannot be.
TEST_F(Formats, FilesOnDiskThatMustBeReadOutOfOrderAreNotCopied)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.7z", ArchiveFixture::Make({{"a.txt", "seven@disk.example\n"}}, "7zip")},
        {"c.pdf", ReadFile(kTestData + "/contacts.pdf")},
        {"d.doc", MakeOleFile({{"WordDocument", "x ole@disk.example x"}})},
    };
    std::vector<std::string> onDisk;
    std::vector<Entry> zipped;
    for (const auto& [name, bytes] : files) {
        onDisk.push_back(dir.Write(name, bytes));
        zipped.emplace_back(name, bytes);
    }
    onDisk.push_back(dir.Write("inside.zip", ArchiveFixture::Make(zipped)));
    onDisk.push_back(dir.Write("after.txt", "after@disk.example\n"));
    {
        const TmpdirSetTo missing("/nonexistent/folder");
        EXPECT_EQ(Deep(onDisk), RunOutcome::Finished);
    }
    EXPECT_EQ(Items(good), (std::vector<std::string>{"seven@disk.example", "ann@pdf.example", "bob@pdf.example",
                                                     "link@pdf.example", "ole@disk.example", "after@disk.example"}));
    // Told as what it is, not as damage.
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::NoTempSpace, LossOf::FileInside), 3) << "the three inside the zip";
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

// An archive's entry is bid on once, on the archive's thread; the reading
// thread opens the kind chosen there.
TEST_F(Formats, EachEntryIsBidOnOnce)
{
    std::atomic<int> bids{0};
    FileKinds kinds = formats::AllFileKinds();
    kinds.Add({[&bids](std::string_view) {
                   ++bids;
                   return Bid::None;
               },
               [](std::string_view, const std::string&, TextSink&, const FileKinds&, int) -> std::unique_ptr<Decoder> {
                   return nullptr;
               }});
    const std::string tar = dir.Write("three.tar", ArchiveFixture::Make({{"a.txt", "a@bid.example\n"},
                                                                        {"b.txt", "b@bid.example\n"},
                                                                        {"c.txt", "c@bid.example\n"}},
                                                                       "tar"));
    AddressList found;
    AddressList rejected;
    ImportRun counted(found, rejected, &kinds);
    ImportRequest request;
    request.FFiles = {tar};
    request.FDeepRead = true;
    EXPECT_EQ(counted.Run(request), RunOutcome::Finished);
    EXPECT_EQ(found.Count(), 3U);
    EXPECT_EQ(bids.load(), 1 + 3) << "the tar itself, then each entry once";
}

// libarchive bids for the formats whose mark lies further in than the first
// few KiB: an ISO image is opened on disk and inside an archive.
TEST_F(Formats, AnIsoImageIsOpened)
{
    const std::string iso = ArchiveFixture::Make({{"README.TXT", "iso@image.example\n"}}, "iso9660");
    ASSERT_EQ(iso.find("CD001"), 32769U) << "the image's mark lies 32 KiB in";
    EXPECT_EQ(Deep({dir.Write("disk.iso", iso), dir.Write("in.tar", ArchiveFixture::Make({{"in.iso", iso}}, "tar"))}),
              RunOutcome::Finished);
    ASSERT_EQ(Items(good), std::vector<std::string>{"iso@image.example"});
    EXPECT_EQ(good.TimesMet(0), 2U);
    EXPECT_EQ(WordedSource(good.SourceOf(0), kRecordWords), dir / "disk.iso" + " › README.TXT");
}

namespace {
// The bytes this process has read through read(2) and its kind so far.
std::uint64_t BytesReadByProcess()
{
    const std::string io = ReadFile("/proc/self/io");
    return std::stoull(io.substr(io.find("rchar: ") + 7));
}
} // namespace

// A zip, a 7z, a PDF or a legacy Office file on disk is read by its library
// from the disk, and not pumped through the reader as well: read once.
TEST_F(Formats, AContainerOnDiskIsReadOnce)
{
    std::string filler(8 << 20, 'x');
    for (std::size_t at = 0; at < filler.size(); at += 64) filler[at] = '\n';
    const std::string zip = dir.Write("big.zip", ArchiveFixture::Make({{"a.txt", filler + " once@zip.example\n"}}, "zip", "",
                                                                     "zip:compression=store"));
    const std::uint64_t before = BytesReadByProcess();
    EXPECT_EQ(Deep({zip}), RunOutcome::Finished);
    const std::uint64_t read = BytesReadByProcess() - before;
    EXPECT_EQ(Items(good), std::vector<std::string>{"once@zip.example"});
    const std::uint64_t size = ReadFile(zip).size();
    EXPECT_LT(read, size + size / 4) << "read " << read << " bytes of a zip of " << size;
    EXPECT_EQ(deepRun.BytesRead(), static_cast<std::int64_t>(size));
}

// A zip on disk is read by its central directory: an entry whose own header
// lies about its sizes is counted as damaged, and the intact entries after
// it are still read.
// Wherever the zip lies (on disk, or inside another file where it is read
// as it comes), its central directory tells where each entry is.
TEST_F(Formats, AZipEntryThatLiesAboutItsSizeCostsThatEntryOnly)
{
    for (const std::size_t field : {std::size_t{18}, std::size_t{22}}) { // compressed, then uncompressed size
        for (const bool inside : {false, true}) {
            AddressList found;
            AddressList foundBad;
            ImportRun run(found, foundBad, &formats::AllFileKinds());
            std::string zip = ArchiveFixture::Make({{"a.txt", std::string(2000, 'a') + " first@zip.example\n"},
                                                    {"b.txt", "second@zip.example\n"},
                                                    {"c.txt", "third@zip.example\n"}});
            ASSERT_TRUE(zip.starts_with("PK\x03\x04"));
            zip.at(field) = 5; // the first entry's header, in the first bytes of the file
            zip.at(field + 1) = zip.at(field + 2) = zip.at(field + 3) = 0;
            if (inside) zip = ArchiveFixture::Make({{"lying.zip", zip}}, "tar", "gzip");
            ImportRequest request;
            request.FFiles = {dir.Write("lying" + std::to_string(field) + (inside ? ".tgz" : ".zip"), zip)};
            request.FDeepRead = true;
            ASSERT_EQ(run.Run(request), RunOutcome::Finished);
            EXPECT_EQ(Items(found), (std::vector<std::string>{"second@zip.example", "third@zip.example"}))
                << field << inside;
            EXPECT_EQ(run.SkippedCount(SkipReason::Damaged), 1) << field << inside;
        }
    }
}

namespace {
// Inside containers an address's source is the file's path and its place in
// it; a file's bytes give the same counts wherever the file lies.
TEST_F(Formats, SourcesInsideContainersAreOuterThenInner)
{
    const std::string zip = ArchiveFixture::Make({{"notes/a.txt", "ann@in.example bob@in.example\n"},
                                                  {"inner.tar", ArchiveFixture::Make({{"b.txt", "cid@in.example ann@in.example\n"}}, "tar")}});
    const std::string mail = MailWithAttachment(zip);
    const std::string zipPath = dir.Write("box.zip", zip);
    const std::string mailPath = dir.Write("letter.eml", mail);
    ASSERT_EQ(Deep({mailPath, zipPath}), RunOutcome::Finished);
    std::vector<std::tuple<std::string, std::uint64_t, std::string>> found;
    for (std::size_t i = 0; i < good.Count(); ++i) found.emplace_back(good.At(i), good.TimesMet(i), good.SourceOf(i));
    const std::string attached = mailPath + " › report.docx";
    EXPECT_EQ(found, (std::vector<std::tuple<std::string, std::uint64_t, std::string>>{
                         {"sender@mail.example", 1, mailPath},
                         {"ann@in.example", 4, attached + " › notes/a.txt"},
                         {"bob@in.example", 2, attached + " › notes/a.txt"},
                         {"cid@in.example", 2, attached + " › inner.tar › b.txt"},
                     }));
}
} // namespace

namespace {
// A loss is told as a file's own (its text read only in part) only for the
// file named or walked on disk; below it, all is a file inside.
struct LossCase {
    const char* name;
    std::function<std::string()> bytes;
    SkipReason reason;
    LossOf of; // counted once; nothing else is
};

std::string CutTarGzip()
{
    std::vector<Entry> entries;
    for (int i = 0; i < 50; ++i) entries.push_back({"f" + std::to_string(i), std::string(4000, 'x') + std::to_string(i)});
    std::string archive = ArchiveFixture::Make(entries, "tar", "gzip");
    archive.resize(archive.size() / 2);
    return archive;
}

std::string CutGzip()
{
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "u" + std::to_string(i) + "@cut.example " + std::to_string(i * 7919) + "\n";
    std::string gzip = ArchiveFixture::Make({{"data", text}}, "raw", "gzip");
    gzip.resize(gzip.size() / 2);
    return gzip;
}

std::string Encrypted7z()
{
    std::ifstream in(kTestData + "/encrypted-headers.7z", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kGzipMagicOnText = std::string("\x1F\x8B", 2) + "not compressed at all, see@magic.example\n";

const LossCase kLosses[] = {
    {"CutCompressedFileOnDisk", CutGzip, SkipReason::Damaged, LossOf::Itself},
    {"CutEntryOfAnArchive", CutTarGzip, SkipReason::Damaged, LossOf::FileInside},
    {"GzipMagicOnATextOnDisk", [] { return kGzipMagicOnText; }, SkipReason::Damaged, LossOf::Itself},
    {"GzipMagicOnATextInsideATar", [] { return ArchiveFixture::Make({{"t.gz", kGzipMagicOnText}}, "tar"); },
     SkipReason::Damaged, LossOf::FileInside},
    {"EncryptedEntry",
     [] { return ArchiveFixture::Make({{"s.txt", "hidden@crypt.example"}}, "zip", "", "zip:encryption=zipcrypt", "pw"); },
     SkipReason::Encrypted, LossOf::FileInside},
    {"ArchiveWithEncryptedHeadersOnDisk", Encrypted7z, SkipReason::Encrypted, LossOf::Itself},
    {"ArchiveWithEncryptedHeadersInsideATar", [] { return ArchiveFixture::Make({{"e.7z", Encrypted7z()}}, "tar"); },
     SkipReason::Encrypted, LossOf::FileInside},
    {"CompressionBombOnDisk",
     [] { return ArchiveFixture::Make({{"data", std::string(100u << 20, 'x')}}, "raw", "gzip"); }, SkipReason::TooLarge,
     LossOf::Itself},
};

class WhoseTextWasLost : public Formats, public testing::WithParamInterface<LossCase> {};
} // namespace

TEST_P(WhoseTextWasLost, IsToldApart)
{
    ASSERT_EQ(Deep({dir.Write("file", GetParam().bytes())}), RunOutcome::Finished);
    for (std::size_t r = 0; r < kSkipReasons; ++r) {
        for (const LossOf of : {LossOf::Itself, LossOf::FileInside}) {
            const auto reason = static_cast<SkipReason>(r);
            const bool expected = reason == GetParam().reason && of == GetParam().of;
            EXPECT_EQ(deepRun.SkippedCount(reason, of), expected ? 1 : 0)
                << "reason " << r << (of == LossOf::Itself ? ", of the file itself" : ", of a file inside");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WhoseTextWasLost, testing::ValuesIn(kLosses), ByName());

// An office document's parts are read by their heads, not their names: an
// XML part is XML whatever it is called, and a part called ".xml" that
// holds no XML is the text it is, read whole and not damaged.
TEST_F(Formats, OfficePartsAreChosenByTheirHeads)
{
    const std::string types = "<?xml version=\"1.0\"?><Types/>";
    const std::string splitRuns = "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:p><w:r><w:t>ann</w:t></w:r>"
                                  "<w:r><w:t>@office.example</w:t></w:r></w:p></w:document>";
    const std::string docx = ArchiveFixture::Make({{"[Content_Types].xml", types},
                                                   {"word/part", splitRuns},
                                                   {"word/notes.xml", "not xml < at all, says bob@office.example\n"}});
    EXPECT_EQ(DeepGood(docx), (std::vector<std::string>{"ann@office.example", "bob@office.example"}));
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged), 0);
}

// Damage met before a bomb ends the file is still told: the budget ends the
// reading, not the count of what was lost on the way. The bytes that follow
// the bomb keep the file being pumped when its budget runs out.
TEST_F(Formats, DamageBeforeTheBudgetRanOutIsCounted)
{
    std::string noise(1200 * 1024, '\0');
    std::uint64_t state = 88172645463325252ULL; // xorshift: bytes no compression shrinks
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 56);
    }
    const std::string tar = ArchiveFixture::Make(
        {{"first.gz", kGzipMagicOnText}, {"bomb.txt", std::string(256u << 20, 'x')}, {"noise.bin", noise}}, "tar", "gzip");
    ASSERT_EQ(Deep({dir.Write("both.tar.gz", tar)}), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"see@magic.example"});
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::Damaged, LossOf::FileInside), 1);
    EXPECT_EQ(deepRun.SkippedCount(SkipReason::TooLarge, LossOf::Itself), 1);
}
