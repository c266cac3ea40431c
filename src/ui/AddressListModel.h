#pragma once

#include "core/AddressList.h"

#include <QAbstractListModel>

// Shows an address list in a view. The view learns of appended rows only
// when Refresh() is called, so a running import never disturbs it; the rows
// it shows can be read safely while the import appends more.
class TAddressListModel final : public QAbstractListModel {
public:
    explicit TAddressListModel(const vorlix::AddressList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Makes the rows appended since the last call visible.
    void Refresh();

private:
    const vorlix::AddressList& FList;
    int FShown = 0;
};
