#include "TestText.h"
#include "TextFilter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The lines of a text file, read one byte at a time by the rules, as plainly
// as they can be written down: the yardstick for the block-wise filter.
std::vector<std::string> ReferenceLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    while (pos < n && bytes[pos] != '\x1A') {
        std::string content;
        for (; pos < n; ++pos) {
            const char c = bytes[pos];
            if (c == '\n' || c == '\x1A' || (c == '\r' && pos + 1 < n && bytes[pos + 1] == '\n')) break;
            if (c != '\r') content += c;
        }
        lines.push_back(content);
        if (pos < n && bytes[pos] == '\x1A') ++pos;
        for (; pos < n && bytes[pos] != '\x1A'; ++pos) {
            if (bytes[pos] == '\n') {
                ++pos;
                break;
            }
        }
    }
    return lines;
}

Candidates CandidatesOfLines(std::string_view bytes)
{
    Candidates found;
    for (const std::string& line : ReferenceLines(bytes)) {
        for (std::string& candidate : CandidatesOf(line)) found.push_back(std::move(candidate));
    }
    return found;
}

// The candidates of a file's bytes pushed through the filter in blocks of the given sizes.
Candidates FilteredCandidates(std::string_view bytes, const std::vector<std::size_t>& blockSizes)
{
    Candidates found;
    vorlix::CandidateStream stream;
    vorlix::FoundCandidates blockFound;
    vorlix::TextFilter filter;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < bytes.size() && !filter.Ended(); ++i) {
        const std::size_t size = std::min(blockSizes[i % blockSizes.size()], bytes.size() - pos);
        filter.Push(bytes.substr(pos, size), [&](std::string_view piece) { stream.Feed(piece, blockFound); });
        // What was found must be taken before the block goes.
        found.insert(found.end(), blockFound.items.begin(), blockFound.items.end());
        blockFound.Clear();
        pos += size;
    }
    stream.Finish(blockFound);
    found.insert(found.end(), blockFound.items.begin(), blockFound.items.end());
    return found;
}

struct LinesCase {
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
    for (std::size_t block = 1; block <= bytes.size() + 1; ++block) {
        EXPECT_EQ(FilteredCandidates(bytes, {block}), CandidatesOfLines(bytes)) << "blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TextFilter, LineRules,
    testing::Values(LinesCase{"", {}}, LinesCase{"a@b.c", {"a@b.c"}}, LinesCase{"a@b.c\n", {"a@b.c"}},
                    LinesCase{"a@b.c\r\nd@e.f\ng@h.i", {"a@b.c", "d@e.f", "g@h.i"}},
                    LinesCase{"ab\rc@d.e", {"abc@d.e"}}, LinesCase{"x@y\r\r.z\r", {"x@y.z"}},
                    LinesCase{"\n\n", {"", ""}}, LinesCase{"a\0@b.c"s, {"a\0@b.c"s}},
                    LinesCase{"a@b.c\x1Ahidden@x.y\nseen@x.y", {"a@b.c", "seen@x.y"}},
                    LinesCase{"\x1A" "a@b.c", {}}, LinesCase{"a@b.c\n\x1A" "d@e.f\n", {"a@b.c"}},
                    LinesCase{"a\x1A" "b\x1A" "c\nd@e.f", {"a"}},
                    LinesCase{"\n\r\x1A" "a@b.c\nf@g.h", {"", "", "f@g.h"}},
                    LinesCase{"a@b\x1A\r\nc@d.e", {"a@b", "c@d.e"}},
                    LinesCase{"a@b.c\r\n\x1A", {"a@b.c"}}));

TEST(TextFilter, RandomFilesInRandomBlocks)
{
    std::mt19937 random(4711);
    const std::string alphabet = "ab.@@\r\r\n\n\x1A"s + '\0';
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 80, ' ');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        const std::vector<std::size_t> blocks{1 + random() % 7, 1 + random() % 13, 1 + random() % 3};
        ASSERT_EQ(FilteredCandidates(bytes, blocks), CandidatesOfLines(bytes)) << testing::PrintToString(bytes);
    }
}
