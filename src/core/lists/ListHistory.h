#pragma once

#include "core/lists/AddressList.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace vorlix {

// The user's edits of one list: deletions that can be undone, the last few of
// them, and which of its addresses have been exported.
//
// Exported addresses are those before a mark: the list as it stood at its
// last whole export. Addresses found later are appended after it; deleting
// and restoring move it with the addresses they take out and put back.
class ListHistory {
public:
    static constexpr std::size_t kStepsKept = 10;

    explicit ListHistory(AddressList& list)
        : FList(list)
    {
    }

    // Removes the items at `indices` (ascending, each below the count), or
    // all of them, keeping them for Undo().
    void Remove(std::span<const std::size_t> indices);
    void Clear();

    bool CanUndo() const { return !FSteps.empty(); }
    // Puts the items of the last removal back where they were, before any
    // added since that now follow them (an item found again in the meantime
    // keeps its earlier place). Returns how many came back.
    std::size_t Undo();
    // The same in two steps, so that the first, which takes the time, may
    // run on another thread while others only read the list's items: the
    // undo worked out, then Undo() taking it, at once (the list unchanged
    // between). Where the removed items are still there, marked (nothing
    // stored anew since, none of them found again), the first puts them
    // back into the list's index and the second takes their marks off;
    // otherwise the first rebuilds the list as Undo() would leave it, aside.
    // `mayBeInPlace` false: rebuilt in any case.
    struct Undoing {
        bool inPlace = false;
        std::unique_ptr<AddressList> rebuilt; // when not in place
    };
    Undoing Undone(bool mayBeInPlace = true);
    std::size_t Undo(Undoing undoing);

    // The whole list was exported.
    void Exported();
    bool EverExported() const { return FExports > 0; }
    // How many addresses were added since the last whole export.
    std::size_t Unexported() const;

private:
    struct Step {
        std::unique_ptr<AddressList> items = std::make_unique<AddressList>(); // removed, in list order
        std::vector<std::size_t> indices; // where they were; empty when the list was cleared
        std::vector<std::size_t> stored;  // their stored places, marked in the list
        std::uint64_t storage = 0;        // the list's StorageId() once they were removed
        std::size_t markBefore = 0;
        std::size_t exports = 0; // whole exports made before it
    };
    void RemoveAll();
    void Keep(Step step);
    static void Restore(AddressList& into, const AddressList& current, const Step& step);
    bool CanUndoInPlace(const Step& step) const;
    void UndoInPlace(Step& step);

    AddressList& FList;
    std::deque<Step> FSteps;
    std::size_t FMark = 0;
    std::size_t FExports = 0;
};

} // namespace vorlix
