#include "CaseName.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

struct TextCase {
    const char* name;
    std::string text;
    Candidates expected;
};

class WholeText : public testing::TestWithParam<TextCase> {};

TEST_P(WholeText, GivesOneCandidatePerAtInOrder)
{
    EXPECT_EQ(StreamedCandidates({GetParam().text}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CandidateStream, WholeText,
    testing::Values(TextCase{"Empty", "", {}}, TextCase{"NoAt", "no at sign", {}}, TextCase{"LoneAt", "mail me @ home", {"@"}},
                    TextCase{"SharedCharacters", "a@b@c", {"a@b", "b@c"}}, TextCase{"TwoAts", "a@@b.c", {"a@", "@b.c"}},
                    TextCase{"RepeatsKept", "x@y.z x@y.z", {"x@y.z", "x@y.z"}},
                    TextCase{"PunctuationAround", "to: <Ann@Mail.Example>, bob@example.org.", {"Ann@Mail.Example", "bob@example.org."}},
                    // UTF-16 text: a NUL after every character ends every run.
                    TextCase{"Utf16Text", "a\0@\0b\0.\0c\0"s, {"@"}}, TextCase{"OnlyAt", "@", {"@"}}, TextCase{"AtAtEnd", "end@", {"end@"}}),
                         ByName());

TEST(CandidateStream, PiecesGiveTheCandidatesOfTheWholeText)
{
    const std::string text = "one.a@b.cd, x@y@z;  @ tail@end.org";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= text.size(); cut2 += 3) {
            const std::string_view all(text);
            EXPECT_EQ(StreamedCandidates({all.substr(0, cut), all.substr(cut, cut2 - cut), all.substr(cut2)}),
                      CandidatesOf(text))
                << "cut at " << cut << " and " << cut2;
        }
    }
}

// With limits of two bytes, most runs carried from piece to piece, and most
// candidates joined across pieces, go through temporary files.
TEST(CandidateStream, RandomTextsInRandomPieces)
{
    std::mt19937 random(20261215);
    const std::string alphabet = "ab.-@@ \n";
    for (int round = 0; round < 4000; ++round) {
        std::string text(random() % 60, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::string_view> pieces;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t size = std::min<std::size_t>(random() % 5, text.size() - pos);
            pieces.push_back(std::string_view(text).substr(pos, size));
            pos += size;
        }
        const std::size_t carriedInMemory = round % 2 == 0 ? vorlix::CarriedRun::kInMemory : 2;
        const std::size_t joinedInMemory = round % 4 == 1 ? 2 : vorlix::SpillableText::kInMemory;
        ASSERT_EQ(StreamedCandidates(pieces, carriedInMemory, joinedInMemory), CandidatesOf(text)) << text;
    }
}

// A run of megabytes without an '@' is carried in a temporary file, not in
// memory, and so is the candidate it joins; where no temporary file can be
// made, in memory. Either way the address it ends in is found whole.
TEST(CandidateStream, LongRunIsCarriedWhole)
{
    const std::string run(3 * vorlix::CarriedRun::kInMemory + 5, 'r');
    const std::string tail = "@example.org";
    std::vector<std::string_view> pieces;
    for (std::size_t pos = 0; pos < run.size(); pos += 65'536) pieces.push_back(std::string_view(run).substr(pos, 65'536));
    pieces.push_back(tail);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    for (const char* folder : {"", "/nonexistent/folder"}) {
        if (*folder != '\0') ::setenv("TMPDIR", folder, 1);
        EXPECT_EQ(StreamedCandidates(pieces), Candidates{run + tail}) << folder;
        // A candidate past its limit in memory goes to a file of its own.
        EXPECT_EQ(StreamedCandidates(pieces, vorlix::CarriedRun::kInMemory, 1 << 20), Candidates{run + tail}) << folder;
        if (saved) {
            ::setenv("TMPDIR", savedValue.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
}

TEST(CandidateStream, FinishSeparatesTexts)
{
    vorlix::CandidateStream stream;
    vorlix::FoundCandidates found;
    stream.Feed("left", found);
    stream.Finish(found);
    stream.Feed("@right.org", found);
    stream.Finish(found);
    stream.Feed("dropped", found);
    stream.Reset();
    stream.Feed("@x.y", found);
    stream.Finish(found);
    EXPECT_EQ(Candidates(found.items.begin(), found.items.end()), (Candidates{"@right.org", "@x.y"}));
}
