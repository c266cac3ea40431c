#include "ImportFixture.h"
#include "core/lists/ListHistory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vorlix;

namespace {
class ListHistoryTest : public testing::Test {
protected:
    void Fill(std::initializer_list<const char*> items)
    {
        for (const char* item : items) list.Add(item);
    }
    void Remove(std::vector<std::size_t> indices) { history.Remove(indices); }
    std::vector<std::string> Shown() const { return Items(list); }

    AddressList list;
    ListHistory history{list};
};
} // namespace

TEST_F(ListHistoryTest, UndoPutsRemovedItemsBackInTheirPlaces)
{
    Fill({"a", "b", "c", "d", "e"});
    Remove({0, 2, 4});
    EXPECT_EQ(Shown(), (std::vector<std::string>{"b", "d"}));
    Remove({1});
    history.Clear();
    EXPECT_TRUE(Shown().empty());

    EXPECT_EQ(history.Undo(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(history.Undo(), 1u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(history.Undo(), 3u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.Undo(), 0u);
    // Restored items are items again: found again, they are not added twice.
    EXPECT_FALSE(list.Add("c"));
}

// Addresses found after a deletion stay after the restored ones; one found
// again in the meantime keeps its earlier place.
TEST_F(ListHistoryTest, ItemsAddedSinceFollowTheRestoredOnes)
{
    Fill({"a", "b", "c"});
    Remove({0, 1});
    Fill({"x", "a", "y"});
    history.Undo();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "x", "y"}));

    history.Clear();
    Fill({"b", "z"});
    history.Undo();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "x", "y", "z"}));
}

TEST_F(ListHistoryTest, KeepsTheLastFewSteps)
{
    for (std::size_t i = 0; i < ListHistory::kStepsKept + 5; ++i) list.Add("item" + std::to_string(i));
    for (std::size_t i = 0; i < ListHistory::kStepsKept + 2; ++i) Remove({0});
    std::size_t undone = 0;
    while (history.CanUndo()) undone += history.Undo();
    EXPECT_EQ(undone, ListHistory::kStepsKept);
    EXPECT_EQ(Shown().front(), "item2");
    EXPECT_EQ(Shown().size(), 13u);
}

TEST_F(ListHistoryTest, CountsWhatWasAddedSinceTheLastExport)
{
    Fill({"a", "b", "c"});
    EXPECT_EQ(history.Unexported(), 3u);
    EXPECT_FALSE(history.EverExported());
    history.Exported();
    EXPECT_TRUE(history.EverExported());
    Fill({"d", "e"});
    EXPECT_EQ(history.Unexported(), 2u);

    Remove({0});    // an exported one
    EXPECT_EQ(history.Unexported(), 2u);
    Remove({2, 3}); // the two new ones
    EXPECT_EQ(history.Unexported(), 0u);
    history.Undo();
    EXPECT_EQ(history.Unexported(), 2u);
    history.Undo();
    EXPECT_EQ(history.Unexported(), 2u);

    history.Clear();
    EXPECT_EQ(history.Unexported(), 0u);
    history.Undo();
    EXPECT_EQ(history.Unexported(), 2u);
}

// Restored after a later export, the items were not in it: they and all
// after them count as not exported, so that closing asks rather than loses.
TEST_F(ListHistoryTest, ItemsRestoredAfterAnExportCountAsUnexported)
{
    Fill({"a", "b", "c", "d"});
    history.Exported();
    Remove({1});
    history.Exported();
    EXPECT_EQ(history.Unexported(), 0u);
    history.Undo();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(history.Unexported(), 3u);
}

namespace {
// One list and its history, undoing in place where it can, or always by
// rebuilding the list.
struct Edited {
    explicit Edited(bool inPlace)
        : mayBeInPlace(inPlace)
    {
    }
    std::size_t Undo() { return history.Undo(history.Undone(mayBeInPlace)); }

    bool mayBeInPlace;
    AddressList list;
    ListHistory history{list};
};

// Everything a user or a later import can tell of a list: its items in
// order, how often each was met and where first, which items it holds.
std::vector<std::string> Seen(const AddressList& list, const std::vector<std::string>& everItem)
{
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        seen.push_back(std::string(list.At(i)) + " " + std::to_string(list.TimesMet(i)) + " " + list.SourceOf(i));
    }
    for (const std::string& item : everItem) seen.push_back(item + (list.IsInList(item) ? " held" : " not held"));
    return seen;
}
} // namespace

// Whatever happened between a deletion and its undo (more found, a deleted
// address found again, more than half deleted, a clearing), the undo in
// place leaves the list exactly as rebuilding it does.
TEST(ListHistoryUndoInPlace, LeavesTheListAsRebuildingItDoes)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Edited inPlace(true);
        Edited rebuilt(false);
        std::mt19937 random(seed);
        std::vector<std::string> everItem;
        for (int step = 0; step < 60; ++step) {
            const unsigned what = random() % 10;
            const std::size_t count = inPlace.list.Count();
            if (what < 3) { // found: new addresses, or ones met before (deleted or not)
                const std::string source = "file" + std::to_string(step);
                for (unsigned n = random() % 30 + 1; n > 0; --n) {
                    const bool old = !everItem.empty() && random() % 3 == 0;
                    const std::string item =
                        old ? everItem[random() % everItem.size()] : "a" + std::to_string(everItem.size()) + "@x.org";
                    if (!old) everItem.push_back(item);
                    for (Edited* edited : {&inPlace, &rebuilt}) {
                        edited->list.SetSource(source);
                        edited->list.Add(item);
                    }
                }
            } else if (what < 6 && count > 0) { // some rows deleted, now and then most of them
                std::vector<std::size_t> rows;
                const unsigned share = random() % 5 == 0 ? 80 : 15;
                for (std::size_t i = 0; i < count; ++i) {
                    if (random() % 100 < share) rows.push_back(i);
                }
                if (rows.empty()) rows.push_back(random() % count);
                inPlace.history.Remove(rows);
                rebuilt.history.Remove(rows);
            } else if (what == 6) {
                inPlace.history.Clear();
                rebuilt.history.Clear();
            } else {
                ASSERT_EQ(inPlace.Undo(), rebuilt.Undo()) << "seed " << seed << ", step " << step;
            }
            ASSERT_EQ(Seen(inPlace.list, everItem), Seen(rebuilt.list, everItem)) << "seed " << seed << ", step " << step;
            ASSERT_EQ(inPlace.history.Unexported(), rebuilt.history.Unexported());
        }
    }
}

struct InPlaceCase {
    const char* name;
    std::vector<std::string> foundSince; // after the deletion of "b" and "c" (or the clearing)
    bool clear;
    bool inPlace;
};

class UndoWhere : public testing::TestWithParam<InPlaceCase> {};

// An undo puts the rows back in place, the list not rebuilt, unless they
// are no longer there to be put back or one of them was found again.
TEST_P(UndoWhere, IsInPlaceWhileTheRemovedRowsAreThere)
{
    AddressList list;
    ListHistory history(list);
    for (const char* item : {"a", "b", "c", "d", "e", "f", "g"}) list.Add(item);
    if (GetParam().clear) {
        history.Clear();
    } else {
        history.Remove(std::vector<std::size_t>{1, 2});
    }
    for (const std::string& item : GetParam().foundSince) list.Add(item);
    ListHistory::Undoing undoing = history.Undone();
    EXPECT_EQ(undoing.inPlace, GetParam().inPlace);
    EXPECT_EQ(undoing.rebuilt == nullptr, GetParam().inPlace);
    EXPECT_EQ(history.Undo(std::move(undoing)), GetParam().clear ? 7u : 2u);
    EXPECT_EQ(list.At(1), "b");
}

INSTANTIATE_TEST_SUITE_P(
    ListHistory, UndoWhere,
    testing::Values(InPlaceCase{"RightAfterTheDeletion", {}, false, true},
                    InPlaceCase{"AfterOthersWereFound", {"x", "y", "a"}, false, true},
                    InPlaceCase{"NotWhenADeletedOneWasFoundAgain", {"x", "c"}, false, false},
                    InPlaceCase{"RightAfterAClearing", {}, true, true},
                    InPlaceCase{"NotWhenFoundAfterAClearing", {"x"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });
