#include "core/lists/ListMerge.h"

#include "core/lists/ExclusionList.h"
#include "core/lists/ListFormats.h"
#include "core/base/FileSystem.h"

#include "CaseName.h"
#include "ImportFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace vorlix;

namespace {
// The records of `text`, read as a Tsv list from a file.
std::optional<RecordFaultAt> MergeText(ListMerge& merge, std::string text,
                                       std::size_t mostLineBytes = ListMerge::kMostLineBytes)
{
    TempDir dir;
    const UniqueFd list(::open(dir.Write("list.tsv", text).c_str(), O_RDONLY));
    RunControl control;
    return merge.AddAll(list.Get(), control, mostLineBytes);
}
} // namespace

struct RoundTripCase {
    const char* name;
    std::string address;
    std::uint64_t times;
    std::string source;
};

class TsvRecordRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TsvRecordRoundTrip, ReadsBackWhatWasWritten)
{
    const RoundTripCase& c = GetParam();
    std::string line = RecordText(RecordFormat::Tsv, c.address, c.times, c.source);
    ASSERT_EQ(line.back(), '\n');
    // RecordText ends its record with a line feed, while ParseTsvRecord takes the line without
    // one.
    line.pop_back();
    ListRecord record;
    EXPECT_EQ(ParseTsvRecord(line, record), std::nullopt);
    EXPECT_EQ(record.address, c.address);
    EXPECT_EQ(record.times, c.times);
    EXPECT_EQ(record.source, c.source);
}

// Tabs, line breaks and backslashes in a source would break the record unless escaped. dir\t\n
// here holds real backslashes before letters and must not come back as a tab and a line break. The
// large count is 2^64 - 1, the most the field can hold. A bad candidate passes as an address
// because it contains an @.
INSTANTIATE_TEST_SUITE_P(
    Records, TsvRecordRoundTrip,
    testing::Values(RoundTripCase{"plain", "ann@example.org", 1, "mail/a.txt"},
                    RoundTripCase{"escapedCharactersInTheName", "b@x.org", 3, "a\tb\nc\rd\\e.txt"},
                    RoundTripCase{"backslashBeforeALetter", "c@x.org", 2, "dir\\t\\n"},
                    RoundTripCase{"bytesThatAreNoUtf8", "d@x.org", 5, "bad\xff\xfe.txt"},
                    RoundTripCase{"insideContainers", "e@x.org", 7, "mail.eml \u203A box.zip \u203A a.txt"},
                    RoundTripCase{"noSource", "f@x.org", 1, ""},
                    RoundTripCase{"aLargeCount", "g@x.org", 18446744073709551615ULL, "-"},
                    RoundTripCase{"aBadCandidate", "two@@at..", 1, "notes"}),
    ByName());

struct FaultCase {
    const char* name;
    std::string line;
    RecordFault fault;
};

class TsvRecordFault : public testing::TestWithParam<FaultCase> {};

TEST_P(TsvRecordFault, IsNamed)
{
    ListRecord record;
    EXPECT_EQ(ParseTsvRecord(GetParam().line, record), GetParam().fault);
}

// A record has exactly three fields, and its address needs an @. The count must be plain decimal
// digits from 1 up to 2^64 - 1: the case past the range is exactly 2^64. An empty count, a sign, a
// leading zero or trailing text is refused rather than read in part.
INSTANTIATE_TEST_SUITE_P(
    Lines, TsvRecordFault,
    testing::Values(FaultCase{"aPlainListLine", "ann@example.org", RecordFault::FieldCount},
                    FaultCase{"twoFields", "ann@example.org\t1", RecordFault::FieldCount},
                    FaultCase{"fourFields", "ann@example.org\t1\ta\tb", RecordFault::FieldCount},
                    FaultCase{"anEmptyLine", "", RecordFault::FieldCount},
                    FaultCase{"anUnknownEscape", "ann@example.org\t1\ta\\x", RecordFault::Escape},
                    FaultCase{"aBackslashLast", "ann@example.org\t1\ta\\", RecordFault::Escape},
                    FaultCase{"noAt", "example.org\t1\ta", RecordFault::NoAddress},
                    FaultCase{"noCount", "ann@example.org\t\ta", RecordFault::Count},
                    FaultCase{"aZeroCount", "ann@example.org\t0\ta", RecordFault::Count},
                    FaultCase{"aLeadingZero", "ann@example.org\t01\ta", RecordFault::Count},
                    FaultCase{"aNegativeCount", "ann@example.org\t-1\ta", RecordFault::Count},
                    FaultCase{"aCountPastItsRange", "ann@example.org\t18446744073709551616\ta", RecordFault::Count},
                    FaultCase{"aCountWithText", "ann@example.org\t3x\ta", RecordFault::Count}),
    ByName());

TEST(ListMerge, AddsCountsKeepsFirstSourcesAndOrderAcrossParts)
{
    AddressList good;
    AddressList bad;
    ListMerge merge(good, bad, nullptr);
    EXPECT_EQ(MergeText(merge, "ann@x.org\t2\tpart1/a\nbob@x.org\t1\tpart1/b\n"), std::nullopt);
    EXPECT_EQ(MergeText(merge, "carl@x.org\t4\tpart2/c\nann@x.org\t3\tpart2/a\n"), std::nullopt);
    EXPECT_EQ(MergeText(merge, "lone@\t2\tpart2/c\n"), std::nullopt);
    EXPECT_EQ(MergeText(merge, "lone@\t1\tpart3/d\nbob@x.org\t300\tpart3/d\n"), std::nullopt);

    // ann@ has 2 + 3 = 5 and bob@ 1 + 300 = 301, each with the source of its first record. carl@
    // first came in the second part and so stands after both.
    EXPECT_EQ(Contents(good), (std::vector<Filed>{{"ann@x.org", 5, "part1/a"}, {"bob@x.org", 301, "part1/b"},
                                            {"carl@x.org", 4, "part2/c"}}));
    EXPECT_EQ(Contents(bad), (std::vector<Filed>{{"lone@", 3, "part2/c"}}));
}

TEST(ListMerge, FoldsCaseAndLeavesOutExcludedAddressesAsOneRunWould)
{
    AddressList good;
    AddressList bad;
    good.SetFoldCase(true);
    bad.SetFoldCase(true);
    ExclusionList exclusions;
    exclusions.AddLines("@quiet.example\n");
    ListMerge merge(good, bad, &exclusions);
    EXPECT_EQ(MergeText(merge, "Ann@X.org\t1\ta\nme@quiet.example\t2\ta\nBAD@\t1\ta\n"), std::nullopt);
    EXPECT_EQ(MergeText(merge, "ann@x.org\t2\tb\nyou@Quiet.Example\t1\tb\nbad@\t1\tb\n"), std::nullopt);

    EXPECT_EQ(Contents(good), (std::vector<Filed>{{"Ann@X.org", 3, "a"}}));
    EXPECT_EQ(Contents(bad), (std::vector<Filed>{{"BAD@", 2, "a"}}));
    // Counts records, not times met: me@ has a count of 2 and you@ of 1, which gives 2 and not 3.
    EXPECT_EQ(merge.Excluded(), 2);
}

struct ListFaultCase {
    const char* name;
    std::string text;
    RecordFault fault;
    std::uint64_t line;
};

class ListFault : public testing::TestWithParam<ListFaultCase> {};

TEST_P(ListFault, EndsTheReadingWithItsLine)
{
    AddressList good;
    AddressList bad;
    ListMerge merge(good, bad, nullptr);
    const auto fault = MergeText(merge, GetParam().text, 32);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->fault, GetParam().fault);
    EXPECT_EQ(fault->line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListFault,
    testing::Values(ListFaultCase{"aMalformedLine", "ann@x.org\t1\ta\nbob@x.org\t1\n", RecordFault::FieldCount, 2},
                    ListFaultCase{"aListCutShort", "ann@x.org\t1\ta\nbob@x.org\t1\tb", RecordFault::LineEnd, 2},
                    ListFaultCase{"aPlainListGivenByMistake", "ann@x.org\n", RecordFault::FieldCount, 1},
                    // The line's bound is 32 bytes here: a line of 32 with its end is read, 33 is not.
                    ListFaultCase{"aLinePastTheBound",
                                  "ann@x.org\t1\t" + std::string(19, 's') + "\n" + "bob@x.org\t1\t" +
                                      std::string(20, 's') + "\n",
                                  RecordFault::TooLong, 2},
                    ListFaultCase{"aLinePastTheBoundWithoutItsEnd", std::string(40, 'x'), RecordFault::TooLong, 1}),
    ByName());

TEST(ListMerge, AnEmptyListAddsNothing)
{
    AddressList good;
    AddressList bad;
    ListMerge merge(good, bad, nullptr);
    EXPECT_EQ(MergeText(merge, ""), std::nullopt);
    // The counts are unsigned and cannot cancel out, so a sum of zero means that both lists are
    // empty.
    EXPECT_EQ(good.Count() + bad.Count(), 0U);
}

TEST(ListMerge, CountsStopAtTheLargestInsteadOfWrapping)
{
    AddressList good;
    AddressList bad;
    ListMerge merge(good, bad, nullptr);
    EXPECT_EQ(MergeText(merge, "ann@x.org\t18446744073709551615\ta\nann@x.org\t2\tb\n"), std::nullopt);
    EXPECT_EQ(Contents(good), (std::vector<Filed>{{"ann@x.org", 18446744073709551615u, "a"}}));
}

// A list that went through a tool writing CRLF line ends: the CR is the line
// end's, never part of the source (a CR of the text is written escaped).
TEST(ListMerge, ACrlfLineEndIsALineEnd)
{
    AddressList good;
    AddressList bad;
    ListMerge merge(good, bad, nullptr);
    EXPECT_EQ(MergeText(merge, "ann@x.org\t2\tpart1/a\r\nbob@x.org\t1\tpart1/b\\r\r\n"), std::nullopt);
    EXPECT_EQ(Contents(good), (std::vector<Filed>{{"ann@x.org", 2, "part1/a"}, {"bob@x.org", 1, "part1/b\r"}}));
}
