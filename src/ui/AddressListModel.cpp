#include "ui/AddressListModel.h"

#include "core/base/SourceNames.h"

#include "core/run/ImportRequest.h"

#include <algorithm>
#include <climits>

namespace {
int VisibleCount(std::size_t count)
{
    // Qt counts rows in int: a longer list is cut off at INT_MAX rows instead of wrapping to a
    // negative count.
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

vorlix::ListColumn ListColumnOf(int column)
{
    switch (column) {
    case TAddressListModel::ccTimesMet: return vorlix::ListColumn::TimesMet;
    case TAddressListModel::ccSource: return vorlix::ListColumn::Source;
    default: return vorlix::ListColumn::Address;
    }
}
} // namespace

TAddressListModel::TAddressListModel(vorlix::AddressList& list, QObject* parent)
    : QAbstractTableModel(parent)
    , FList(list)
{
}

int TAddressListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and a cell of a table has no rows beneath it.
    return parent.isValid() ? 0 : FShown;
}

int TAddressListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ccColumns;
}

namespace {
QString Worded(const std::string& source, std::string_view clipboard)
{
    return QString::fromStdString(vorlix::WordedSource(source, {clipboard, "-", "письмо", "вложение"}));
}
} // namespace

QString TAddressListModel::SourceText(const std::string& source)
{
    return Worded(source, "Буфер обмена");
}

QString TAddressListModel::ReadingSourceText(const std::string& source)
{
    return Worded(source, "Буфера обмена");
}

QVariant TAddressListModel::data(const QModelIndex& index, int role) const
{
    // The bound is FShown, not the list's count, so items appended but not yet announced by
    // Refresh stay out of the view.
    if (!index.isValid() || index.row() >= FShown) return {};
    const std::size_t at = ListIndex(index.row());
    const int column = index.column();
    if (role == Qt::TextAlignmentRole && column == ccTimesMet) return int(Qt::AlignRight | Qt::AlignVCenter);
    const bool shown = role == Qt::DisplayRole || (role == Qt::ToolTipRole && column == ccSource);
    if (!shown) return {};
    switch (column) {
    case ccAddress: {
        // Items hold only address characters and '@', all ASCII.
        const std::string_view item = FList.At(at);
        return QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()));
    }
    case ccTimesMet: return QVariant::fromValue<qulonglong>(FList.TimesMet(at));
    default: return SourceText(FList.SourceOf(at));
    }
}

QVariant TAddressListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ccAddress: return QStringLiteral("Адрес");
    case ccTimesMet: return QStringLiteral("Найден раз");
    case ccSource: return QStringLiteral("Источник");
    default: return {};
    }
}

std::size_t TAddressListModel::ListIndex(int row) const
{
    const auto position = static_cast<std::size_t>(row);
    return Arranged() ? FRows[position] : position;
}

void TAddressListModel::Refresh()
{
    // A new item may belong anywhere in a sorted view or nowhere in a filtered one, so the map is
    // rebuilt under a reset.
    if (Arranged()) {
        beginResetModel();
        ApplyView();
        endResetModel();
        return;
    }
    const int count = VisibleCount(FList.Count());
    if (count == FShown) return;
    // Both ends are inclusive: going from 100 rows to 130 announces 100 to 129. The count must not
    // have shrunk here; removals go through Edit or EditRemoving.
    beginInsertRows({}, FShown, count - 1);
    FShown = count;
    endInsertRows();
}

void TAddressListModel::SetFilter(const QString& text)
{
    beginResetModel();
    const std::string before = FFilter.toUtf8().toStdString();
    const std::string after = text.toUtf8().toStdString();
    // Rows always follow the list's changes, so a text that grew needs to
    // look at the rows shown only. A row found by its index costs about one
    // and a half times the next row of a pass over the list (measured): while
    // more than half the rows are shown, the pass is cheaper.
    const bool narrows = Filtered() && !after.empty() && vorlix::Narrows(before, after) &&
                         FRows.size() * 2 <= FList.Count();
    FFilter = text;
    // With 1000 addresses, 500 shown rows may take this path and 501 may not. The result is not
    // sorted again, so the order rests on RowsStillContaining keeping the one it is given.
    if (narrows) {
        FRows = vorlix::RowsStillContaining(FList, std::move(FRows), after);
        FShown = VisibleCount(FRows.size());
    } else {
        ApplyView();
    }
    endResetModel();
}

void TAddressListModel::SortBy(int column, const OffThread& offThread)
{
    int sortColumn = column;
    Order order = Order::Ascending;
    if (column == FSortColumn && FOrder == Order::Ascending) {
        order = Order::Descending;
    } else if (column == FSortColumn) {
        sortColumn = -1;
        order = Order::Found;
    }
    // Worked out aside: the view shows the rows as they were meanwhile.
    std::vector<std::size_t> rows;
    const auto arrange = [&] { rows = ArrangedRows(FList, order, sortColumn); };
    offThread ? offThread(arrange) : arrange();
    beginResetModel();
    FSortColumn = sortColumn;
    FOrder = order;
    ShowRows(std::move(rows));
    endResetModel();
}

void TAddressListModel::ApplyView()
{
    ShowRows(ArrangedRows(FList, FOrder, FSortColumn));
}

void TAddressListModel::ShowRows(std::vector<std::size_t> rows)
{
    FRows = std::move(rows);
    FShown = VisibleCount(Arranged() ? FRows.size() : FList.Count());
}

std::vector<std::size_t> TAddressListModel::ArrangedRows(const vorlix::AddressList& list, Order order,
                                                         int sortColumn) const
{
    std::vector<std::size_t> rows;
    if (order != Order::Found) {
        rows = vorlix::RowsSortedBy(list, ListColumnOf(sortColumn));
        if (order == Order::Descending) std::reverse(rows.begin(), rows.end());
    }
    if (Filtered()) {
        std::vector<std::size_t> matching = vorlix::RowsContaining(list, FFilter.toUtf8().toStdString());
        if (order == Order::Found) return matching;
        std::vector<bool> wanted(list.Count());
        for (const std::size_t row : matching) wanted[row] = true;
        std::erase_if(rows, [&](std::size_t row) { return row >= wanted.size() || !wanted[row]; });
    }
    return rows;
}

TAddressListModel::ResetAround::ResetAround(TAddressListModel& view)
    : model(view)
{
    model.beginResetModel();
}

TAddressListModel::ResetAround::~ResetAround()
{
    if (removed != nullptr) {
        model.RowsRemoved(*removed);
    } else if (shown != nullptr) {
        model.ShowRows(std::move(*shown));
    } else {
        model.ApplyView();
    }
    model.endResetModel();
}

void TAddressListModel::RowsRemoved(const std::vector<std::size_t>& removed)
{
    // FRows still holds indices from before the removal: with item 1 gone, rows 3, 1, 0 become 2,
    // 0.
    if (Arranged()) FRows = vorlix::RowsAfterRemoval(std::move(FRows), removed);
    FShown = VisibleCount(Arranged() ? FRows.size() : FList.Count());
}

vorlix::ListView TAddressListModel::Shown() const
{
    return Arranged() ? vorlix::ListView(FList, FRows) : vorlix::ListView(FList);
}

// A selection of every row is one range: it is read range by range, never
// index by index (three per row).
std::vector<std::size_t> TAddressListModel::ListIndices(const QItemSelection& selection) const
{
    std::vector<std::size_t> indices;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid()) continue;
        for (int row = range.top(); row <= std::min(range.bottom(), FShown - 1); ++row) indices.push_back(ListIndex(row));
    }
    // One range of a view in the order found, the common case, is in order
    // already; sorting 3 M rows anyway took 50 ms.
    if (!std::is_sorted(indices.begin(), indices.end())) std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}
