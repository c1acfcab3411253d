/*
 * Presents a dataset's fetched rows to Qt views and turns the dataset's events into the begin and
 * end calls that views need. The count in m_rows is what the views have been told, and it changes
 * only between a begin and its end. Single-row changes arrive in two halves through OnRowEvent,
 * other events through OnDataEvent; a change that does not fit the announced count becomes a full
 * reset in resetRows. Edits leave through the WriteCell hook, and the owner keeps its columns and
 * current row in step through DuringReset and AfterDataEvent.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/data/DataSet.h"
#include "platform/ui/TDBGridColumn.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace zul::ui {

namespace {

bool isNumeric(zul::FieldType t) {
    return t == zul::FieldType::Integer || t == zul::FieldType::Float;
}

} // namespace

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

void DataSetModel::SetColumns(std::vector<TColumn*> columns) {
    // Inside resetRows the running reset already covers the columns, so they are just swapped in;
    // a second reset nested in the first would upset the views.
    if (m_resetting || columns == m_columns) {
        m_columns = std::move(columns);
        return;
    }
    const std::size_t old = m_columns.size();
    const QScopedValueRollback changing(m_changing, true);
    // Columns added after an unchanged beginning are announced as an insertion, which spares the
    // views a reset: going from two columns to four inserts 2 to 3. The size test also keeps
    // std::equal from reading past the end of the new list.
    if (columns.size() > old && std::equal(m_columns.begin(), m_columns.end(), columns.begin())) {
        beginInsertColumns({}, static_cast<int>(old), static_cast<int>(columns.size()) - 1);
        m_columns = std::move(columns);
        endInsertColumns();
        return;
    }
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = datasetRows();
    endResetModel();
}

TColumn* DataSetModel::ColumnAt(int column) const {
    return column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column] : nullptr;
}

zul::Field* DataSetModel::FieldAt(int column) const {
    const TColumn* c = ColumnAt(column);
    return c ? c->GetField() : nullptr;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows) return {};
    const zul::DataSet* ds = GetDataSet();
    zul::Field* f = FieldAt(index.column());
    // The dataset may already hold fewer rows than m_rows while a removal is still being
    // announced, so the row is checked against both counts.
    if (!ds || !f || !ds->Active() || index.row() >= ds->FetchedRowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Get-text handlers read sibling fields of the row being shown through the scope.
        const zul::DataSet::ActiveRowScope scope(*ds, index.row());
        return role == Qt::DisplayRole ? f->DisplayText() : f->EditText();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue<Qt::Alignment>(
            (isNumeric(f->DataType()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The row indicator: the current row, marked by what is being done to it.
        if (role != Qt::DisplayRole) return {};
        const zul::DataSet* ds = GetDataSet();
        if (!Active() || section != ds->CurrentRow()) return QString();
        switch (ds->State()) {
        case zul::DataSetState::Insert:
            return QStringLiteral("*");
        case zul::DataSetState::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B8");
        }
    }
    const TColumn* c = ColumnAt(section);
    if (!c) return {};
    switch (role) {
    case Qt::DisplayRole:
        return c->Title();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue<Qt::Alignment>(c->TitleAlignment());
    case Qt::FontRole:
        if (c->TitleFont()) return *c->TitleFont();
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const TColumn* c = ColumnAt(index.column());
    const zul::DataSet* ds = GetDataSet();
    if (c && c->CanEdit() && ds && !ds->ReadOnly()) fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Without a WriteCell hook every edit is refused. No dataChanged is emitted here; the views
    // hear of the new value through the dataset's events.
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows || !WriteCell) return false;
    return WriteCell(index.row(), index.column(), value.toString());
}

bool DataSetModel::Following() const {
    const zul::DataSet* ds = GetDataSet();
    return Active() && !ds->ControlsDisabled();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    // A view may ask for more rows while it is being told of new ones, and fetching then would
    // open a second insertion inside the first; m_changing prevents that. Equal counts mean that
    // all rows fetched so far have been announced.
    return !parent.isValid() && !m_changing && Following() && m_rows == GetDataSet()->FetchedRowCount() &&
           GetDataSet()->CanFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) GetDataSet()->FetchMore(); // announces its rows through RowsAppended
}

int DataSetModel::datasetRows() const {
    return Active() ? GetDataSet()->FetchedRowCount() : 0;
}

void DataSetModel::resetRows(zul::DataEvent event) {
    const QScopedValueRollback changing(m_changing, true);
    beginResetModel();
    {
        // This flag drops before endResetModel, so a SetColumns call made by a listener to the
        // finished reset announces its own change, while m_changing holds until the function
        // returns.
        const QScopedValueRollback resetting(m_resetting, true);
        if (DuringReset) DuringReset(event);
    }
    // Counted after the hook has run, so the views get the number of rows that holds when the
    // reset ends.
    m_rows = datasetRows();
    endResetModel();
}

// The Before half opens a Qt row change and records which one in m_rowChange; the After half
// closes it once the dataset has changed. Qt requires each begin to be matched by its own end, so
// the After half must know exactly what was opened.
void DataSetModel::OnRowEvent(zul::DataEvent event, zul::RowPhase phase, int row, int toRow) {
    using zul::DataEvent;
    const QScopedValueRollback changing(m_changing, true);
    if (phase == zul::RowPhase::Before) {
        // A notice that does not fit what the views were told is taken, once done, as a change of everything.
        const int now = datasetRows();
        // Set ahead of the checks, so that each early return below leaves Bad behind and the After
        // half of an insertion, removal or move resets instead of ending something never begun.
        m_rowChange = RowChange::Bad;
        if (now != m_rows) return;
        switch (event) {
        case DataEvent::RowInserted:
            // Here row may equal m_rows, which appends at the end; a removal or move needs a row
            // that exists.
            if (row < 0 || row > m_rows) return;
            beginInsertRows({}, row, row);
            m_rowChange = RowChange::Inserting;
            break;
        case DataEvent::RowRemoved:
            if (row < 0 || row >= m_rows) return;
            beginRemoveRows({}, row, row);
            m_rowChange = RowChange::Removing;
            break;
        case DataEvent::RowMoved:
            if (row < 0 || row >= m_rows || toRow < 0 || toRow >= m_rows || row == toRow) return;
            // Qt wants the row to insert before, counted as if nothing had moved yet: moving row 1
            // to 3 passes 4, while moving 3 to 1 passes 1.
            if (!beginMoveRows({}, row, row, {}, toRow > row ? toRow + 1 : toRow)) return;
            m_rowChange = RowChange::Moving;
            break;
        default:
            return;
        }
        return;
    }
    const RowChange begun = std::exchange(m_rowChange, RowChange::None);
    switch (event) {
    case DataEvent::RowInserted:
    case DataEvent::RowRemoved:
    case DataEvent::RowMoved: {
        const RowChange expected = event == DataEvent::RowInserted  ? RowChange::Inserting
                                   : event == DataEvent::RowRemoved ? RowChange::Removing
                                                                    : RowChange::Moving;
        const int now = datasetRows();
        const int delta = event == DataEvent::RowInserted ? 1 : event == DataEvent::RowRemoved ? -1 : 0;
        if (begun != expected || now != m_rows + delta) {
            if (begun == expected) {
                // Close what was begun before starting over.
                m_rows += delta;
                begun == RowChange::Inserting  ? endInsertRows()
                : begun == RowChange::Removing ? endRemoveRows()
                                               : endMoveRows();
            }
            resetRows(DataEvent::DataSetChange);
            break;
        }
        m_rows = now;
        begun == RowChange::Inserting  ? endInsertRows()
        : begun == RowChange::Removing ? endRemoveRows()
                                       : endMoveRows();
        break;
    }
    case DataEvent::RowChanged:
        // Without columns there is no last cell to name in the range, so nothing is emitted.
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    default:
        resetRows(DataEvent::DataSetChange);
        break;
    }
    // Changing() is still true while this hook runs, so current index moves made in it count as
    // the model's doing. The Before half returns earlier and does not reach the hook.
    if (AfterDataEvent) AfterDataEvent(event, nullptr);
}

void DataSetModel::OnDataEvent(zul::DataEvent event, zul::Field* field) {
    using zul::DataEvent;
    switch (event) {
    case DataEvent::ActiveChange:
    case DataEvent::DataSetChange:
        resetRows(event);
        break;
    case DataEvent::RowsAppended: {
        const int now = datasetRows();
        // Growth is announced as one block after the known rows: from 50 to 80 it inserts 50 to
        // 79. A count that shrank cannot be an append and resets, and an equal one needs no
        // notice.
        if (now > m_rows) {
            const QScopedValueRollback changing(m_changing, true);
            beginInsertRows({}, m_rows, now - 1);
            m_rows = now;
            endInsertRows();
        } else if (now != m_rows) {
            resetRows(DataEvent::DataSetChange);
        }
        break;
    }
    case DataEvent::RecordChange: {
        const int row = Active() ? GetDataSet()->CurrentRow() : -1;
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    }
    case DataEvent::Scroll:
    case DataEvent::UpdateState:
    case DataEvent::UpdateRecord:
    case DataEvent::FocusControl:
    case DataEvent::LayoutChange: // the grid renews its columns, through SetColumns
    // Row changes are announced to the views by OnRowEvent, so here they only pass on to the hook.
    case DataEvent::RowInserted:
    case DataEvent::RowRemoved:
    case DataEvent::RowMoved:
    case DataEvent::RowChanged:
        break;
    }
    if (AfterDataEvent) AfterDataEvent(event, field);
}

} // namespace zul::ui
