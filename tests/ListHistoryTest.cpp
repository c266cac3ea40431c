#include "ImportFixture.h"
#include "core/lists/ListHistory.h"

#include <gtest/gtest.h>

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
