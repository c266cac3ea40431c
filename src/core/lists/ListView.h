#pragma once

#include "core/lists/AddressList.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix {

// A list as it is shown: all of it, or only the rows a filter let through,
// in list order or the order the rows are given in.
class ListView {
public:
    // All of `list`.
    ListView(const AddressList& list) // implicit: a whole list is a view of itself
        : FList(list)
    {
    }
    // The rows of `list` at `rows`, in that order; `rows` must outlive the view.
    ListView(const AddressList& list, const std::vector<std::size_t>& rows)
        : FList(list)
        , FRows(&rows)
    {
    }

    std::size_t Count() const { return FRows ? FRows->size() : FList.Count(); }
    std::string_view At(std::size_t i) const { return FList.At(FRows ? (*FRows)[i] : i); }
    // Calls visit(i, item) for every row in order; cheaper than At() row by row.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        ForEachWhile([&](std::size_t i, std::string_view item) {
            visit(i, item);
            return true;
        });
    }
    // The same until visit returns false; whether every row was visited.
    template <typename Visit>
    bool ForEachWhile(Visit visit) const
    {
        const std::size_t count = Count();
        if (FRows) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!visit(i, FList.At((*FRows)[i]))) return false;
            }
            return true;
        }
        AddressList::InOrder items(FList);
        for (std::size_t i = 0; i < count; ++i) {
            if (!visit(i, items.Next())) return false;
        }
        return true;
    }
    // Calls visit(i, item, times met, first source) for every row in order
    // until it returns false; whether every row was visited.
    template <typename Visit>
    bool ForEachRecordWhile(Visit visit) const
    {
        const std::size_t count = Count();
        if (FRows) {
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t row = (*FRows)[i];
                if (!visit(i, FList.At(row), FList.TimesMet(row), FList.SourceOf(row))) return false;
            }
            return true;
        }
        AddressList::InOrder items(FList);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view item = items.Next();
            if (!visit(i, item, items.TimesMet(), items.Source())) return false;
        }
        return true;
    }

private:
    const AddressList& FList;
    const std::vector<std::size_t>* FRows = nullptr;
};

// The indices of the items that contain `text`, ignoring the case of ASCII
// letters, in list order.
std::vector<std::size_t> RowsContaining(const AddressList& list, std::string_view text);
// The list indices `rows` (in any order) once the items at `removed`
// (ascending) are gone: the removed ones left out, the others moved up.
std::vector<std::size_t> RowsAfterRemoval(std::vector<std::size_t> rows, std::span<const std::size_t> removed);
// Of `rows`, those whose items contain `text` as RowsContaining tells it, in
// their order: a filter whose text grew needs to look at what the shorter
// text let through only.
std::vector<std::size_t> RowsStillContaining(const AddressList& list, std::vector<std::size_t> rows,
                                             std::string_view text);
// Whether every item that contains `longer` contains `shorter` too (as
// RowsContaining tells it).
bool Narrows(std::string_view shorter, std::string_view longer);

// The `count` domains with the most addresses in `list` (the part after the
// last '@', letter case aside), most first, ties by name; with their counts.
std::vector<std::pair<std::string, std::size_t>> TopDomains(const AddressList& list, std::size_t count);

// What a list can be sorted by.
enum class ListColumn { Address, TimesMet, Source };
// The indices of all items, ascending by `column` (bytes for the texts);
// items that tie keep their list order.
std::vector<std::size_t> RowsSortedBy(const AddressList& list, ListColumn column);

} // namespace vorlix
