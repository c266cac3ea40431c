#pragma once

#include "core/AddressList.h"
#include "core/ListView.h"

#include <QAbstractListModel>

#include <vector>

// Shows an address list in a view, straight from the list's own storage: all
// of it, or only the addresses that contain a filter text. The view learns of
// appended rows only when Refresh() is called, so a running import never
// disturbs it; the rows it shows can be read safely while the import appends
// more.
class TAddressListModel final : public QAbstractListModel {
public:
    explicit TAddressListModel(vorlix::AddressList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Makes the rows appended since the last call visible.
    void Refresh();
    // Shows only the addresses containing `text` (letter case aside); an
    // empty text shows them all.
    void SetFilter(const QString& text);
    bool Filtered() const { return !FFilter.isEmpty(); }
    // What the view shows, in list order.
    vorlix::ListView Shown() const;
    // The addresses at these list indices (ascending).
    vorlix::ListView Rows(const std::vector<std::size_t>& listIndices) const { return {FList, listIndices}; }
    // The shown rows at `rows`, in list order.
    std::vector<std::size_t> ListIndices(const QModelIndexList& rows) const;
    // Runs `change` on the list (a deletion, an undo) and shows the list
    // anew; returns what `change` returns.
    template <typename Change>
    auto Edit(Change change)
    {
        beginResetModel();
        // However the change ends, the view is told the list anew.
        struct EndReset {
            TAddressListModel& model;
            ~EndReset()
            {
                model.ApplyFilter();
                model.endResetModel();
            }
        } end{*this};
        return change();
    }

private:
    std::size_t ListIndex(int row) const;
    void ApplyFilter();

    vorlix::AddressList& FList;
    int FShown = 0;
    QString FFilter;
    std::vector<std::size_t> FRows; // while filtered: the list indices shown
};
