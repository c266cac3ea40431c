/*
 * Checks AddressList against expectations worked out by plain means: order of arrival, duplicates,
 * growth under a concurrent reader, removal by index, and items from empty to 70 MiB. Bulk tests
 * recompute the item expected at a position from its index instead of storing it. The test with
 * rounds of removals applies each step to the list and to a simple mirror of it, then compares the
 * two by index, in order and by lookup.
 */
#include "ImportFixture.h"
#include "core/lists/AddressList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using vorlix::AddressList;

namespace {
std::string NumberedItem(std::size_t i)
{
    return "user" + std::to_string(i) + "@example.org";
}
} // namespace

TEST(AddressList, KeepsFirstComersInOrderAndPassesOverDuplicates)
{
    AddressList list;
    const std::pair<std::string, bool> adds[] = {
        {"b@x.y", true}, {"a@x.y", true}, {"b@x.y", false}, {"B@x.y", true}, {"a@x.y", false}, {"", true}, {"", false},
    };
    for (const auto& [item, appended] : adds) EXPECT_EQ(list.Add(item), appended) << item;
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b@x.y", "a@x.y", "B@x.y", ""}));
    EXPECT_TRUE(list.IsInList("B@x.y"));
    EXPECT_FALSE(list.IsInList("b@x.Y"));
}

TEST(AddressList, ComparesEveryByte)
{
    AddressList list;
    // The explicit length keeps the NUL and what follows it. Without it the string would end at
    // "a", and the next Add would meet a duplicate.
    const std::string withNul("a\0b", 3);
    EXPECT_TRUE(list.Add(withNul));
    EXPECT_TRUE(list.Add("a"));
    EXPECT_TRUE(list.Add(std::string(1'000'000, 'x')));
    // Differs from the item before it in the last byte alone, so a comparison that stops early
    // would refuse it.
    EXPECT_TRUE(list.Add(std::string(999'999, 'x') + 'y'));
    EXPECT_FALSE(list.Add(std::string(1'000'000, 'x')));
    EXPECT_EQ(list.At(0), withNul);
    EXPECT_EQ(list.Count(), 4u);
}

// Past about 400,000 items the index grows with a second thread's help.
TEST(AddressList, StaysExactAcrossManyItemsWithDuplicates)
{
    AddressList list;
    const std::size_t distinct = 700'000;
    for (std::size_t round = 0; round < 2; ++round) {
        // The first round finds every item new; the second finds every one a duplicate, which asks
        // the fully grown index about each of them.
        for (std::size_t i = 0; i < distinct; ++i) EXPECT_EQ(list.Add(NumberedItem(i)), round == 0);
    }
    ASSERT_EQ(list.Count(), distinct);
    for (std::size_t i = 0; i < distinct; i += 997) EXPECT_EQ(list.At(i), NumberedItem(i));
}

TEST(AddressList, ReadersSeeCompleteItemsWhileItGrows)
{
    AddressList list;
    const std::size_t total = 300'000;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> mismatches{0};
    std::thread reader([&] {
        while (!done) {
            const std::size_t count = list.Count();
            // Looks at the newest items, where one counted before its text was complete would
            // show. With a count of 1000 these are 936 to 999; the condition keeps the unsigned
            // subtraction from wrapping below 64.
            for (std::size_t i = count > 64 ? count - 64 : 0; i < count; ++i) {
                if (list.At(i) != NumberedItem(i)) ++mismatches;
            }
        }
    });
    for (std::size_t i = 0; i < total; ++i) list.Add(NumberedItem(i));
    done = true;
    // The join must come before the mismatches are read, or the reader could still be counting.
    reader.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(list.Count(), total);
}

TEST(AddressList, RemovedItemsGoAndMayComeBackAtTheEnd)
{
    AddressList list;
    for (const char* item : {"a@b.c", "d@e.f", "g@h.i", "j@k.l"}) list.Add(item);
    const std::size_t removed[] = {0, 2};
    list.RemoveAt(removed);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"d@e.f", "j@k.l"}));
    EXPECT_FALSE(list.IsInList("a@b.c"));
    EXPECT_TRUE(list.Add("a@b.c"));
    EXPECT_FALSE(list.Add("j@k.l"));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"d@e.f", "j@k.l", "a@b.c"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.Add("d@e.f"));
}

TEST(AddressList, RemovalFromALargeListKeepsTheRestInOrder)
{
    AddressList list;
    for (std::size_t i = 0; i < 100'000; ++i) list.Add(NumberedItem(i));
    std::vector<std::size_t> odd;
    for (std::size_t i = 1; i < 100'000; i += 2) odd.push_back(i);
    list.RemoveAt(odd);
    ASSERT_EQ(list.Count(), 50'000u);
    for (std::size_t i = 0; i < 50'000; i += 499) EXPECT_EQ(list.At(i), NumberedItem(2 * i));
    EXPECT_FALSE(list.IsInList(NumberedItem(1)));
}

namespace {
// A list beside a plain copy of what it should hold, checked item by item.
struct Mirrored {
    // What the list should report at this position. The count starts at 1 and rises with each
    // repeated Add; the source stays that of the Add that put the item in.
    struct Row {
        std::string item;
        std::uint64_t times;
        std::string source;
    };
    AddressList list;
    std::vector<Row> rows;
    // Holds the same items as the rows, so both must change together; it tells new from known
    // without a search through the rows.
    std::unordered_set<std::string> held;

    void Add(const std::string& item, const std::string& source)
    {
        // Set before the Add, since a new item takes the source in force at that moment.
        list.SetSource(source);
        const bool added = list.Add(item);
        const bool isNew = held.insert(item).second;
        EXPECT_EQ(added, isNew) << item;
        if (isNew) {
            rows.push_back({item, 1, source});
        } else {
            ++std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.item == item; })->times;
        }
    }
    // Needs ascending indices. Rows are erased from the back so that the remaining indices stay
    // right: for 1 and 3, row 3 goes first and row 1 has not moved.
    void RemoveAt(const std::vector<std::size_t>& indices)
    {
        list.RemoveAt(indices);
        for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
            held.erase(rows[*index].item);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }
    void Check(const std::vector<std::string>& gone) const
    {
        ASSERT_EQ(list.Count(), rows.size());
        AddressList::InOrder items(list);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(list.At(i), rows[i].item) << i;
            ASSERT_EQ(items.Next(), rows[i].item) << i;
            ASSERT_EQ(items.TimesMet(), rows[i].times) << i;
            ASSERT_EQ(items.Source(), rows[i].source) << i;
            ASSERT_EQ(list.SourceOf(i), rows[i].source) << i;
            ASSERT_TRUE(list.IsInList(rows[i].item)) << i;
        }
        // Some of these items have been added again since, so the set decides what to expect.
        for (const std::string& item : gone) ASSERT_EQ(list.IsInList(item), held.contains(item)) << item;
    }
};
} // namespace

// Rounds of removals (marked, then stored anew once most are gone), each
// followed by items new and old, some removed before, enough to grow the
// index past the removed items' slots; letter case folded half way.
TEST(AddressList, RemovalsMarkedAndStoredAnewKeepEverythingElse)
{
    Mirrored mirrored;
    std::vector<std::string> gone;
    std::size_t next = 0;
    for (int round = 0; round < 8; ++round) {
        const std::string source = "file" + std::to_string(round);
        for (std::size_t i = 0; i < 3000; ++i, ++next) mirrored.Add(NumberedItem(next), source);
        // The list of removed items is never shortened, so one picked here may already be back and
        // then only raises its count.
        for (std::size_t i = 0; i < gone.size(); i += 3) mirrored.Add(gone[i], source); // found again
        std::vector<std::size_t> indices;
        // In rounds 2 and 5 the extra ++i below adds to the step, so two rows of three go: round 2
        // picks 2, 3, 5, 6, 8, 9. The other rounds take one row in 5 to 12.
        const std::size_t step = round % 3 == 2 ? 2 : 5 + static_cast<std::size_t>(round); // some rounds remove most
        for (std::size_t i = static_cast<std::size_t>(round) % 4; i < mirrored.rows.size(); i += step) {
            indices.push_back(i);
            // This can step one past the last row; such an index is popped after the loop.
            if (round % 3 == 2) indices.push_back(++i); // two in a row
        }
        while (!indices.empty() && indices.back() >= mirrored.rows.size()) indices.pop_back();
        for (const std::size_t index : indices) gone.push_back(mirrored.rows[index].item);
        mirrored.RemoveAt(indices);
        mirrored.Check(gone);
        // The items are all lower case, so folding makes no two of them equal and the mirror stays
        // valid.
        if (round == 4) mirrored.list.SetFoldCase(true); // places every item anew
        mirrored.Check(gone);
    }
}

// Lengths around the points where the stored length takes one byte more,
// and items too large for a block of their own size, between small ones, so
// that reading in order jumps from block to block.
TEST(AddressList, KeepsItemsOfEveryLengthAcrossBlocks)
{
    AddressList list;
    std::vector<std::string> added;
    // The round number appended below adds one or two bytes: 126 becomes 127 in rounds 0 to 9 and
    // 128 from round 10 on.
    const std::size_t lengths[] = {0, 1, 126, 127, 128, 129, 16'382, 16'383, 16'384, 3'000'000, 5, 2'097'150, 7};
    for (std::size_t round = 0; round < 40; ++round) {
        for (const std::size_t length : lengths) {
            std::string item(length, static_cast<char>('a' + round % 26));
            if (!item.empty()) item.back() = static_cast<char>('0' + round % 10);
            item += std::to_string(round);
            // A few items do repeat: length 1 in round 1 gives "11", and so does length 0 in round
            // 11.
            if (list.Add(item)) added.push_back(item);
            EXPECT_FALSE(list.Add(item));
        }
    }
    ASSERT_EQ(list.Count(), added.size());
    AddressList::InOrder inOrder(list);
    for (std::size_t i = 0; i < added.size(); ++i) {
        ASSERT_EQ(list.At(i), added[i]) << i;
        ASSERT_EQ(inOrder.Next(), added[i]) << i;
        ASSERT_TRUE(list.IsInList(added[i])) << i;
    }
}

// An entry of tens of megabytes (a run of address characters without end)
// lives in a file-backed block; it is found, compared and listed like any.
TEST(AddressList, HugeEntriesAreKeptLikeAnyOther)
{
    vorlix::AddressList list;
    std::string huge(70u << 20, 'h');
    huge[huge.size() / 2] = '@';
    EXPECT_TRUE(list.Add("before@x.example"));
    EXPECT_TRUE(list.Add(huge));
    EXPECT_TRUE(list.Add("after@x.example"));
    EXPECT_FALSE(list.Add(huge));
    // Length and all other bytes still agree, so only a comparison that reaches the end can tell
    // the two apart.
    huge.back() = 'i';
    EXPECT_FALSE(list.IsInList(huge));
    huge.back() = 'h';
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(1), huge);
    EXPECT_EQ(list.At(2), "after@x.example");
}
