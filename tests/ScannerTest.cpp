#include "core/scan/Scanner.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

using vorlix::ExtractAddress;
using vorlix::IsAddressChar;
using vorlix::IsValidAddress;

TEST(Scanner, AddressCharactersAreExactlyTheSixtyFive)
{
    // Gathered in ascending byte order, so the expected string must be sorted the same way: 2
    // marks, 10 digits, 26 capitals, the underscore and 26 small letters make 65. Going up to 255
    // also covers bytes that are negative where char is signed.
    std::string accepted;
    for (int c = 0; c < 256; ++c) {
        if (IsAddressChar(static_cast<char>(c))) accepted += static_cast<char>(c);
    }
    EXPECT_EQ(accepted, "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

struct ValidityCase {
    const char* name;
    const char* candidate;
    bool valid;
};

class AddressValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(AddressValidity, FollowsTheSyntaxRule)
{
    EXPECT_EQ(IsValidAddress(GetParam().candidate), GetParam().valid) << GetParam().candidate;
}

INSTANTIATE_TEST_SUITE_P(Scanner, AddressValidity,
                         testing::Values(ValidityCase{"Shortest", "a@b.c", true}, ValidityCase{"Ordinary", "user@example.com", true},
                                         ValidityCase{"DotRightAfterAt", "a@.c", true}, ValidityCase{"LocalPartEndsWithDot", "a.@b.c", true},
                                         ValidityCase{"DoubledDashesAndDots", "a--b@c..d", true}, ValidityCase{"DomainStartsWithDigit", "a@1b.c", true},
                                         ValidityCase{"DashRightAfterAt", "a@-b.c", true}, ValidityCase{"CapitalLetters", "A@B.C", true},
                                         ValidityCase{"UnderscoreAndCapitalLast", "a_@b.Z", true}, ValidityCase{"NoDotAfterAt", "a@b", false},
                                         ValidityCase{"LoneAt", "@", false}, ValidityCase{"Empty", "", false},
                                         ValidityCase{"NoAt", "abc", false}, ValidityCase{"NothingBeforeAt", "@b.c", false},
                                         ValidityCase{"NothingAfterAt", "a@", false}, ValidityCase{"DotOnlyBeforeAtNothingAfter", "a.b@", false},
                                         ValidityCase{"EndsWithDigit", "a@b.c1", false}, ValidityCase{"EndsWithUnderscore", "a@b.c_", false},
                                         ValidityCase{"EndsWithDash", "a@b.c-", false}, ValidityCase{"EndsWithDot", "a@b.c.", false},
                                         ValidityCase{"StartsWithDash", "-a@b.c", false}, ValidityCase{"StartsWithDot", ".a@b.c", false},
                                         ValidityCase{"SentenceFullStop", "user@example.com.", false},
                                         ValidityCase{"DotOnlyBeforeAt", "a.b@c", false},
                                         // Lengths about the 16-byte steps a candidate is looked through in.
                                         ValidityCase{"SixteenLong", "abcdefghij@b.com", true},
                                         ValidityCase{"DotOnlyInTheLastBytes", "abcdefghijklmn@b.cd", true},
                                         ValidityCase{"LongNothingAfterAt", "abcdefghijklmnopqrstu@", false},
                                         ValidityCase{"LongNothingBeforeAt", "@abcdefghijklmnop.com", false},
                                         ValidityCase{"LongDotOnlyBeforeAt", "first.last.name.here@example", false},
                                         ValidityCase{"LongTwoAts", "first@second@example.com", true},
                                         ValidityCase{"AtInTheThirdStep", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@b.com", true},
                                         ValidityCase{"SixtyFourLong", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz@example.com", true},
                                         ValidityCase{"SixtyFourLongDotFirst", "abcdefghijklmnopqrstuvwxyz.bcdefghijklmnopqrstuvwxyz@examplexcom", false},
                                         ValidityCase{"SixtyFiveLong", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz@example.coma", true},
                                         ValidityCase{"SixtyFiveLongNoDot", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz@examplexcoma", false}),
                         ByName());

// The position must be that of an @ in the text, counted in bytes from 0. The text is a
// std::string so that it can hold NUL bytes.
struct ExtractCase {
    const char* name;
    std::string text;
    std::size_t at;
    const char* candidate;
};

class Extraction : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, TakesTheRunsOnEitherSide)
{
    EXPECT_EQ(ExtractAddress(GetParam().text, GetParam().at), GetParam().candidate) << GetParam().text;
}

// Two candidates may share characters: in "a@b@c" the @ at 3 gives "b@c", though b also follows
// the first @. Extraction does not judge, so the full stop after "example.com" stays in. The
// non-ASCII literal is split before its "a", which would otherwise be read as one more hex digit
// of the escape.
INSTANTIATE_TEST_SUITE_P(Scanner, Extraction,
                         testing::Values(ExtractCase{"LoneAtBetweenSpaces", "mail me @ home", 8, "@"}, ExtractCase{"AngleBrackets", "<a@b.c>", 2, "a@b.c"},
                                         ExtractCase{"Parentheses", "(a@b.c)", 2, "a@b.c"}, ExtractCase{"MailtoPrefix", "mailto:a@b.c", 8, "a@b.c"},
                                         ExtractCase{"SquareBrackets", "[a@b.c];", 2, "a@b.c"}, ExtractCase{"PlusEndsLeftRun", "x+y@b.c", 3, "y@b.c"},
                                         ExtractCase{"FirstOfTwoAts", "a@@b.c", 1, "a@"}, ExtractCase{"SecondOfTwoAts", "a@@b.c", 2, "@b.c"},
                                         ExtractCase{"SharedCharacters", "a@b@c", 3, "b@c"}, ExtractCase{"AtAlone", "@", 0, "@"},
                                         ExtractCase{"SentenceFullStopKept", "write to user@example.com.", 13, "user@example.com."},
                                         ExtractCase{"NonAsciiBytesEndRuns", "\xD0\xB8" "a@b.c\xD0", 3, "a@b.c"},
                                         ExtractCase{"NulBytesEndRuns", "a\0@\0b"s, 2, "@"}),
                         ByName());

TEST(Scanner, RunsStopAtEveryOtherByteWhereverItStands)
{
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        // The lengths lie around 16 and just past 32, so the odd byte falls on either side of the
        // edges that a scan in blocks of 16 would have.
        for (std::size_t before : {0u, 5u, 15u, 16u, 17u, 33u}) {
            const std::string text = std::string(before, 'a') + c + std::string(20, 'Z');
            // With 5 letters before a space the text is 26 bytes long: the run from the front ends
            // at 5 and the run from the back starts at 6. If the byte is an address character,
            // both runs cover the whole text and give 26 and 0. The expectation relies on
            // IsAddressChar, which the first test pins down.
            const bool joins = IsAddressChar(c);
            EXPECT_EQ(vorlix::AddressRunEnd(text, 0), joins ? text.size() : before) << value << " " << before;
            EXPECT_EQ(vorlix::AddressRunStart(text, text.size()), joins ? 0 : before + 1) << value << " " << before;
        }
    }
}
