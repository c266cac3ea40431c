#include "FileErrors.h"
#include "core/lists/Export.h"
#include "core/lists/ListFormats.h"

#include "TempDir.h"
#include "core/base/Errors.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace vorlix;

namespace {
void Fill(AddressList& list, std::initializer_list<const char*> items)
{
    for (const char* item : items) list.Add(item);
}

std::string ExportError(const std::string& path, const AddressList& list)
{
    return FileFailureOf([&] { WriteExportFile(path, list, ";"); });
}

// The clipboard's text whole, its pieces joined.
std::string ClipboardExportText(const ListView& list, std::string_view separator)
{
    std::string text;
    vorlix::ClipboardExportText(list, separator, [&](std::string_view piece) { text += piece; });
    return text;
}

// Counts what lies directly in the folder, hidden names included, so a temporary file left by an
// export raises the number.
std::size_t EntriesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
} // namespace

struct JoinCase {
    const char* name;
    std::string separator;
    std::string file;
    std::string clipboard;
};

class ExportTexts : public testing::TestWithParam<JoinCase> {};

TEST_P(ExportTexts, JoinTheItemsByTheSeparator)
{
    TempDir dir;
    AddressList list;
    Fill(list, {"a@b.c", "d@e.f"});
    WriteExportFile(dir / "out.txt", list, GetParam().separator);
    EXPECT_EQ(ReadFile(dir / "out.txt"), GetParam().file);
    EXPECT_EQ(ClipboardExportText(list, GetParam().separator), GetParam().clipboard);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportTexts,
                         testing::Values(JoinCase{"Semicolon", ";", "a@b.c;d@e.f", "a@b.c;d@e.f"},
                                         JoinCase{"Dot", ".", "a@b.c.d@e.f", "\"a@b.c\".\"d@e.f\""},
                                         JoinCase{"Space", " ", "a@b.c d@e.f", "a@b.c d@e.f"},
                                         JoinCase{"At", "@", "a@b.c@d@e.f", "\"a@b.c\"@\"d@e.f\""},
                                         JoinCase{"TwoByteCharacter", "\xC2\xA7", "a@b.c\xC2\xA7" "d@e.f", "a@b.c\xC2\xA7" "d@e.f"}),
                         ByName());

TEST(Export, OneItemHasNoSeparatorAndAnEmptyListAnEmptyFile)
{
    TempDir dir;
    AddressList list;
    WriteExportFile(dir / "empty.txt", list, ";");
    EXPECT_EQ(ReadFile(dir / "empty.txt"), "");
    Fill(list, {"only@one.org"});
    WriteExportFile(dir / "one.txt", list, ";");
    EXPECT_EQ(ReadFile(dir / "one.txt"), "only@one.org");
    // Quoting depends on the separator, not on its being used: a single item is quoted too, though
    // nothing is joined.
    EXPECT_EQ(ClipboardExportText(list, "."), "\"only@one.org\"");
}

// The clipboard's text made in pieces is the same text, each piece ending
// between two items, and no piece much past 1 MiB.
TEST(Export, TheClipboardTextInPiecesIsTheSameText)
{
    AddressList list;
    for (int i = 0; i < 120'000; ++i) list.Add("member" + std::to_string(i) + "@pieces.example.org");
    std::vector<std::string> pieces;
    ClipboardExportText(list, ";", [&](std::string_view piece) { pieces.emplace_back(piece); });
    ASSERT_GT(pieces.size(), 2u);
    std::string joined;
    for (const std::string& piece : pieces) {
        EXPECT_LT(piece.size(), (1u << 20) + 64);
        EXPECT_TRUE(piece.ends_with(".org")) << piece.substr(piece.size() - 20);
        joined += piece;
    }
    EXPECT_EQ(joined, ClipboardExportText(list, ";"));
    EXPECT_EQ(std::count(joined.begin(), joined.end(), ';'), 119'999);
}

TEST(Export, ReplacesAnExistingFileWholeAndKeepsItsPermissions)
{
    TempDir dir;
    // The old content is far longer than the 12 bytes that replace it, so a file overwritten
    // without being cut would show a tail of o's.
    const std::string path = dir.Write("old.txt", std::string(10'000, 'o'));
    ::chmod(path.c_str(), 0640);
    AddressList list;
    Fill(list, {"new@file.org"});
    WriteExportFile(path, list, ";");
    EXPECT_EQ(ReadFile(path), "new@file.org");
    struct stat st {};
    ::stat(path.c_str(), &st);
    // 0640 is neither 0600 nor 0644, the modes a newly made file commonly has, so it can hardly
    // come about by chance.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(Export, FailuresGiveTheFileErrorTextAndLeaveNoStrayFile)
{
    TempDir dir;
    AddressList list;
    Fill(list, {"a@b.c"});
    const std::string notAFolder = dir.Write("plain", "keep");
    EXPECT_EQ(ExportError(dir / "missing/out.txt", list), "errno " + std::to_string(ENOENT));
    EXPECT_EQ(ExportError(notAFolder + "/out.txt", list), "errno " + std::to_string(ENOTDIR));
    EXPECT_EQ(ExportError(dir.Path(), list), "errno " + std::to_string(EISDIR));
    EXPECT_EQ(ExportError("/dev/full", list), "errno " + std::to_string(ENOSPC));
    EXPECT_EQ(ReadFile(notAFolder), "keep");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(Export, WritesThroughALinkIntoItsTarget)
{
    TempDir dir;
    const std::string target = dir.Write("target.txt", "old");
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link.txt").c_str()), 0);
    AddressList list;
    Fill(list, {"via@link.org"});
    WriteExportFile(dir / "link.txt", list, ";");
    EXPECT_EQ(ReadFile(target), "via@link.org");
    // Replacing the target by renaming a new file over the given path would turn the link into a
    // plain file and leave the old target unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
}

TEST(Export, FilteredViewExportsOnlyItsRowsInListOrder)
{
    TempDir dir;
    AddressList list;
    Fill(list, {"Ann@Mail.org", "bob@web.net", "carl@mail.ORG", "x@y"});
    // Matching ignores case, so mail.org finds rows 0 and 2, while the exported items keep the
    // case in which they were added.
    const std::vector<std::size_t> rows = RowsContaining(list, "mail.org");
    EXPECT_EQ(rows, (std::vector<std::size_t>{0, 2}));
    const ListView shown(list, rows);
    WriteExportFile(dir / "out.txt", shown, ";");
    EXPECT_EQ(ReadFile(dir / "out.txt"), "Ann@Mail.org;carl@mail.ORG");
    EXPECT_EQ(ClipboardExportText(shown, "."), "\"Ann@Mail.org\".\"carl@mail.ORG\"");
    // Here a line break ends each item, the last one included, whereas the export puts its
    // separator just between items.
    EXPECT_EQ(LinesText(shown), "Ann@Mail.org\ncarl@mail.ORG\n");
    // An empty filter matches all four rows; text found nowhere gives no rows, not an error.
    EXPECT_EQ(RowsContaining(list, "").size(), 4u);
    EXPECT_TRUE(RowsContaining(list, "@@").empty());
}

// A filter's text that grew keeps of the rows shown those that still match,
// in their order, exactly the rows a fresh filter gives.
TEST(Export, AGrownFilterNarrowsTheRowsShown)
{
    AddressList list;
    // The last item contains both mail and org but not mail.org. It is among the rows for "mail"
    // (0, 2, 4) and must drop out when the filter grows to "mail.org" (0, 2).
    Fill(list, {"Ann@Mail.org", "bob@web.net", "carl@mail.ORG", "x@y", "mail@org.net"});
    for (const auto& [shorter, longer] : std::vector<std::pair<std::string, std::string>>{
             {"mail", "mail.org"}, {"MAIL", "@mail.o"}, {"a", "Ann@"}, {"", "web"}, {"org", "mail.ORG"}}) {
        // Narrowing is allowed when the longer text contains the shorter one, whatever the case
        // and wherever it stands. A row lacking the shorter text then cannot hold the longer, so
        // searching the rows already shown is enough.
        ASSERT_TRUE(Narrows(shorter, longer)) << shorter << " " << longer;
        EXPECT_EQ(RowsStillContaining(list, RowsContaining(list, shorter), longer), RowsContaining(list, longer))
            << shorter << " " << longer;
    }
    EXPECT_FALSE(Narrows("mail.org", "mail"));
    // "an n" is longer but does not contain "ann", so length alone must not permit narrowing: rows
    // holding "an n" may be absent from those shown.
    EXPECT_FALSE(Narrows("ann", "an n"));
    // Rows in another order (sorted) keep that order.
    EXPECT_EQ(RowsStillContaining(list, {4, 2, 0, 1}, "MAIL.ORG"), (std::vector<std::size_t>{2, 0}));
}

namespace {
struct RecordCase {
    vorlix::RecordFormat format;
    std::string source;
    std::string expected;
};

TEST(Records, QuoteAndEscapeAwkwardNames)
{
    using vorlix::RecordFormat;
    // Tsv writes tab, backslash and line breaks as two characters and passes a stray byte through.
    // Csv quotes a field holding a comma, a quote or a line break, doubles inner quotes and ends
    // with CR LF; a semicolon needs no quoting. Jsonl repairs bad UTF-8 with one mark per byte, so
    // the two-byte truncated sequence gives two and the encoded surrogate three.
    const RecordCase cases[] = {
        {RecordFormat::Tsv, "plain/a.txt", "a@b.example\t3\tplain/a.txt\n"},
        {RecordFormat::Tsv, "t\tb\\n\nc\r\xFF", "a@b.example\t3\tt\\tb\\\\n\\nc\\r\xFF\n"},
        {RecordFormat::Csv, "plain", "a@b.example,3,plain\r\n"},
        {RecordFormat::Csv, "a,b", "a@b.example,3,\"a,b\"\r\n"},
        {RecordFormat::Csv, "say \"hi\"\nnow", "a@b.example,3,\"say \"\"hi\"\"\nnow\"\r\n"},
        {RecordFormat::Csv, "\xFF;x", "a@b.example,3,\xFF;x\r\n"},
        {RecordFormat::Jsonl, "q\"\\\n\t\x01\x7F", "{\"address\":\"a@b.example\",\"count\":3,\"source\":\"q\\\"\\\\\\n\\t\\u0001\\u007F\"}\n"},
        // Valid UTF-8 stays; a stray byte, a truncated sequence, an overlong
        // form and an encoded surrogate each become U+FFFD.
        {RecordFormat::Jsonl, "\xD0\x96 \xE2\x80\xBA \xF0\x9F\x98\x80",
         "{\"address\":\"a@b.example\",\"count\":3,\"source\":\"\xD0\x96 \xE2\x80\xBA \xF0\x9F\x98\x80\"}\n"},
        {RecordFormat::Jsonl, "\xFF|\xE2\x80|\xC0\xAF|\xED\xA0\x80",
         "{\"address\":\"a@b.example\",\"count\":3,\"source\":\"\\uFFFD|\\uFFFD\\uFFFD|\\uFFFD\\uFFFD|\\uFFFD\\uFFFD\\uFFFD\"}\n"},
    };
    for (const RecordCase& record : cases) {
        EXPECT_EQ(vorlix::RecordText(record.format, "a@b.example", 3, record.source), record.expected) << record.source;
    }
}
} // namespace
