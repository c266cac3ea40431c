/*
 * Checks that the candidates found in blocks of bytes equal those of a line-by-line reference,
 * wherever the blocks are cut. The table first pins the reference to lines written by hand, then
 * holds the filter against it; the random tests compare only the two, so a mistake common to both
 * shows only in the table.
 */
#include "CaseName.h"
#include "ReferenceLines.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineRules : public testing::TestWithParam<LinesCase> {};

} // namespace

TEST_P(LineRules, ReferenceReadsTheLines)
{
    EXPECT_EQ(ReferenceLines(GetParam().bytes), GetParam().lines);
}

TEST_P(LineRules, FilterFindsWhatTheLinesHold)
{
    const std::string& bytes = GetParam().bytes;
    // The bound of size + 1 gives the empty file one round too, and tries a block longer than the
    // file.
    for (std::size_t block = 1; block <= bytes.size() + 1; ++block) {
        EXPECT_EQ(FilteredCandidates(bytes, {block}), CandidatesOfLines(bytes)) << "blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TextFilter, LineRules,
    testing::Values(LinesCase{"EmptyFile", "", {}}, LinesCase{"LastLineWithoutBreak", "a@b.c", {"a@b.c"}}, LinesCase{"OneLine", "a@b.c\n", {"a@b.c"}},
                    LinesCase{"MixedLineBreaks", "a@b.c\r\nd@e.f\ng@h.i", {"a@b.c", "d@e.f", "g@h.i"}},
                    LinesCase{"LoneCrJoins", "ab\rc@d.e", {"abc@d.e"}}, LinesCase{"SeveralLoneCrs", "x@y\r\r.z\r", {"x@y.z"}},
                    LinesCase{"EmptyLines", "\n\n", {"", ""}}, LinesCase{"NulKept", "a\0@b.c"s, {"a\0@b.c"s}},
                    LinesCase{"EofByteCutsLine", "a@b.c\x1Ahidden@x.y\nseen@x.y", {"a@b.c", "seen@x.y"}},
                    LinesCase{"EofByteAtStartEndsFile", "\x1A" "a@b.c", {}}, LinesCase{"EofByteOnSecondLineEndsFile", "a@b.c\n\x1A" "d@e.f\n", {"a@b.c"}},
                    LinesCase{"SecondEofByteWhilePassingOverEndsFile", "a\x1A" "b\x1A" "c\nd@e.f", {"a"}},
                    LinesCase{"CrBeforeEofByte", "\n\r\x1A" "a@b.c\nf@g.h", {"", "", "f@g.h"}},
                    LinesCase{"EofByteBeforeCrLf", "a@b\x1A\r\nc@d.e", {"a@b", "c@d.e"}},
                    LinesCase{"EofByteAfterLastBreak", "a@b.c\r\n\x1A", {"a@b.c"}}),
                         ByName());

TEST(TextFilter, RandomFilesInRandomBlocks)
{
    std::mt19937 random(4711);
    // Doubled characters come up twice as often; '\0' is the eleventh.
    const std::string alphabet = "ab.@@\r\r\n\n\x1A"s + '\0';
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 80, ' ');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        const std::vector<std::size_t> blocks{1 + random() % 7, 1 + random() % 13, 1 + random() % 3};
        ASSERT_EQ(FilteredCandidates(bytes, blocks), CandidatesOfLines(bytes)) << testing::PrintToString(bytes);
    }
}

// Long blocks with the line bytes few and far between, at every offset of a
// sixteen-byte stride, so the block-wise search meets them everywhere.
TEST(TextFilter, RandomLongFilesInLongBlocks)
{
    std::mt19937 random(815);
    const std::string common = "abcdefgh.@-_";
    const std::string rare = "\r\r\r\n\n\x1A"s + '\0';
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 600, ' ');
        for (char& c : bytes) c = random() % 12 == 0 ? rare[random() % rare.size()] : common[random() % common.size()];
        // The third size is 17 to 116, always longer than one sixteen-byte stride.
        const std::vector<std::size_t> blocks{1 + random() % 300, 1 + random() % 40, 17 + random() % 100};
        ASSERT_EQ(FilteredCandidates(bytes, blocks), CandidatesOfLines(bytes)) << testing::PrintToString(bytes);
    }
}
