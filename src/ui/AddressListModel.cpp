#include "ui/AddressListModel.h"

#include <algorithm>
#include <climits>

namespace {
int VisibleCount(std::size_t count)
{
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}
} // namespace

TAddressListModel::TAddressListModel(vorlix::AddressList& list, QObject* parent)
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
    const std::string_view item = FList.At(ListIndex(index.row()));
    // Items hold only address characters and '@', all ASCII.
    return QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()));
}

std::size_t TAddressListModel::ListIndex(int row) const
{
    const auto position = static_cast<std::size_t>(row);
    return Filtered() ? FRows[position] : position;
}

void TAddressListModel::Refresh()
{
    if (Filtered()) {
        beginResetModel();
        ApplyFilter();
        endResetModel();
        return;
    }
    const int count = VisibleCount(FList.Count());
    if (count == FShown) return;
    beginInsertRows({}, FShown, count - 1);
    FShown = count;
    endInsertRows();
}

void TAddressListModel::SetFilter(const QString& text)
{
    beginResetModel();
    FFilter = text;
    ApplyFilter();
    endResetModel();
}

void TAddressListModel::ApplyFilter()
{
    if (Filtered()) {
        FRows = vorlix::RowsContaining(FList, FFilter.toUtf8().toStdString());
        FShown = VisibleCount(FRows.size());
    } else {
        FRows.clear();
        FRows.shrink_to_fit();
        FShown = VisibleCount(FList.Count());
    }
}

vorlix::ListView TAddressListModel::Shown() const
{
    return Filtered() ? vorlix::ListView(FList, FRows) : vorlix::ListView(FList);
}

std::vector<std::size_t> TAddressListModel::ListIndices(const QModelIndexList& rows) const
{
    std::vector<std::size_t> indices;
    for (const QModelIndex& row : rows) {
        if (row.isValid() && row.row() < FShown) indices.push_back(ListIndex(row.row()));
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}
