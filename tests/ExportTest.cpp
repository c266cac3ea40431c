#include "core/Export.h"

#include "TempDir.h"
#include "core/Errors.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vorlix;

namespace {
void Fill(AddressList& list, std::initializer_list<const char*> items)
{
    for (const char* item : items) list.Add(item);
}

std::string ExportError(const std::string& path, const AddressList& list)
{
    try {
        WriteExportFile(path, list, ";");
    } catch (const Error& failure) {
        return failure.what();
    }
    return "no error";
}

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
    EXPECT_EQ(ClipboardExportText(list, "."), "\"only@one.org\"");
}

TEST(Export, ReplacesAnExistingFileWholeAndKeepsItsPermissions)
{
    TempDir dir;
    const std::string path = dir.Write("old.txt", std::string(10'000, 'o'));
    ::chmod(path.c_str(), 0640);
    AddressList list;
    Fill(list, {"new@file.org"});
    WriteExportFile(path, list, ";");
    EXPECT_EQ(ReadFile(path), "new@file.org");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(Export, FailuresGiveTheFileErrorTextAndLeaveNoStrayFile)
{
    TempDir dir;
    AddressList list;
    Fill(list, {"a@b.c"});
    const std::string notAFolder = dir.Write("plain", "keep");
    EXPECT_EQ(ExportError(dir / "missing/out.txt", list), "File not found");
    EXPECT_EQ(ExportError(notAFolder + "/out.txt", list), "Invalid filename");
    EXPECT_EQ(ExportError(dir.Path(), list), "File access denied");
    EXPECT_EQ(ExportError("/dev/full", list), "I/O error 28");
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
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
}

TEST(Export, FilteredViewExportsOnlyItsRowsInListOrder)
{
    TempDir dir;
    AddressList list;
    Fill(list, {"Ann@Mail.org", "bob@web.net", "carl@mail.ORG", "x@y"});
    const std::vector<std::size_t> rows = RowsContaining(list, "mail.org");
    EXPECT_EQ(rows, (std::vector<std::size_t>{0, 2}));
    const ListView shown(list, rows);
    WriteExportFile(dir / "out.txt", shown, ";");
    EXPECT_EQ(ReadFile(dir / "out.txt"), "Ann@Mail.org;carl@mail.ORG");
    EXPECT_EQ(ClipboardExportText(shown, "."), "\"Ann@Mail.org\".\"carl@mail.ORG\"");
    EXPECT_EQ(LinesText(shown), "Ann@Mail.org\ncarl@mail.ORG\n");
    EXPECT_EQ(RowsContaining(list, "").size(), 4u);
    EXPECT_TRUE(RowsContaining(list, "@@").empty());
}
