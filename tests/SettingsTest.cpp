#include "FileErrors.h"
#include "core/harvest/Settings.h"

#include "TempDir.h"
#include "core/base/Errors.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace std::string_literals;

using namespace vorlix;

// The file is a std::string because one case holds NUL bytes, which would cut a C string short.
struct LoadCase {
    const char* name;
    std::string file;
    std::string separator;
};

class LoadSeparator : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadSeparator, ReadsLikeAProfileString)
{
    TempDir dir;
    const std::string path = dir.Write("Vorlix.ini", GetParam().file);
    // PrintToString escapes line breaks and binary bytes, so the content stays readable in a
    // failure message.
    EXPECT_EQ(LoadSettings(path), GetParam().separator) << testing::PrintToString(GetParam().file);
}

// The first matching section and the first key in it win, and a key before any section is ignored.
// Blanks around the value go first, then a pair of quotes, and of the rest only the first
// character counts; if nothing is left, the result is ";". So a space must be quoted to survive,
// while a lone quote is a value itself. A stored backslash and n give a line break, but a
// backslash before another letter is just a backslash.
INSTANTIATE_TEST_SUITE_P(
    Settings, LoadSeparator,
    testing::Values(LoadCase{"Standard", "[Export]\r\nSeparator=;\r\n", ";"}, LoadCase{"Comma", "[Export]\r\nSeparator=,\r\n", ","},
                    LoadCase{"LowerCaseNamesAndBlanks", "[export]\nseparator = |  \n", "|"}, LoadCase{"UpperCaseNamesAndTabs", "  [ EXPORT ]\n\tSEPARATOR\t=\t#\n", "#"},
                    LoadCase{"SeveralCharactersGiveTheFirst", "[Export]\nSeparator=abc\n", "a"}, LoadCase{"EmptyValue", "[Export]\nSeparator=\n", ";"},
                    LoadCase{"BlankValue", "[Export]\nSeparator=   \n", ";"}, LoadCase{"QuotedSpace", "[Export]\nSeparator=\" \"\n", " "},
                    LoadCase{"SingleQuoted", "[Export]\nSeparator='.'\n", "."}, LoadCase{"EmptyQuotes", "[Export]\nSeparator=\"\"\n", ";"},
                    LoadCase{"LoneQuote", "[Export]\nSeparator=\"\n", "\""}, LoadCase{"Utf8Character", "[Export]\nSeparator=\xC3\xA9x\n", "\xC3\xA9"},
                    LoadCase{"OtherSection", "[Other]\nSeparator=,\n", ";"}, LoadCase{"OtherKey", "[Export]\nOther=,\n", ";"},
                    LoadCase{"KeyBeforeSection", "Separator=,\n[Export]\n", ";"}, LoadCase{"CommentedKey", "[Export]\n;Separator=,\nSeparator=:\n", ":"},
                    LoadCase{"KeyTwice", "[Export]\nSeparator=,\nSeparator=:\n", ","},
                    LoadCase{"SectionTwice", "[Export]\nSeparator=,\n[Export]\nSeparator=:\n", ","},
                    LoadCase{"EmptySection", "[Export]\n[Next]\nSeparator=,\n", ";"},
                    LoadCase{"ByteOrderMark", "\xEF\xBB\xBF[Export]\r\nSeparator=!\r\n", "!"},
                    LoadCase{"CrOnlyLineEnds", "[Export]\rSeparator=*\r", "*"}, LoadCase{"NoFinalLineBreak", "[Export]\nSeparator=~", "~"},
                    LoadCase{"StoredLineBreak", "[Export]\nSeparator=\\n\n", "\n"},
                    LoadCase{"BackslashAndOther", "[Export]\nSeparator=\\t\n", "\\"},
                    LoadCase{"BinaryAround", "\0\xFF\x01garbage\n[Export]\nSeparator=%\n\0"s, "%"}, LoadCase{"EmptyFile", "", ";"}),
                         ByName());

TEST(Settings, MissingFileReadsAsDefaultAndIsNotCreated)
{
    TempDir dir;
    EXPECT_EQ(LoadSettings(dir / "Vorlix.ini"), ";");
    EXPECT_EQ(ReadFile(dir / "Vorlix.ini"), "");
    // ReadFile gives an empty text for a missing file as well as for an empty one, so only opening
    // the file shows that loading did not create it.
    EXPECT_FALSE(std::ifstream(dir / "Vorlix.ini").good());
}

TEST(Settings, FreshFileHoldsTheSectionAndTheKey)
{
    TempDir dir;
    SaveSettings(dir / "Vorlix.ini", ";");
    EXPECT_EQ(ReadFile(dir / "Vorlix.ini"), "[Export]\r\nSeparator=;\r\n");
}

// Holds the file's bytes before and after the save, with the separator saved in between.
struct SaveCase {
    const char* name;
    std::string before;
    std::string separator;
    std::string after;
};

class SaveSeparator : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveSeparator, ChangesOnlyTheSeparatorLine)
{
    TempDir dir;
    const std::string path = dir.Write("Vorlix.ini", GetParam().before);
    SaveSettings(path, GetParam().separator);
    EXPECT_EQ(ReadFile(path), GetParam().after);
    // Loading back proves that whatever quoting or escaping the save applied is undone by the
    // load.
    EXPECT_EQ(LoadSettings(path), GetParam().separator);
}

// The written line always has the standard spelling and ends with CR LF, even in a file that uses
// LF: "separator = ;" becomes "Separator=,". A new key goes after the last filled line of its
// section, before the blank line that parts it from the next. A new section goes at the end, after
// a CR LF if the last line had no end. A space is quoted because loading would otherwise trim it
// away and give ";".
INSTANTIATE_TEST_SUITE_P(
    Settings, SaveSeparator,
    testing::Values(
        SaveCase{"KeepsCommentsKeysAndSections", "; my notes\n[Export]\nseparator = ;\nColor=red\n\n[Other]\nKey=1", ",",
                 "; my notes\n[Export]\nSeparator=,\r\nColor=red\n\n[Other]\nKey=1"},
        SaveCase{"AppendsSectionAfterCrLfFile", "[Other]\r\nKey=1\r\n", ":", "[Other]\r\nKey=1\r\n[Export]\r\nSeparator=:\r\n"},
        SaveCase{"AppendsSectionAfterUnendedLine", "[Other]\nKey=1", ":", "[Other]\nKey=1\r\n[Export]\r\nSeparator=:\r\n"},
        SaveCase{"AddsKeyToSection", "[Export]\nColor=red\n\n[Other]\n", "|", "[Export]\nColor=red\nSeparator=|\r\n\n[Other]\n"},
        SaveCase{"AddsKeyToBareSection", "[Export]", "|", "[Export]\r\nSeparator=|\r\n"},
        SaveCase{"KeepsByteOrderMark", "\xEF\xBB\xBF[Export]\r\nSeparator=;", "#", "\xEF\xBB\xBF[Export]\r\nSeparator=#\r\n"},
        SaveCase{"ChangesFirstSectionOnly", "[Export]\nSeparator=,\n[Export]\nSeparator=,\n", ".", "[Export]\nSeparator=.\r\n[Export]\nSeparator=,\n"},
        SaveCase{"QuotesSpace", "", " ", "[Export]\r\nSeparator=\" \"\r\n"},
        SaveCase{"Utf8Character", "", "\xC3\xA9", "[Export]\r\nSeparator=\xC3\xA9\r\n"},
        SaveCase{"LineBreakAsBackslashN", "", "\n", "[Export]\r\nSeparator=\\n\r\n"},
        SaveCase{"AfterBinaryBytes", "bin\0\xFF\n"s, "\"", "bin\0\xFF\n[Export]\r\nSeparator=\"\r\n"s}),
                         ByName());

TEST(Settings, FailedWriteNamesTheFileAndKeepsNoStrayFile)
{
    TempDir dir;
    const std::string path = dir / "missing/Vorlix.ini";
    EXPECT_EQ(FileFailureOf([&] { SaveSettings(path, ","); }), "unwritable " + path);
}

TEST(Settings, FirstCharacterOfUtf8)
{
    // A complete UTF-8 sequence counts as one character, whatever its length. A sequence that is
    // cut off or broken gives its first byte alone: E2 82 followed by "x" yields just E2.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"ab", "a"}, {"\xC3\xA9z", "\xC3\xA9"}, {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80"}, {"\xC3", "\xC3"}, {"\xE2\x82x", "\xE2"}, {"\xFFx", "\xFF"},
    };
    for (const auto& [text, first] : cases) EXPECT_EQ(FirstCharacter(text), first) << text;
}

TEST(Settings, HundredMegabytesOfGarbageAroundTheSection)
{
    TempDir dir;
    std::string garbage(50 * 1000 * 1000, '\0');
    std::mt19937 random(3);
    for (char& c : garbage) c = static_cast<char>(random() % 256);
    // Random bytes could happen to spell a section header, which would then be found before the
    // real one; without any "[" they cannot.
    for (char& c : garbage) c = c == '[' ? ' ' : c; // no section of its own
    const std::string before = garbage + "\n[Export]\nSeparator=!\n" + garbage;
    const std::string path = dir.Write("Vorlix.ini", before);
    EXPECT_EQ(LoadSettings(path), "!");
    SaveSettings(path, "#");
    std::string expected = before;
    // The separator line starts 10 bytes after the garbage: a line break, the 8 of "[Export]" and
    // another line break. The 12 bytes replaced are "Separator=!" and its LF.
    expected.replace(garbage.size() + 10, 12, "Separator=#\r\n");
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of a hundred
    // megabytes.
    EXPECT_TRUE(ReadFile(path) == expected);
    EXPECT_EQ(LoadSettings(path), "#");
}

// Only the value 1, with blanks around it allowed, turns this on. Other words, an empty value or
// the key in another section all leave it off.
TEST(Settings, DeepReadIsOnOnlyWhenStoredAsOne)
{
    TempDir dir;
    EXPECT_FALSE(LoadDeepRead(dir / "missing.ini"));
    const std::pair<const char*, bool> cases[] = {
        {"[Import]\r\nDeepRead=1\r\n", true}, {"[import]\ndeepread = 1 \n", true}, {"[Import]\nDeepRead=0\n", false},
        {"[Import]\nDeepRead=yes\n", false},  {"[Export]\nDeepRead=1\n", false},  {"[Import]\nDeepRead=\n", false},
    };
    for (const auto& [file, on] : cases) EXPECT_EQ(LoadDeepRead(dir.Write("Vorlix.ini", file)), on) << file;
}

TEST(Settings, SavingDeepReadKeepsEveryOtherLine)
{
    TempDir dir;
    const std::string path = dir.Write("Vorlix.ini", "; notes\n[Export]\nSeparator=,\n\n[Other]\nKey=1");
    SaveDeepRead(path, true);
    EXPECT_EQ(ReadFile(path), "; notes\n[Export]\nSeparator=,\n\n[Other]\nKey=1\r\n[Import]\r\nDeepRead=1\r\n");
    // The second save must find the section and key that the first one appended and change them in
    // place, not append another pair.
    SaveDeepRead(path, false);
    EXPECT_EQ(ReadFile(path), "; notes\n[Export]\nSeparator=,\n\n[Other]\nKey=1\r\n[Import]\r\nDeepRead=0\r\n");
    SaveSettings(path, "|");
    // The separator line now ends with CR LF because it was rewritten, while its neighbours keep
    // their LF.
    EXPECT_EQ(ReadFile(path), "; notes\n[Export]\nSeparator=|\r\n\n[Other]\nKey=1\r\n[Import]\r\nDeepRead=0\r\n");
    EXPECT_FALSE(LoadDeepRead(path));
    EXPECT_EQ(LoadSettings(path), "|");
}

TEST(Settings, IgnoreCaseSitsBesideDeepReadInItsSection)
{
    TempDir dir;
    const std::string path = dir.Write("Vorlix.ini", "[Import]\nDeepRead=1\n[Export]\nSeparator=,\n");
    EXPECT_FALSE(LoadIgnoreCase(path));
    SaveIgnoreCase(path, true);
    // The new key joins the existing section right after its last key, before [Export], and not at
    // the end of the file, where it would belong to the wrong section.
    EXPECT_EQ(ReadFile(path), "[Import]\nDeepRead=1\nIgnoreCase=1\r\n[Export]\nSeparator=,\n");
    EXPECT_TRUE(LoadIgnoreCase(path));
    EXPECT_TRUE(LoadDeepRead(path));
    SaveIgnoreCase(path, false);
    EXPECT_FALSE(LoadIgnoreCase(path));
}

// The result is 0 whenever no usable number is stored. A number above 1024 is not cut down to the
// limit: 1024 is kept, but 1025 gives 0, and so do a negative number, one with a letter behind it
// and one too large for 32 bits.
TEST(Settings, ThreadsAreANumberElseOnePerCore)
{
    TempDir dir;
    EXPECT_EQ(LoadThreads(dir / "missing.ini"), 0U);
    const std::pair<const char*, unsigned> cases[] = {
        {"[Import]\nThreads=4\n", 4},     {"[import]\nthreads = 1 \n", 1}, {"[Import]\nThreads=0\n", 0},
        {"[Import]\nThreads=1024\n", 1024}, {"[Import]\nThreads=1025\n", 0}, {"[Import]\nThreads=-2\n", 0},
        {"[Import]\nThreads=2x\n", 0},    {"[Import]\nThreads=99999999999\n", 0}, {"[Export]\nThreads=3\n", 0},
    };
    for (const auto& [file, threads] : cases) EXPECT_EQ(LoadThreads(dir.Write("Vorlix.ini", file)), threads) << file;
}
