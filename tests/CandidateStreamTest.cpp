#include "CaseName.h"
#include "TestText.h"

#include <gtest/gtest.h>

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

TEST(CandidateStream, RandomTextsInRandomPieces)
{
    std::mt19937 random(20261215);
    const std::string alphabet = "ab.-@@ \n";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 60, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::vector<std::string_view> pieces;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t size = std::min<std::size_t>(random() % 5, text.size() - pos);
            pieces.push_back(std::string_view(text).substr(pos, size));
            pos += size;
        }
        ASSERT_EQ(StreamedCandidates(pieces), CandidatesOf(text)) << text;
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
