#include "core/Scanner.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

using vorlix::ExtractAddress;
using vorlix::IsAddressChar;
using vorlix::IsValidAddress;

TEST(Scanner, AddressCharactersAreExactlyTheSixtyFive)
{
    std::string accepted;
    for (int c = 0; c < 256; ++c) {
        if (IsAddressChar(static_cast<char>(c))) accepted += static_cast<char>(c);
    }
    EXPECT_EQ(accepted, "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

struct ValidityCase {
    const char* candidate;
    bool valid;
};

class AddressValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(AddressValidity, FollowsTheSyntaxRule)
{
    EXPECT_EQ(IsValidAddress(GetParam().candidate), GetParam().valid) << GetParam().candidate;
}

INSTANTIATE_TEST_SUITE_P(Scanner, AddressValidity,
                         testing::Values(ValidityCase{"a@b.c", true}, ValidityCase{"user@example.com", true},
                                         ValidityCase{"a@.c", true}, ValidityCase{"a.@b.c", true},
                                         ValidityCase{"a--b@c..d", true}, ValidityCase{"a@1b.c", true},
                                         ValidityCase{"a@-b.c", true}, ValidityCase{"A@B.C", true},
                                         ValidityCase{"a_@b.Z", true}, ValidityCase{"a@b", false},
                                         ValidityCase{"@", false}, ValidityCase{"", false},
                                         ValidityCase{"abc", false}, ValidityCase{"@b.c", false},
                                         ValidityCase{"a@", false}, ValidityCase{"a.b@", false},
                                         ValidityCase{"a@b.c1", false}, ValidityCase{"a@b.c_", false},
                                         ValidityCase{"a@b.c-", false}, ValidityCase{"a@b.c.", false},
                                         ValidityCase{"-a@b.c", false}, ValidityCase{".a@b.c", false},
                                         ValidityCase{"user@example.com.", false},
                                         ValidityCase{"a.b@c", false}));

struct ExtractCase {
    std::string text;
    std::size_t at;
    const char* candidate;
};

class Extraction : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, TakesTheRunsOnEitherSide)
{
    EXPECT_EQ(ExtractAddress(GetParam().text, GetParam().at), GetParam().candidate) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Scanner, Extraction,
                         testing::Values(ExtractCase{"mail me @ home", 8, "@"}, ExtractCase{"<a@b.c>", 2, "a@b.c"},
                                         ExtractCase{"(a@b.c)", 2, "a@b.c"}, ExtractCase{"mailto:a@b.c", 8, "a@b.c"},
                                         ExtractCase{"[a@b.c];", 2, "a@b.c"}, ExtractCase{"x+y@b.c", 3, "y@b.c"},
                                         ExtractCase{"a@@b.c", 1, "a@"}, ExtractCase{"a@@b.c", 2, "@b.c"},
                                         ExtractCase{"a@b@c", 3, "b@c"}, ExtractCase{"@", 0, "@"},
                                         ExtractCase{"write to user@example.com.", 13, "user@example.com."},
                                         ExtractCase{"\xD0\xB8" "a@b.c\xD0", 3, "a@b.c"},
                                         ExtractCase{"a\0@\0b"s, 2, "@"}));

TEST(Scanner, RunsStopAtEveryOtherByteWhereverItStands)
{
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        for (std::size_t before : {0u, 5u, 15u, 16u, 17u, 33u}) {
            const std::string text = std::string(before, 'a') + c + std::string(20, 'Z');
            const bool joins = IsAddressChar(c);
            EXPECT_EQ(vorlix::AddressRunEnd(text, 0), joins ? text.size() : before) << value << " " << before;
            EXPECT_EQ(vorlix::AddressRunStart(text, text.size()), joins ? 0 : before + 1) << value << " " << before;
        }
    }
}
