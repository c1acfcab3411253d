/*
 * Keeps a table's records in columns and lets callers scroll, edit, filter, order and search them
 * through one current row. A record has a fixed id, its index in the columns of m_store; natural
 * lists the ids in load order, m_view maps visible rows to ids, and m_cur is a row of the view, or
 * -1 for none. Open resets the storage, lets the subclass load, then binds order and filter;
 * further rows can be fetched later, as callers ask for them. Moving, inserting and changing the
 * filter first settle a pending edit through CheckBrowseMode.
 */
#include "platform/data/DataSet.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSource.h"

#include <algorithm>

namespace zul {

namespace {

// The least that FetchMore asks for, so a request for 10 rows asks for 256; FetchAll asks for 4096
// at a time.
constexpr int kFetchBatch = 256;

bool isEditing(DataSetState s) {
    return s == DataSetState::Insert || s == DataSetState::Edit;
}

} // namespace

DataSet::DataSet(QObject* parent)
    : QObject(parent) {}

DataSet::~DataSet() {
    // Walks a copy, so that a source leaving m_sources while it is told does not disturb the loop.
    const auto sources = m_sources;
    for (DataSource* s : sources)
        s->dataSetDestroyed();
}

// ---- fields -------------------------------------------------------------------------------

Field* DataSet::AddField(const FieldDef& def) {
    if (Active())
        throw EDataSetError(
            QStringLiteral("Não é possível definir campos com o conjunto de dados '%1' aberto.")
                .arg(objectName()));
    if (def.name.trimmed().isEmpty()) throw EDataSetError(QStringLiteral("Campo sem nome."));
    // FindField ignores case, so "Code" after "CODE" counts as a repeat.
    if (FindField(def.name))
        throw EDataSetError(QStringLiteral("Campo '%1' definido duas vezes.").arg(def.name));
    m_fields.push_back(std::make_unique<Field>(this, def, FieldCount()));
    // Close and a failed Open cut the field list back to this count, which removes the fields that
    // AddAutoField added.
    m_definedFieldCount = FieldCount();
    return m_fields.back().get();
}

void DataSet::AddFields(const std::vector<FieldDef>& defs) {
    for (const auto& d : defs)
        AddField(d);
}

void DataSet::ClearFields() {
    if (Active())
        throw EDataSetError(
            QStringLiteral("Não é possível remover campos com o conjunto de dados '%1' aberto.")
                .arg(objectName()));
    m_fields.clear();
    m_definedFieldCount = 0;
    // The positions pointed at the removed fields; Open resolves the order's field names afresh.
    m_view.SetIndexPositions({});
}

// Leaves m_definedFieldCount alone, so the field lasts only until the dataset closes. Its column
// is added at once, with nulls for the rows already there, because all columns have to be equally
// long.
Field* DataSet::AddAutoField(const FieldDef& def) {
    const int rows = StorageCount();
    m_fields.push_back(std::make_unique<Field>(this, def, FieldCount()));
    m_store.columns.emplace_back(def.type);
    m_store.columns.back().Resize(rows);
    return m_fields.back().get();
}

Field* DataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDataSetError(QStringLiteral("Índice de campo fora dos limites: %1.").arg(index));
    return m_fields[index].get();
}

Field* DataSet::FindField(const QString& name) const {
    for (const auto& f : m_fields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    }
    return nullptr;
}

Field* DataSet::FieldByName(const QString& name) const {
    if (Field* f = FindField(name)) return f;
    throw EDataSetError(
        QStringLiteral("%1: campo '%2' não encontrado.")
            .arg(objectName().isEmpty() ? QStringLiteral("Conjunto de dados") : objectName(), name));
}

QStringList DataSet::FieldNames() const {
    QStringList names;
    for (const auto& f : m_fields)
        names << f->FieldName();
    return names;
}

// ---- storage ------------------------------------------------------------------------------

int DataSet::StorageCount() const {
    // All columns are equally long, so the first speaks for them. The count includes the ids of
    // deleted and dropped records.
    return m_store.columns.empty() ? 0 : m_store.columns.front().Size();
}

void DataSet::ResetStorage() {
    // Column i belongs to field i, which ValueAt and the check of required fields in Post rely on.
    m_store.columns.clear();
    m_store.columns.reserve(m_fields.size());
    for (const auto& f : m_fields)
        m_store.columns.emplace_back(f->DataType());
    m_store.dead.clear();
    m_store.deleted.clear();
    m_store.natural.clear();
    m_view.Clear();
    m_cur = -1;
    m_insertRec = -1;
    m_recBeforeInsert = -1;
    m_editBackup.clear();
    // Runs last, so that the subclass finds the storage already empty; ClientDataSet clears its
    // change log here.
    StorageReset();
}

std::size_t DataSet::BytesHeld() const {
    std::size_t n = 0;
    for (const auto& c : m_store.columns)
        n += c.BytesHeld();
    n += m_store.dead.capacity() + m_store.deleted.capacity() + m_store.natural.capacity() * sizeof(int) +
         m_view.BytesHeld();
    return n;
}

std::vector<int> DataSet::LiveRecords() const {
    std::vector<int> out;
    out.reserve(m_store.natural.size());
    for (int rec : m_store.natural) {
        // Dead ids are gone for good, deleted ones are hidden but kept for the change log, and a
        // row still being inserted is not a record yet.
        if (!m_store.dead[rec] && !m_store.deleted[rec] && rec != m_insertRec) out.push_back(rec);
    }
    return out;
}

// Gives out the next id, one null cell in each column. The caller still has to list it in natural
// and in the view, as insertRow does.
int DataSet::AppendRecord() {
    for (auto& c : m_store.columns)
        c.AppendNull();
    m_store.dead.push_back(0);
    m_store.deleted.push_back(0);
    return static_cast<int>(m_store.dead.size()) - 1;
}

// Takes over records that a loader wrote straight into the columns from firstId on: extends the
// flags, lists the ids in natural and shows those the view accepts. They go to the view's end
// without sorting.
void DataSet::RecordsAppended(int firstId) {
    const int count = StorageCount();
    m_store.dead.resize(count, 0);
    m_store.deleted.resize(count, 0);
    // Compared below, so that a batch with every row filtered out notifies nobody.
    const int before = FetchedRowCount();
    m_store.natural.reserve(count);
    for (int rec = firstId; rec < count; ++rec) {
        m_store.natural.push_back(rec);
        if (m_view.Accepts(rec)) m_view.Append(rec);
    }
    // While opening, the controls learn of every row at once when the dataset is open.
    if (Active() && !m_opening && FetchedRowCount() != before) NotifyLinks(DataEvent::RowsAppended);
}

// The base class has nothing more to load; false ends the fetch loops.
bool DataSet::InternalFetch(int) {
    return false;
}

bool DataSet::CanFetchMore() const {
    return Active() && InternalHasMore();
}

void DataSet::FetchMore(int atLeast) {
    if (!CanFetchMore()) return;
    InternalFetch(std::max(atLeast, kFetchBatch));
}

void DataSet::FetchAll() {
    while (CanFetchMore()) {
        // Stops a source that still claims to have more but delivers nothing, which would
        // otherwise loop forever.
        if (!InternalFetch(kFetchBatch * 16)) break;
    }
}

void DataSet::ensureFetched(int row) {
    // Repeats, because a filter can let through too few rows of a batch. The data may also end
    // first, so callers test the row against FetchedRowCount afterwards.
    while (row >= FetchedRowCount() && CanFetchMore()) {
        if (!InternalFetch(kFetchBatch)) break;
    }
}

int DataSet::CurrentRecord() const {
    // An ActiveRowScope takes precedence over m_cur: code that asks for the current record inside
    // one gets that row while the cursor stays where it is.
    if (m_activeOverride >= 0) return m_activeOverride < FetchedRowCount() ? m_view.At(m_activeOverride) : -1;
    return m_cur >= 0 && m_cur < FetchedRowCount() ? m_view.At(m_cur) : -1;
}

QVariant DataSet::ValueAt(int row, int fieldIndex) const {
    // Anything out of range gives an invalid QVariant, and a row not yet fetched is not fetched
    // for it.
    if (row < 0 || row >= FetchedRowCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QVariant();
    return m_store.columns[fieldIndex].Value(m_view.At(row));
}

bool DataSet::IsInsertedRow(int row) const {
    return m_state == DataSetState::Insert && row >= 0 && row < FetchedRowCount() &&
           m_view.At(row) == m_insertRec;
}

// Saves the override it replaces, so scopes can nest as long as they end in reverse order, as
// local variables do.
DataSet::ActiveRowScope::ActiveRowScope(const DataSet& dataSet, int row)
    : m_dataSet(dataSet)
    , m_saved(dataSet.m_activeOverride) {
    m_dataSet.m_activeOverride = row;
}

DataSet::ActiveRowScope::~ActiveRowScope() {
    m_dataSet.m_activeOverride = m_saved;
}

std::vector<QVariant> DataSet::RecordValues(int rec) const {
    std::vector<QVariant> v;
    v.reserve(m_store.columns.size());
    for (const auto& c : m_store.columns)
        v.push_back(c.Value(rec));
    return v;
}

void DataSet::restoreValues(int rec, const std::vector<QVariant>& values) {
    // Bounded by the shorter side: a column added after the backup was taken keeps its value.
    for (std::size_t i = 0; i < values.size() && i < m_store.columns.size(); ++i)
        m_store.columns[i].Set(rec, values[i]);
}

void DataSet::removeFromNatural(int rec) {
    // A linear search, since the ids in natural need not ascend: insertRow puts new ones in the
    // middle.
    auto it = std::find(m_store.natural.begin(), m_store.natural.end(), rec);
    if (it != m_store.natural.end()) m_store.natural.erase(it);
}

// ---- notifications ------------------------------------------------------------------------

void DataSet::NotifyLinks(DataEvent event, Field* field) {
    // A handler may change m_sources, so the loop walks a copy and looks each source up in the
    // live list, skipping those that have left meanwhile.
    const auto sources = m_sources;
    for (DataSource* s : sources) {
        if (std::find(m_sources.begin(), m_sources.end(), s) != m_sources.end()) s->notify(event, field);
    }
}

void DataSet::NotifyRow(DataEvent event, RowPhase phase, int row, int toRow) {
    const auto sources = m_sources;
    for (DataSource* s : sources) {
        if (std::find(m_sources.begin(), m_sources.end(), s) != m_sources.end())
            s->notifyRow(event, phase, row, toRow);
    }
}

void DataSet::setState(DataSetState s) {
    if (m_state == s) return;
    m_state = s;
    NotifyLinks(DataEvent::UpdateState);
}

void DataSet::fieldValueChanged(Field& f) {
    // This flag makes CheckBrowseMode post the row; without it the edit is cancelled.
    m_modified = true;
    NotifyLinks(DataEvent::RecordChange, &f);
}

void DataSet::fieldLayoutChanged() {
    NotifyLinks(DataEvent::LayoutChange);
}

void DataSet::DisableControls() {
    ++m_disableCount;
}

// Calls nest: after two DisableControls only the second EnableControls sends the change. One call
// too many does nothing.
void DataSet::EnableControls() {
    if (m_disableCount == 0) return;
    if (--m_disableCount == 0) NotifyLinks(DataEvent::DataSetChange);
}

// ---- checks -------------------------------------------------------------------------------

void DataSet::CheckActive() const {
    if (!Active())
        throw EDataSetError(QStringLiteral("Operação não permitida: o conjunto de dados '%1' está fechado.")
                                .arg(objectName()));
}

void DataSet::checkCanModify() const {
    if (m_readOnly)
        throw EDataSetError(QStringLiteral("O conjunto de dados '%1' é somente leitura.").arg(objectName()));
}

void DataSet::checkFieldWrite(const Field& f) const {
    if (!isEditing(m_state))
        throw EDataSetError(QStringLiteral("O conjunto de dados '%1' não está em modo de edição ou inserção.")
                                .arg(objectName()));
    // Inside an ActiveRowScope on another row the value would land in a record that has no backup,
    // so it is refused; an override naming the current row passes.
    if (m_activeOverride >= 0 && CurrentRecord() != (m_cur >= 0 ? m_view.At(m_cur) : -1))
        throw EDataSetError(QStringLiteral("Só o registro corrente pode ser alterado."));
    if (f.ReadOnly())
        throw EDataSetError(QStringLiteral("O campo '%1' não pode ser modificado.").arg(f.DisplayLabel()));
}

// ---- open and close -----------------------------------------------------------------------

void DataSet::Open() {
    if (Active()) return;
    doEvent(BeforeOpen);
    ResetStorage();
    // The filter and the order were bound to the fields of the last open; the rows load
    // unfiltered and are sorted out once both are bound to the fields there are now.
    m_view.Unbind();
    m_opening = true;
    try {
        InternalOpen();
        // A loader that filled the columns without calling RecordsAppended leaves the flags
        // shorter than the columns; its rows are taken over here, from the first one not yet in
        // natural.
        if (m_store.dead.size() != static_cast<std::size_t>(StorageCount()))
            RecordsAppended(static_cast<int>(m_store.natural.size()));
        // Has to wait until after loading, which may have added the very fields that the order
        // names.
        m_view.SetIndexPositions(resolveIndexFields(m_view.IndexFields()));
        compileFilter();
        m_state = DataSetState::Browse; // rebuilding may fetch on demand, which needs an open dataset
        RebuildView();
    } catch (...) {
        m_opening = false;
        m_state = DataSetState::Inactive;
        // An error while closing is swallowed, so that the one that stopped the opening reaches
        // the caller.
        try {
            InternalClose();
        } catch (...) {
        }
        m_fields.resize(m_definedFieldCount);
        m_view.Unbind();
        ResetStorage();
        throw;
    }
    m_opening = false;
    m_cur = m_view.Empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.Empty();
    m_modified = false;
    // Browse was set above without notice. Going back to Inactive makes setState see a change, and
    // the sources hear of it only now that the cursor is in place.
    m_state = DataSetState::Inactive;
    setState(DataSetState::Browse);
    NotifyLinks(DataEvent::ActiveChange);
    doEvent(AfterOpen);
    if (!IsEmpty()) doEvent(AfterScroll);
}

void DataSet::Close() {
    if (!Active()) return;
    // Handlers still find the rows here. A pending edit is not posted by this method; it goes with
    // the storage.
    doEvent(BeforeClose);
    InternalClose();
    m_fields.resize(m_definedFieldCount); // fields of the last packet or query go with it
    m_view.Unbind();
    ResetStorage();
    m_modified = false;
    m_bof = m_eof = true;
    setState(DataSetState::Inactive);
    NotifyLinks(DataEvent::ActiveChange);
    doEvent(AfterClose);
}

// ---- navigation ---------------------------------------------------------------------------

bool DataSet::IsEmpty() const {
    if (!Active()) return true;
    // Const for the caller, yet it may load rows: whether the view is empty is known only once one
    // visible row has come or the data has ended.
    const_cast<DataSet*>(this)->ensureFetched(0);
    return m_view.Empty();
}

int DataSet::RecordCount() const {
    if (!Active()) return 0;
    // An exact count needs every row, so this loads the rest; FetchedRowCount tells what is there
    // already.
    const_cast<DataSet*>(this)->FetchAll();
    return FetchedRowCount();
}

int DataSet::RecNo() const {
    // Counts from 1, and gives 0 when there is no current row.
    return m_cur + 1;
}

void DataSet::SetRecNo(int recNo) {
    CheckActive();
    // With m_cur at 1, record number 5 is a move by 5 - 1 - 1 = 3, limited to the existing rows
    // like any other move.
    MoveBy(recNo - 1 - m_cur);
}

void DataSet::First() {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    ensureFetched(0);
    m_cur = m_view.Empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.Empty();
    NotifyLinks(DataEvent::Scroll);
    doEvent(AfterScroll);
}

void DataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    // The last row is known only when all have been loaded.
    FetchAll();
    m_cur = m_view.Empty() ? -1 : FetchedRowCount() - 1;
    m_eof = true;
    m_bof = m_view.Empty();
    NotifyLinks(DataEvent::Scroll);
    doEvent(AfterScroll);
}

// Returns the signed number of rows really moved. The end flags tell that a move fell short, not
// that it reached an end row: in a view of 5 rows, MoveBy(1) from row 3 goes to row 4 with m_eof
// false, and the next MoveBy(1) moves 0 and sets it. A distance of 0 still settles a pending edit
// and sends Scroll.
int DataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    int moved = 0;
    ensureFetched(0);
    // Rows may have come since the view was last empty.
    if (m_cur < 0 && !m_view.Empty()) m_cur = 0;
    if (distance > 0) {
        ensureFetched(m_cur + distance);
        const int target = std::min(m_cur + distance, FetchedRowCount() - 1);
        moved = target - m_cur;
        m_cur = std::max(target, m_cur);
        m_eof = moved < distance;
        if (moved > 0) m_bof = false;
    } else if (distance < 0) {
        const int target = std::max(m_cur + distance, 0);
        moved = target - m_cur;
        m_cur = m_view.Empty() ? -1 : target;
        // Both numbers are negative here: from row 2 a move by -5 gives -2, and -2 > -5 sets
        // m_bof.
        m_bof = moved > distance;
        if (moved < 0) m_eof = false;
    }
    if (m_view.Empty()) {
        m_cur = -1;
        m_bof = m_eof = true;
    }
    NotifyLinks(DataEvent::Scroll);
    doEvent(AfterScroll);
    return moved;
}

void DataSet::Next() {
    MoveBy(1);
}

void DataSet::Prior() {
    MoveBy(-1);
}

// ---- editing ------------------------------------------------------------------------------

void DataSet::UpdateRecord() {
    if (isEditing(m_state)) NotifyLinks(DataEvent::UpdateRecord);
}

// Called before the cursor leaves a row. Post can throw, for instance over a required field left
// empty, and then the caller's own action does not take place.
void DataSet::CheckBrowseMode() {
    CheckActive();
    if (!isEditing(m_state)) return;
    // Comes first, because a value written to a field in answer sets m_modified, which decides
    // between Post and Cancel.
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void DataSet::Insert() {
    insertRow(false);
}

void DataSet::Append() {
    insertRow(true);
}

void DataSet::insertRow(bool append) {
    CheckActive();
    checkCanModify();
    CheckBrowseMode();
    doEvent(BeforeInsert);
    doEvent(BeforeScroll);
    // The new row has to stand behind the last one, so the rest is loaded first.
    if (append) FetchAll();
    // Read before the view changes, as m_cur will denote the new row afterwards.
    const int curRec = CurrentRecord();
    const int rec = AppendRecord();
    if (!append && curRec >= 0) {
        auto it = std::find(m_store.natural.begin(), m_store.natural.end(), curRec);
        // Placed before the current record in load order too, so that the row keeps its place when
        // an unsorted view is rebuilt.
        m_store.natural.insert(it, rec);
    } else {
        m_store.natural.push_back(rec);
    }
    // With m_cur at 2 the new row becomes row 2 and the old one row 3; appending, or having no
    // current row, puts it at the end.
    const int pos = (append || m_cur < 0) ? FetchedRowCount() : m_cur;
    NotifyRow(DataEvent::RowInserted, RowPhase::Before, pos);
    m_view.Insert(pos, rec);
    m_recBeforeInsert = curRec;
    // Marks the row as provisional: LiveRecords leaves it out, and Cancel finds it by this id.
    m_insertRec = rec;
    m_cur = pos;
    m_bof = m_eof = false;
    m_modified = false;
    NotifyRow(DataEvent::RowInserted, RowPhase::After, pos);
    setState(DataSetState::Insert);
    doEvent(AfterInsert);
    doEvent(AfterScroll);
}

void DataSet::Edit() {
    CheckActive();
    if (isEditing(m_state)) return;
    checkCanModify();
    // Without a row to edit, editing starts a new one.
    if (IsEmpty()) {
        Insert();
        return;
    }
    doEvent(BeforeEdit);
    // Cancel and Delete restore these values, and Post hands them to RowPosted as the row's state
    // before the edit.
    m_editBackup = RecordValues(CurrentRecord());
    m_modified = false;
    setState(DataSetState::Edit);
    NotifyLinks(DataEvent::RecordChange);
    doEvent(AfterEdit);
}

void DataSet::Post() {
    CheckActive();
    if (!isEditing(m_state)) return;
    // Values still to come from the sources are taken before BeforePost, so its handler sees them;
    // required fields are checked after it, so the handler can still fill one.
    UpdateRecord();
    doEvent(BeforePost);
    const int rec = CurrentRecord();
    for (const auto& f : m_fields) {
        // Throwing here leaves the dataset in its editing state with the row as it is, ready to be
        // completed or cancelled.
        if (f->Required() && m_store.columns[f->Index()].IsNull(rec))
            throw EDataSetError(QStringLiteral("Campo '%1' deve ser informado.").arg(f->DisplayLabel()));
    }
    const bool inserted = m_state == DataSetState::Insert;
    if (inserted) {
        // From here on the row is a full record; left marked, LiveRecords would go on skipping it.
        m_insertRec = -1;
        m_recBeforeInsert = -1;
    }
    // For an inserted row the backup is empty; only an edit has values from before.
    RowPosted(rec, inserted, std::move(m_editBackup));
    m_editBackup.clear();
    m_modified = false;
    const int from = m_cur;
    // New values can fail the filter or change the sort key, so the row is removed, moved or left
    // in place. With keys 10, 20, 30 in ascending order, changing 10 to 25 takes the row from 0 to
    // 1.
    const bool shown = m_view.Accepts(rec);
    const int to = shown && m_view.Ordered() ? m_view.SortedPlace(from) : from;
    if (!shown) {
        NotifyRow(DataEvent::RowRemoved, RowPhase::Before, from);
        m_view.Remove(m_cur);
        // The following row slides into the cursor's place; only when the last row went does the
        // cursor step back, down to -1 when the view is empty.
        if (m_cur >= FetchedRowCount()) m_cur = FetchedRowCount() - 1;
        m_eof = m_bof = m_view.Empty();
        NotifyRow(DataEvent::RowRemoved, RowPhase::After, from);
    } else if (to != from) {
        NotifyRow(DataEvent::RowMoved, RowPhase::Before, from, to);
        m_view.Move(from, to);
        m_cur = to;
        NotifyRow(DataEvent::RowMoved, RowPhase::After, from, to);
    } else {
        NotifyRow(DataEvent::RowChanged, RowPhase::After, from);
    }
    setState(DataSetState::Browse);
    doEvent(AfterPost);
}

void DataSet::Cancel() {
    if (!Active() || !isEditing(m_state)) return;
    doEvent(BeforeCancel);
    if (m_state == DataSetState::Insert) {
        const int rec = m_insertRec;
        // Looked up by id, as the view may have been rebuilt since the insertion and no longer
        // show the row at m_cur.
        const int at = m_view.IndexOf(rec);
        const bool shown = at >= 0;
        const int pos = shown ? at : m_cur;
        if (shown) {
            NotifyRow(DataEvent::RowRemoved, RowPhase::Before, pos);
            m_view.Remove(pos);
        }
        removeFromNatural(rec);
        // The id stays taken and is marked dead, because removing its cells would renumber the
        // records after it. Setting them to null lets go of their texts.
        m_store.dead[rec] = 1;
        for (auto& c : m_store.columns)
            c.SetNull(rec);
        m_insertRec = -1;
        // Goes back to the record that was current before the insertion; if the view does not show
        // it, to the row now at the same position, or the last one.
        const int back = m_view.IndexOf(m_recBeforeInsert);
        if (back >= 0)
            m_cur = back;
        else
            m_cur = m_view.Empty() ? -1 : std::min(pos, FetchedRowCount() - 1);
        m_recBeforeInsert = -1;
        m_eof = m_bof = m_view.Empty();
        m_modified = false;
        // Sent once the cursor is settled, so that a source asking for the current row gets a
        // valid one.
        if (shown) NotifyRow(DataEvent::RowRemoved, RowPhase::After, pos);
    } else {
        restoreValues(CurrentRecord(), m_editBackup);
        m_editBackup.clear();
        m_modified = false;
        NotifyRow(DataEvent::RowChanged, RowPhase::After, m_cur);
    }
    setState(DataSetState::Browse);
    doEvent(AfterCancel);
}

void DataSet::Delete() {
    CheckActive();
    checkCanModify();
    // A row not yet posted has no record to delete, so cancelling is all it takes.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        throw EDataSetError(
            QStringLiteral("Não é possível excluir: o conjunto de dados '%1' está vazio.").arg(objectName()));
    doEvent(BeforeDelete);
    doEvent(BeforeScroll);
    const int rec = CurrentRecord();
    if (m_state == DataSetState::Edit) {
        // Unposted changes are undone first, so that RowDeleting finds the values from before the
        // edit.
        restoreValues(rec, m_editBackup);
        m_editBackup.clear();
    }
    // True means the record has to survive for the change log: it is only hidden, and
    // RestoreRecord can bring it back. Otherwise it is dropped for good.
    if (RowDeleting(rec))
        m_store.deleted[rec] = 1;
    else
        DropRecord(rec);
    const int pos = m_cur;
    NotifyRow(DataEvent::RowRemoved, RowPhase::Before, pos);
    m_view.Remove(pos);
    if (m_cur >= FetchedRowCount()) m_cur = FetchedRowCount() - 1;
    m_bof = m_eof = m_view.Empty();
    m_modified = false;
    NotifyRow(DataEvent::RowRemoved, RowPhase::After, pos);
    // The row after the last fetched one is fetched after the removal is told, so that the
    // controls learn of the two changes in the order they happened.
    if (pos >= FetchedRowCount() && CanFetchMore()) {
        // With 256 rows loaded and the last, row 255, deleted, 255 remain and pos is 255; the next
        // row fetched takes that place and the cursor returns to it.
        ensureFetched(pos);
        if (pos < FetchedRowCount()) {
            m_cur = pos;
            m_bof = m_eof = false;
            NotifyLinks(DataEvent::Scroll);
        }
    }
    setState(DataSetState::Browse);
    doEvent(AfterDelete);
    doEvent(AfterScroll);
}

// ---- records a change log settles or undoes -----------------------------------------------

void DataSet::DropRecord(int rec) {
    // Changes the flag and the load order only. The view lists the id until the caller removes the
    // row, as Delete does, or rebuilds it.
    m_store.dead[rec] = 1;
    removeFromNatural(rec);
}

// The id stayed in natural while it was marked deleted, so the record has its old place again once
// the view is rebuilt.
void DataSet::RestoreRecord(int rec, const std::vector<QVariant>& values) {
    restoreValues(rec, values);
    m_store.deleted[rec] = 0;
}

// Sets all flags first and then sweeps natural once; DropRecord for each record would search the
// whole list every time.
void DataSet::PurgeDeleted() {
    bool purge = false;
    for (std::size_t rec = 0; rec < m_store.deleted.size(); ++rec) {
        if (m_store.deleted[rec] && !m_store.dead[rec]) {
            m_store.dead[rec] = 1;
            purge = true;
        }
    }
    if (purge)
        m_store.natural.erase(std::remove_if(m_store.natural.begin(), m_store.natural.end(),
                                             [this](int r) { return m_store.dead[r] != 0; }),
                              m_store.natural.end());
}

void DataSet::ViewReset() {
    RebuildView();
    m_bof = m_eof = m_view.Empty();
    NotifyLinks(DataEvent::DataSetChange);
}

// ---- view: filter and order ---------------------------------------------------------------

void DataSet::RebuildView() {
    // Remembered by id, since row numbers change in a rebuild. If the record is no longer shown,
    // the cursor goes to the first row.
    const int keep = CurrentRecord();
    // Has to come before the rebuild: rows fetched later are put at the view's end, outside the
    // order.
    if (m_view.NeedsAllRecords()) FetchAll();
    m_view.Rebuild();
    const int row = keep >= 0 ? m_view.IndexOf(keep) : -1;
    m_cur = row >= 0 ? row : (m_view.Empty() ? -1 : 0);
}

std::vector<int> DataSet::resolveIndexFields(const QStringList& names) const {
    std::vector<int> pos;
    for (const QString& name : names) {
        const Field* f = FindField(name);
        if (!f)
            throw EDataSetError(
                QStringLiteral("%1: o campo '%2' da ordenação não existe.").arg(displayName(), name));
        pos.push_back(f->Index());
    }
    return pos;
}

QString DataSet::displayName() const {
    return objectName().isEmpty() ? QStringLiteral("Conjunto de dados") : objectName();
}

void DataSet::SetIndexFields(const QStringList& names) {
    QStringList clean;
    for (const QString& n : names) {
        if (!n.trimmed().isEmpty()) clean << n.trimmed();
    }
    // A closed dataset may not have the fields yet (they come with its packet): bound at open.
    std::vector<int> pos = Active() ? resolveIndexFields(clean) : std::vector<int>{};
    // Comes after the names were resolved, so an unknown field throws while the pending edit and
    // the old order are untouched.
    if (Active()) CheckBrowseMode();
    m_view.SetIndexFields(clean, std::move(pos));
    if (Active()) {
        RebuildView();
        NotifyLinks(DataEvent::DataSetChange);
    }
}

void DataSet::compileFilter() {
    // The view works on column positions, so it is lent two lookups: from name to position, -1
    // when there is no such field, and from position to type.
    m_view.CompileFilter(
        [this](const QString& name) {
            const Field* f = FindField(name);
            return f ? f->Index() : -1;
        },
        [this](int index) { return m_fields[index]->DataType(); }, displayName());
}

void DataSet::filterChanged() {
    compileFilter();
    RebuildView();
    if (m_view.Empty()) {
        m_cur = -1;
        m_bof = m_eof = true;
        NotifyLinks(DataEvent::DataSetChange);
        return;
    }
    doEvent(BeforeScroll);
    // RebuildView may have kept the former record current; after a filter change the cursor starts
    // at the first row instead.
    m_cur = 0;
    m_bof = true;
    m_eof = false;
    NotifyLinks(DataEvent::DataSetChange);
    doEvent(AfterScroll);
}

void DataSet::SetFilter(const QString& text) {
    if (text == m_view.FilterText()) return;
    if (Active() && Filtered()) CheckBrowseMode(); // a refused post leaves the filter as it was
    const QString previous = m_view.FilterText();
    m_view.SetFilterText(text);
    if (Active() && Filtered()) {
        try {
            // A trial: if the text does not compile, the previous one is put back and compiled
            // again before the error goes on, and the view's rows stay as they were.
            compileFilter();
        } catch (...) {
            m_view.SetFilterText(previous);
            compileFilter();
            throw;
        }
        filterChanged();
    }
}

void DataSet::SetFiltered(bool filtered) {
    if (filtered == Filtered()) return;
    if (Active()) CheckBrowseMode();
    m_view.SetFiltered(filtered);
    if (Active()) {
        // Switching on can fail over a text set while the filter was off, as SetFilter does not
        // compile it then; the switch is put back in that case.
        try {
            compileFilter();
        } catch (...) {
            m_view.SetFiltered(!filtered);
            compileFilter();
            throw;
        }
        filterChanged();
    }
}

void DataSet::SetFilterOptions(FilterOptions options) {
    if (options == m_view.Options()) return;
    if (Active() && Filtered()) CheckBrowseMode();
    m_view.SetOptions(options);
    if (Active() && Filtered()) filterChanged();
}

// ---- locate -------------------------------------------------------------------------------

bool DataSet::Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    std::vector<int> cols;
    for (const QString& name : keyFields.split(u';', Qt::SkipEmptyParts))
        cols.push_back(FieldByName(name.trimmed())->Index());
    if (cols.empty()) throw EDataSetError(QStringLiteral("Locate sem campos."));
    QVariantList values;
    // A single field can be given its value bare; several fields need a list in the same order as
    // their names.
    if (keyValues.typeId() == QMetaType::QVariantList || keyValues.typeId() == QMetaType::QStringList)
        values = keyValues.toList();
    else
        values << keyValues;
    if (values.size() != static_cast<int>(cols.size()))
        throw EDataSetError(
            QStringLiteral("Locate: %1 campos e %2 valores.").arg(cols.size()).arg(values.size()));
    QStringList wanted;
    // Both sides are compared as text, so the integer 7 finds a cell that reads "7". A missing
    // value is wanted as empty text, which is also the text of a null cell; with PartialKey an
    // empty text fits every row.
    for (const QVariant& v : values)
        wanted << (v.isValid() ? v.toString() : QString());
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(LocateOption::PartialKey);

    for (int row = 0;; ++row) {
        // Fetches as it goes, so a match near the top does not load the rest. The search runs over
        // the view from row 0, so rows hidden by the filter are not found.
        ensureFetched(row);
        // Without a match the cursor stays and no scroll event is sent, though a pending edit has
        // been settled by then.
        if (row >= FetchedRowCount()) return false;
        const int rec = m_view.At(row);
        bool match = true;
        for (std::size_t i = 0; i < cols.size() && match; ++i) {
            const Column& c = m_store.columns[cols[i]];
            const QString text = IsStringType(c.Type()) ? c.StringAt(rec) : c.Text(rec);
            match = partial ? text.startsWith(wanted[i], cs) : text.compare(wanted[i], cs) == 0;
        }
        if (match) {
            doEvent(BeforeScroll);
            m_cur = row;
            // The end flags tell of a move that ran into an end, so a match on the first or last
            // row clears both.
            m_bof = m_eof = false;
            NotifyLinks(DataEvent::Scroll);
            doEvent(AfterScroll);
            return true;
        }
    }
}

} // namespace zul
