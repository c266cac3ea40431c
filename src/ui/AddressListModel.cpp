#include "ui/AddressListModel.h"

#include <algorithm>
#include <climits>

TAddressListModel::TAddressListModel(const vorlix::AddressList& list, QObject* parent)
    : QAbstractListModel(parent)
    , FList(list)
{
}

int TAddressListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FShown;
}

QVariant TAddressListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FShown) return {};
    const std::string_view item = FList.At(static_cast<std::size_t>(index.row()));
    // Items hold only address characters and '@', all ASCII.
    return QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()));
}

void TAddressListModel::Refresh()
{
    const int count = static_cast<int>(std::min<std::size_t>(FList.Count(), INT_MAX));
    if (count == FShown) return;
    beginInsertRows({}, FShown, count - 1);
    FShown = count;
    endInsertRows();
}
