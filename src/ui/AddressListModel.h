#pragma once

#include "core/lists/AddressList.h"
#include "core/lists/ListView.h"

#include <QAbstractTableModel>
#include <QItemSelection>

#include <functional>
#include <optional>
#include <vector>

// Shows an address list in a view, straight from the list's own storage, in
// three columns: the address, the times it was met, the source it was first
// met in. All of it, or only the addresses that contain a filter text; in the
// order found, or sorted by a column. The view learns of appended rows only
// when Refresh() is called, so a running import never disturbs it; the rows
// it shows can be read safely while the import appends more.
class TAddressListModel final : public QAbstractTableModel {
public:
    enum Column { ccAddress, ccTimesMet, ccSource, ccColumns };
    enum class Order { Found, Ascending, Descending };

    explicit TAddressListModel(vorlix::AddressList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Makes the rows appended since the last call visible.
    void Refresh();
    // Shows only the addresses containing `text` (letter case aside); an
    // empty text shows them all.
    void SetFilter(const QString& text);
    bool Filtered() const { return !FFilter.isEmpty(); }
    // Filtered, or in an order other than the one found.
    bool Arranged() const { return Filtered() || FOrder != Order::Found; }
    // A click on a column's header: sorted ascending by it, then descending,
    // then in the order found again. `offThread`, when given, runs the
    // sorting (on another thread), and returns once it is done.
    using OffThread = std::function<void(const std::function<void()>& work)>;
    void SortBy(int column, const OffThread& offThread = {});
    int SortColumn() const { return FSortColumn; }
    Order SortOrder() const { return FOrder; }
    // What the view shows, in its order.
    vorlix::ListView Shown() const;
    // The addresses at these list indices (ascending).
    vorlix::ListView Rows(const std::vector<std::size_t>& listIndices) const { return {FList, listIndices}; }
    // The shown rows at `rows`, in list order.
    std::vector<std::size_t> ListIndices(const QItemSelection& selection) const;
    // How a source is shown: a path as it is, the clipboard by kClipboardShown,
    // a message of a mailbox and an attachment without a name in Russian.
    inline static const QString kClipboardShown = QStringLiteral("Буфер обмена");
    static QString SourceText(const std::string& source);
    // The same in the words of the progress dialog, which reads "from" it.
    static QString ReadingSourceText(const std::string& source);
    // Runs `change` on the list (a deletion, an undo) and shows the list
    // anew; returns what `change` returns.
    template <typename Change>
    auto Edit(Change change)
    {
        const ResetAround reset(*this);
        return change();
    }
    // The rows the view would show of `list`, filtered and sorted as now;
    // empty when that is the list as it is. Reads `list` only, from any thread.
    std::vector<std::size_t> RowsShownOf(const vorlix::AddressList& list) const
    {
        return ArrangedRows(list, FOrder, FSortColumn);
    }
    // The same as Edit(), showing `rows`: RowsShownOf() the list as `change` leaves it.
    template <typename Change>
    auto EditShowing(std::vector<std::size_t> rows, Change change)
    {
        ResetAround reset(*this);
        reset.shown = &rows;
        return change();
    }

    // Runs `change`, which removes the list's items at `removed` (ascending),
    // and shows the rest as they were filtered and sorted, without looking
    // at the list again.
    template <typename Change>
    void EditRemoving(const std::vector<std::size_t>& removed, Change change)
    {
        ResetAround reset(*this);
        change();
        reset.removed = &removed;
    }

private:
    // However a change ends, the view is told the list anew: the rows shown
    // worked out again, or, after a removal that went through, moved up past
    // the removed ones.
    struct ResetAround {
        explicit ResetAround(TAddressListModel& view);
        ~ResetAround();
        ResetAround(const ResetAround&) = delete;
        ResetAround& operator=(const ResetAround&) = delete;
        TAddressListModel& model;
        const std::vector<std::size_t>* removed = nullptr;
        std::vector<std::size_t>* shown = nullptr; // worked out already
    };

    void RowsRemoved(const std::vector<std::size_t>& removed);
    std::size_t ListIndex(int row) const;
    // Works out the rows shown from the filter and the order.
    void ApplyView();
    void ShowRows(std::vector<std::size_t> rows);
    // The list indices shown in `order` by `sortColumn`, of those the filter
    // lets through; empty when that is the list as it is. Reads the list only.
    std::vector<std::size_t> ArrangedRows(const vorlix::AddressList& list, Order order, int sortColumn) const;

    vorlix::AddressList& FList;
    int FShown = 0;
    QString FFilter;
    int FSortColumn = -1;
    Order FOrder = Order::Found;
    std::vector<std::size_t> FRows; // while filtered or sorted: the list indices shown, in order
};
