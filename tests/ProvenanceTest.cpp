// Where each address was first met, how often it was met, the do-not-mail
// list and letter case folded.
#include "FileErrors.h"
#include "ImportFixture.h"
#include "CaseName.h"
#include "core/base/Errors.h"
#include "core/base/SourceNames.h"
#include "core/lists/ExclusionList.h"
#include "core/lists/ListHistory.h"

#include <unistd.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace vorlix;

namespace {

// Equality goes member by member, so comparing two vectors of these checks the order of the list
// along with each address, count and source.
struct Met {
    std::string address;
    std::uint64_t times;
    std::string source;
    bool operator==(const Met&) const = default;
};

void PrintTo(const Met& met, std::ostream* out)
{
    *out << met.address << " x" << met.times << " in '" << met.source << "'";
}

// Reads by position and copies each address into a string of its own, so a result taken before an
// edit of the list still holds afterwards.
std::vector<Met> Provenance(const AddressList& list)
{
    std::vector<Met> all;
    for (std::size_t i = 0; i < list.Count(); ++i) all.push_back({std::string(list.At(i)), list.TimesMet(i), list.SourceOf(i)});
    return all;
}

// The same, read in order.
std::vector<Met> ProvenanceInOrder(const AddressList& list)
{
    std::vector<Met> all;
    AddressList::InOrder items(list);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        // Next moves on to the item that TimesMet and Source then speak of, since neither takes a
        // position. It must come first in each round, and the bound on Count keeps it from being
        // called past the end.
        const std::string_view item = items.Next();
        all.push_back({std::string(item), items.TimesMet(), items.Source()});
    }
    return all;
}

class Provenances : public ImportFixture {};

TEST_F(Provenances, NamedFilesAndAWalkedFolderGiveCountsAndFirstPaths)
{
    // The file is named before the folder, so it is read first and stays the source of all it
    // holds. Ann stands twice here and once in three.txt, which makes 3, and bob once here and
    // once in two.txt, which makes 2. With no dot after the @, x@y goes to the bad list, where it
    // is counted across files in the same way.
    const std::string first = dir.Write("one.txt", "ann@a.example bob@b.example ann@a.example x@y\n");
    dir.Write("tree/sub/two.txt", "bob@b.example cid@c.example x@y\n");
    dir.Write("tree/three.txt", "ann@a.example\n");
    ASSERT_EQ(ImportFiles({first, dir / "tree"}), RunOutcome::Finished);
    const std::vector<Met> expected = {
        {"ann@a.example", 3, first},
        {"bob@b.example", 2, first},
        {"cid@c.example", 1, dir / "tree/sub/two.txt"},
    };
    EXPECT_EQ(Provenance(good), expected);
    EXPECT_EQ(ProvenanceInOrder(good), expected);
    EXPECT_EQ(Provenance(bad), (std::vector<Met>{{"x@y", 2, first}}));
}

// Pasted text has no path, so a fixed constant stands in as its source, and repeats within the
// text still count.
TEST_F(Provenances, TheClipboardHasANameOfItsOwn)
{
    ImportRequest request;
    request.FSource = ImportSource::isClipboard;
    request.FClipboardText = "ann@a.example ann@a.example";
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Provenance(good), (std::vector<Met>{{"ann@a.example", 2, std::string(kClipboardSource)}}));
}

TEST(ProvenanceOfAList, CountsPastWhatAnEntryHoldsAndKeepsThemThroughEdits)
{
    AddressList list;
    list.SetSource("first.txt");
    list.Add("a@x.example");
    list.SetSource("second.txt");
    for (int i = 0; i < 1000; ++i) list.Add("b@x.example");
    // Met again while second.txt is the current source: the count rises to 2, but the source stays
    // first.txt, because only the first meeting sets it.
    list.Add("a@x.example");
    list.SetSource("third.txt");
    list.Add("c@x.example");
    const std::vector<Met> all = {{"a@x.example", 2, "first.txt"},
                                  {"b@x.example", 1000, "second.txt"},
                                  {"c@x.example", 1, "third.txt"}};
    EXPECT_EQ(Provenance(list), all);

    ListHistory history(list);
    // Positions shift down after a removal, so b and c are left at 0 and 1. Undo must put a back
    // at position 0 with its count of 2 and its source, not as a newly added item.
    const std::size_t first[] = {0};
    history.Remove(first);
    EXPECT_EQ(Provenance(list), (std::vector<Met>{all[1], all[2]}));
    history.Undo();
    EXPECT_EQ(Provenance(list), all);
    history.Clear();
    history.Undo();
    // Read in order this time, so that the other way of reading is also checked on a list that was
    // emptied and restored.
    EXPECT_EQ(ProvenanceInOrder(list), all);
    const std::size_t middle[] = {1};
    // This removal is made on the list itself and not through the history, so it comes last, after
    // every Undo.
    list.RemoveAt(middle);
    EXPECT_EQ(Provenance(list), (std::vector<Met>{all[0], all[2]}));
}

// A source set later applies only to what is added after it; the item already there keeps its
// empty source.
TEST(ProvenanceOfAList, ItemsAddedWithoutASourceHaveNone)
{
    AddressList list;
    list.Add("a@x.example");
    list.SetSource("later.txt");
    list.Add("b@x.example");
    EXPECT_EQ(Provenance(list), (std::vector<Met>{{"a@x.example", 1, ""}, {"b@x.example", 1, "later.txt"}}));
}

// The first three spellings fold to one entry, which gives a count of 3 under the spelling that
// came first. Lookups fold as well, so a fourth spelling is still found.
TEST(FoldingCase, KeepsTheFirstSpellingAndCountsEveryOne)
{
    AddressList list;
    list.SetFoldCase(true);
    for (const char* item : {"Ann@Example.org", "ann@example.org", "ANN@EXAMPLE.ORG", "bob@example.org"}) list.Add(item);
    EXPECT_EQ(Provenance(list), (std::vector<Met>{{"Ann@Example.org", 3, ""}, {"bob@example.org", 1, ""}}));
    EXPECT_TRUE(list.IsInList("aNN@example.ORG"));
    // Only ASCII letters are folded.
    EXPECT_TRUE(list.Add("ann@example.org\xC3\x84"));
    // In UTF-8 these two endings are the capital and the small form of one letter. Their bytes
    // differ and are not folded, so the second address is new as well.
    EXPECT_TRUE(list.Add("ann@example.org\xC3\xA4"));
}

TEST(FoldingCase, TurnedOnForAListThatHoldsItemsFindsThemAnyCase)
{
    AddressList list;
    for (int i = 0; i < 5000; ++i) list.Add("User" + std::to_string(i) + "@Example.org");
    // Items added before the switch must be found by their folded form too, not just those added
    // later. The items went in by number, so user4321 is at position 4321, and the refused Add
    // raises its count from 1 to 2.
    list.SetFoldCase(true);
    EXPECT_FALSE(list.Add("user4321@example.org"));
    EXPECT_EQ(list.TimesMet(4321), 2u);
    list.SetFoldCase(false);
    EXPECT_TRUE(list.Add("user4321@example.org"));
}

TEST(FoldingCase, IsOffByDefault)
{
    AddressList list;
    EXPECT_TRUE(list.Add("ann@example.org"));
    EXPECT_TRUE(list.Add("Ann@example.org"));
}

TEST(Exclusions, ByAddressOrDomainWithLetterCaseAside)
{
    ExclusionList list;
    // Blanks around an entry and CR LF line ends are dropped, and neither the empty line nor the
    // lone @ may shut out any of the addresses below.
    list.AddLines("  Stop@Example.org \r\n\n@Quiet.Example\n@\n");
    const std::tuple<const char*, bool> cases[] = {
        {"stop@example.org", true},      {"STOP@EXAMPLE.ORG", true},   {"stop@other.org", false},
        {"anyone@quiet.example", true},  {"x@deep.sub.QUIET.example", true}, {"x@notquiet.example", false},
        {"x@quiet.example.org", false},  {"quiet.example", false},    {"x@example", false},
    };
    for (const auto& [address, excluded] : cases) EXPECT_EQ(list.Excludes(address), excluded) << address;
}

TEST(Exclusions, AMissingFileIsToldByItsFileError)
{
    ExclusionList list;
    EXPECT_EQ(FileFailureOf([&] { list.AddFile("/nonexistent/exclude.txt"); }), "errno " + std::to_string(ENOENT));
}

// A list's file is a regular file of bounded size: anything else is told at
// once for what it is, never waited for (a pipe without a writer) nor read
// without end (/dev/zero).
TEST(Exclusions, OnlyARegularFileOfBoundedSizeIsAList)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.Write("huge.txt", "");
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(ExclusionList::kMostBytes + 1)), 0); // sparse
    const std::pair<std::string, FileFault> cases[] = {
        {dir.Path(), FileFault::Folder}, {fifo, FileFault::NotAFile}, {"/dev/zero", FileFault::NotAFile},
        {huge, FileFault::TooLarge}};
    for (const auto& [path, fault] : cases) {
        ExclusionList list;
        try {
            list.AddFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.Fault(), fault) << path;
        }
        EXPECT_THROW(LoadExclusionText(path), FileError) << path;
    }
}

class ExcludedImport : public ImportFixture {};

TEST_F(ExcludedImport, KeepsOutGoodAddressesOnlyAndCountsEachOnce)
{
    auto exclusions = std::make_shared<ExclusionList>();
    exclusions->AddLines("ann@a.example\n@b.example\n");
    ImportRequest request;
    // Ann in both spellings counts as one excluded address and bob as the second, which gives 2.
    // The last address ends with a dot, so it is bad, and the exclusion of its domain does not
    // touch it. The two new ones are cid and that bad address.
    request.FFiles = {dir.Write("in.txt", "ANN@a.example cid@c.example bob@b.example ann@a.example x@b.example.\n")};
    request.FExclusions = exclusions;
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Items(good), std::vector<std::string>{"cid@c.example"});
    EXPECT_EQ(Items(bad), std::vector<std::string>{"x@b.example."});
    EXPECT_EQ(run.ExcludedCount(), 2);
    EXPECT_EQ(run.NewCount(), 2);
}

TEST_F(ExcludedImport, IgnoringCaseAppliesToBothLists)
{
    ImportRequest request;
    request.FFiles = {dir.Write("in.txt", "Ann@a.example ann@A.example x@Y x@y\n")};
    request.FIgnoreCase = true;
    ASSERT_EQ(run.Run(request), RunOutcome::Finished);
    EXPECT_EQ(Provenance(good), (std::vector<Met>{{"Ann@a.example", 2, request.FFiles[0]}}));
    EXPECT_EQ(Provenance(bad), (std::vector<Met>{{"x@Y", 2, request.FFiles[0]}}));
}

} // namespace

namespace {
TEST(ExclusionFile, IsEmptyWhereThereIsNoneAndKeptWholeOrNotAtAll)
{
    TempDir dir;
    EXPECT_EQ(LoadExclusionText(dir / "none.txt"), "");
    dir.Write("config", "a file where the folder should be");
    EXPECT_EQ(LoadExclusionText(dir / "config/exclude.txt"), "");
    EXPECT_EQ(FileFailureOf([&] { SaveExclusionText(dir / "config/exclude.txt", "a@b.example\n"); }),
              "unwritable " + dir / "config/exclude.txt");
    SaveExclusionText(dir / "exclude.txt", "a@b.example\n@c.example\n");
    EXPECT_EQ(LoadExclusionText(dir / "exclude.txt"), "a@b.example\n@c.example\n");
    EXPECT_THROW(LoadExclusionText(dir.Path()), FileError); // a folder cannot be read as a list
}
} // namespace

// Holds a source as the list stores it and the text a reader should see for it; the name only
// labels the test.
struct WordedCase {
    const char* name;
    std::string source;
    std::string worded;
};

class SourceCodes : public testing::TestWithParam<WordedCase> {};

// The words a front end gives, odd ones so that each shows where it went.
TEST_P(SourceCodes, AreEachPutInTheFrontEndsWords)
{
    const SourceWords words{"CLIP", "STDIN", "msg", "att"};
    EXPECT_EQ(WordedSource(GetParam().source, words), GetParam().worded);
}

// The two cases with a NUL pass their length, 9 and 4, because a string built from the bare
// literal would end at the NUL. A NUL that starts no known code is dropped and the text around it
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Names, SourceCodes,
    testing::Values(WordedCase{"aPathAsItIs", "mail/box.mbox", "mail/box.mbox"},
                    WordedCase{"theClipboard", std::string(kClipboardSource), "CLIP"},
                    WordedCase{"standardInput", std::string(kStandardInputShown), "STDIN"},
                    WordedCase{"aMessage", "box.mbox › " + PlaceName(Place::Message, 12), "box.mbox › msg 12"},
                    WordedCase{"anAttachmentInAMessage",
                               "box › " + PlaceName(Place::Message, 3) + " › " + PlaceName(Place::Attachment, 1) +
                                   " › a.txt",
                               "box › msg 3 › att 1 › a.txt"},
                    WordedCase{"aNulThatStartsNoCode", std::string("odd\0?name", 9), "odd?name"},
                    WordedCase{"aNulAtTheEnd", std::string("odd\0", 4), "odd"}),
    ByName());
