#include "core/lists/ListHistory.h"

#include <algorithm>
#include <iterator>

namespace vorlix {

namespace {
// Copies the next item of `from` into `into` with where and how often it was met.
void CopyNext(AddressList& into, AddressList::InOrder& from)
{
    const std::string_view item = from.Next();
    into.AddMet(item, from.TimesMet(), from.Source());
}
} // namespace

void ListHistory::Remove(std::span<const std::size_t> indices)
{
    if (indices.empty()) return;
    if (indices.size() == FList.Count()) {
        RemoveAll(); // handed over whole, not copied
        return;
    }
    Step step;
    step.indices.assign(indices.begin(), indices.end());
    step.markBefore = FMark;
    step.exports = FExports;
    step.items->SetFoldCase(FList.FoldsCase());
    for (const std::size_t index : indices) step.items->AddMet(FList.At(index), FList.TimesMet(index), FList.SourceOf(index));
    const auto exportedRemoved = std::lower_bound(indices.begin(), indices.end(), FMark) - indices.begin();
    FMark -= static_cast<std::size_t>(exportedRemoved);
    step.stored = FList.StoredIndices(indices);
    FList.RemoveAt(indices);
    step.storage = FList.StorageId();
    Keep(std::move(step));
}

void ListHistory::Clear()
{
    if (FList.Count() == 0) return;
    RemoveAll();
}

void ListHistory::RemoveAll()
{
    Step step;
    step.markBefore = FMark;
    step.exports = FExports;
    step.items->SetFoldCase(FList.FoldsCase());
    FList.Swap(*step.items);
    step.storage = FList.StorageId();
    FMark = 0;
    Keep(std::move(step));
}

void ListHistory::Keep(Step step)
{
    FSteps.push_back(std::move(step));
    if (FSteps.size() > kStepsKept) FSteps.pop_front();
}

std::size_t ListHistory::Undo()
{
    return Undo(Undone());
}

ListHistory::Undoing ListHistory::Undone(bool mayBeInPlace)
{
    if (FSteps.empty()) return {};
    Undoing undoing;
    undoing.inPlace = mayBeInPlace && CanUndoInPlace(FSteps.back());
    if (undoing.inPlace) {
        FList.IndexRemoved(FSteps.back().stored); // nothing for a clearing
        return undoing;
    }
    undoing.rebuilt = std::make_unique<AddressList>();
    Restore(*undoing.rebuilt, FList, FSteps.back());
    return undoing;
}

std::size_t ListHistory::Undo(Undoing undoing)
{
    if (FSteps.empty() || (!undoing.inPlace && !undoing.rebuilt)) return 0;
    Step step = std::move(FSteps.back());
    FSteps.pop_back();
    const std::size_t restored = step.items->Count();
    if (undoing.inPlace) {
        UndoInPlace(step);
    } else {
        FList.Swap(*undoing.rebuilt);
    }
    if (FExports == step.exports) {
        FMark = step.markBefore;
    } else {
        // Exported since: the restored items were not, nor is anything after the first of them.
        FMark = std::min(FMark, step.indices.empty() ? std::size_t{0} : step.indices.front());
    }
    return restored;
}

// The list a clearing left is still the empty one it put in place; or the
// removed items are still marked in the storage they were removed from, and
// none of them has been found again since.
bool ListHistory::CanUndoInPlace(const Step& step) const
{
    if (FList.StorageId() != step.storage) return false;
    if (step.indices.empty()) return FList.Count() == 0;
    if (!FList.Removed(step.stored)) return false;
    AddressList::InOrder removed(*step.items);
    for (std::size_t i = 0; i < step.items->Count(); ++i) {
        if (FList.IsInList(removed.Next())) return false;
    }
    return true;
}

void ListHistory::UndoInPlace(Step& step)
{
    if (step.indices.empty()) {
        FList.Swap(*step.items);
        return;
    }
    FList.Unmark(step.stored);
}

// Every restored item goes to its old index; the current items fill the
// places between, in their order.
void ListHistory::Restore(AddressList& into, const AddressList& current, const Step& step)
{
    into.SetFoldCase(current.FoldsCase());
    AddressList::InOrder restored(*step.items);
    AddressList::InOrder kept(current);
    std::size_t restoredLeft = step.items->Count();
    std::size_t keptLeft = current.Count();
    auto index = step.indices.begin();
    for (std::size_t place = 0; restoredLeft + keptLeft > 0; ++place) {
        const bool restoreHere =
            restoredLeft > 0 && (keptLeft == 0 || step.indices.empty() || *index == place);
        if (restoreHere) {
            CopyNext(into, restored);
            --restoredLeft;
            if (!step.indices.empty()) ++index;
        } else {
            CopyNext(into, kept);
            --keptLeft;
        }
    }
}

void ListHistory::Exported()
{
    FMark = FList.Count();
    ++FExports;
}

std::size_t ListHistory::Unexported() const
{
    return FList.Count() - std::min(FMark, FList.Count());
}

} // namespace vorlix
