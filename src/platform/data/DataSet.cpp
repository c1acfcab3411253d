#include "platform/data/DataSet.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"

#include <QCollator>
#include <algorithm>
#include <array>

namespace zul {

namespace {

constexpr int kFetchBatch = 256;

bool isEditing(DataSetState s) {
    return s == DataSetState::Insert || s == DataSetState::Edit;
}

// One collator for every dataset, so that all orderings agree with the user's language.
const QCollator& sharedCollator() {
    static const QCollator collator = [] {
        // The C locale would sort accented letters after 'z'; the users write Portuguese.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
        QCollator c{locale};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// The primary collation key of a text: letters without accents and case, the way a
// Portuguese reader first orders words. Cheap enough to build for every row of a sort.
QChar foldChar(QChar c) {
    QChar base = c;
    if (c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        if (!d.isEmpty()) base = d.at(0);
    }
    if (base.category() == QChar::Mark_NonSpacing) return QChar();
    return base.toCaseFolded();
}

QString primaryKey(const QString& s) {
    // Latin-1 letters are folded from a table built once; the rest asks Unicode.
    static const std::array<char16_t, 256> latin1 = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = foldChar(QChar(char16_t(i))).unicode();
        return t;
    }();
    QString out(s.size(), Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype n = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const char16_t f = u < 256 ? latin1[u] : foldChar(c).unicode();
        if (f != 0) d[n++] = QChar(f);
    }
    out.truncate(n);
    return out;
}

// Orders texts as the collator would: the primary key first, the collator for what it leaves equal.
int collate(const QString& a, const QString& b, const QString& keyA, const QString& keyB) {
    const int c = keyA.compare(keyB);
    return c != 0 ? c : sharedCollator().compare(a, b);
}

} // namespace

DataSet::DataSet(QObject* parent)
    : QObject(parent) {}

DataSet::~DataSet() {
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
    if (FindField(def.name))
        throw EDataSetError(QStringLiteral("Campo '%1' definido duas vezes.").arg(def.name));
    m_fields.push_back(std::make_unique<Field>(this, def, FieldCount()));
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
    m_indexFieldPos.clear();
}

Field* DataSet::AddAutoField(const FieldDef& def) {
    const int rows = StorageCount();
    m_fields.push_back(std::make_unique<Field>(this, def, FieldCount()));
    m_columns.emplace_back(def.type);
    m_columns.back().Resize(rows);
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
    return m_columns.empty() ? 0 : m_columns.front().Size();
}

void DataSet::ResetStorage() {
    m_columns.clear();
    m_columns.reserve(m_fields.size());
    for (const auto& f : m_fields)
        m_columns.emplace_back(f->DataType());
    m_dead.clear();
    m_deleted.clear();
    m_natural.clear();
    m_rows.clear();
    m_log.clear();
    m_cur = -1;
    m_insertRec = -1;
    m_recBeforeInsert = -1;
    m_editBackup.clear();
}

std::size_t DataSet::BytesHeld() const {
    std::size_t n = 0;
    for (const auto& c : m_columns)
        n += c.BytesHeld();
    n += m_dead.capacity() + m_deleted.capacity() + (m_natural.capacity() + m_rows.capacity()) * sizeof(int);
    return n;
}

std::vector<int> DataSet::LiveRecords() const {
    std::vector<int> out;
    out.reserve(m_natural.size());
    for (int rec : m_natural) {
        if (!m_dead[rec] && !m_deleted[rec] && rec != m_insertRec) out.push_back(rec);
    }
    return out;
}

int DataSet::AppendRecord() {
    for (auto& c : m_columns)
        c.AppendNull();
    m_dead.push_back(0);
    m_deleted.push_back(0);
    return static_cast<int>(m_dead.size()) - 1;
}

void DataSet::RecordsAppended(int firstId) {
    const int count = StorageCount();
    m_dead.resize(count, 0);
    m_deleted.resize(count, 0);
    const int before = FetchedRowCount();
    m_natural.reserve(count);
    for (int rec = firstId; rec < count; ++rec) {
        m_natural.push_back(rec);
        if (passesFilter(rec)) m_rows.push_back(rec);
    }
    // While opening, the controls learn of every row at once when the dataset is open.
    if (Active() && !m_opening && FetchedRowCount() != before) NotifyLinks(DataEvent::RowsAppended);
}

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
        if (!InternalFetch(kFetchBatch * 16)) break;
    }
}

void DataSet::ensureFetched(int row) {
    while (row >= FetchedRowCount() && CanFetchMore()) {
        if (!InternalFetch(kFetchBatch)) break;
    }
}

int DataSet::CurrentRecord() const {
    if (m_activeOverride >= 0) return m_activeOverride < FetchedRowCount() ? m_rows[m_activeOverride] : -1;
    return m_cur >= 0 && m_cur < FetchedRowCount() ? m_rows[m_cur] : -1;
}

QVariant DataSet::ValueAt(int row, int fieldIndex) const {
    if (row < 0 || row >= FetchedRowCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QVariant();
    return m_columns[fieldIndex].Value(m_rows[row]);
}

bool DataSet::IsInsertedRow(int row) const {
    return m_state == DataSetState::Insert && row >= 0 && row < FetchedRowCount() &&
           m_rows[row] == m_insertRec;
}

DataSet::ActiveRowScope::ActiveRowScope(const DataSet& dataSet, int row)
    : m_dataSet(dataSet)
    , m_saved(dataSet.m_activeOverride) {
    m_dataSet.m_activeOverride = row;
}

DataSet::ActiveRowScope::~ActiveRowScope() {
    m_dataSet.m_activeOverride = m_saved;
}

std::vector<QVariant> DataSet::recordValues(int rec) const {
    std::vector<QVariant> v;
    v.reserve(m_columns.size());
    for (const auto& c : m_columns)
        v.push_back(c.Value(rec));
    return v;
}

void DataSet::restoreValues(int rec, const std::vector<QVariant>& values) {
    for (std::size_t i = 0; i < values.size() && i < m_columns.size(); ++i)
        m_columns[i].Set(rec, values[i]);
}

void DataSet::removeFromNatural(int rec) {
    auto it = std::find(m_natural.begin(), m_natural.end(), rec);
    if (it != m_natural.end()) m_natural.erase(it);
}

// ---- notifications ------------------------------------------------------------------------

void DataSet::NotifyLinks(DataEvent event, Field* field) {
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
    m_modified = true;
    NotifyLinks(DataEvent::RecordChange, &f);
}

void DataSet::fieldLayoutChanged() {
    NotifyLinks(DataEvent::LayoutChange);
}

void DataSet::DisableControls() {
    ++m_disableCount;
}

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
    if (m_activeOverride >= 0 && CurrentRecord() != (m_cur >= 0 ? m_rows[m_cur] : -1))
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
    m_filterExpr.reset();
    m_indexFieldPos.clear();
    m_opening = true;
    try {
        InternalOpen();
        if (m_dead.size() != static_cast<std::size_t>(StorageCount()))
            RecordsAppended(static_cast<int>(m_natural.size()));
        m_indexFieldPos = resolveIndexFields(m_indexFields);
        compileFilter();
        m_state = DataSetState::Browse; // rebuilding may fetch on demand, which needs an open dataset
        RebuildView();
    } catch (...) {
        m_opening = false;
        m_state = DataSetState::Inactive;
        try {
            InternalClose();
        } catch (...) {
        }
        m_fields.resize(m_definedFieldCount);
        m_filterExpr.reset();
        m_indexFieldPos.clear();
        ResetStorage();
        throw;
    }
    m_opening = false;
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    m_state = DataSetState::Inactive;
    setState(DataSetState::Browse);
    NotifyLinks(DataEvent::ActiveChange);
    doEvent(AfterOpen);
    if (!IsEmpty()) doEvent(AfterScroll);
}

void DataSet::Close() {
    if (!Active()) return;
    doEvent(BeforeClose);
    InternalClose();
    m_fields.resize(m_definedFieldCount); // fields of the last packet or query go with it
    m_filterExpr.reset();
    m_indexFieldPos.clear();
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
    const_cast<DataSet*>(this)->ensureFetched(0);
    return m_rows.empty();
}

int DataSet::RecordCount() const {
    if (!Active()) return 0;
    const_cast<DataSet*>(this)->FetchAll();
    return FetchedRowCount();
}

int DataSet::RecNo() const {
    return m_cur + 1;
}

void DataSet::SetRecNo(int recNo) {
    CheckActive();
    MoveBy(recNo - 1 - m_cur);
}

void DataSet::First() {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    ensureFetched(0);
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    NotifyLinks(DataEvent::Scroll);
    doEvent(AfterScroll);
}

void DataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    FetchAll();
    m_cur = m_rows.empty() ? -1 : FetchedRowCount() - 1;
    m_eof = true;
    m_bof = m_rows.empty();
    NotifyLinks(DataEvent::Scroll);
    doEvent(AfterScroll);
}

int DataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    doEvent(BeforeScroll);
    int moved = 0;
    ensureFetched(0);
    if (m_cur < 0 && !m_rows.empty()) m_cur = 0;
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
        m_cur = m_rows.empty() ? -1 : target;
        m_bof = moved > distance;
        if (moved < 0) m_eof = false;
    }
    if (m_rows.empty()) {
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

void DataSet::CheckBrowseMode() {
    CheckActive();
    if (!isEditing(m_state)) return;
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
    if (append) FetchAll();
    const int curRec = CurrentRecord();
    const int rec = AppendRecord();
    if (!append && curRec >= 0) {
        auto it = std::find(m_natural.begin(), m_natural.end(), curRec);
        m_natural.insert(it, rec);
    } else {
        m_natural.push_back(rec);
    }
    const int pos = (append || m_cur < 0) ? FetchedRowCount() : m_cur;
    NotifyRow(DataEvent::RowInserted, RowPhase::Before, pos);
    m_rows.insert(m_rows.begin() + pos, rec);
    m_recBeforeInsert = curRec;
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
    if (IsEmpty()) {
        Insert();
        return;
    }
    doEvent(BeforeEdit);
    m_editBackup = recordValues(CurrentRecord());
    m_modified = false;
    setState(DataSetState::Edit);
    NotifyLinks(DataEvent::RecordChange);
    doEvent(AfterEdit);
}

int DataSet::findLog(int rec) const {
    for (std::size_t i = 0; i < m_log.size(); ++i) {
        if (m_log[i].rec == rec) return static_cast<int>(i);
    }
    return -1;
}

void DataSet::Post() {
    CheckActive();
    if (!isEditing(m_state)) return;
    UpdateRecord();
    doEvent(BeforePost);
    const int rec = CurrentRecord();
    for (const auto& f : m_fields) {
        if (f->Required() && m_columns[f->Index()].IsNull(rec))
            throw EDataSetError(QStringLiteral("Campo '%1' deve ser informado.").arg(f->DisplayLabel()));
    }
    if (m_state == DataSetState::Insert) {
        if (m_logChanges) m_log.push_back({rec, RowChange::Inserted, {}});
        m_insertRec = -1;
        m_recBeforeInsert = -1;
    } else if (m_logChanges && findLog(rec) < 0) {
        m_log.push_back({rec, RowChange::Modified, std::move(m_editBackup)});
    }
    m_editBackup.clear();
    m_modified = false;
    const int from = m_cur;
    const int to = passesFilter(rec) && !m_indexFieldPos.empty() ? sortedPlace(from) : from;
    if (!passesFilter(rec)) {
        NotifyRow(DataEvent::RowRemoved, RowPhase::Before, from);
        m_rows.erase(m_rows.begin() + m_cur);
        if (m_cur >= FetchedRowCount()) m_cur = FetchedRowCount() - 1;
        m_eof = m_bof = m_rows.empty();
        NotifyRow(DataEvent::RowRemoved, RowPhase::After, from);
    } else if (to != from) {
        NotifyRow(DataEvent::RowMoved, RowPhase::Before, from, to);
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + to, rec);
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
        auto it = std::find(m_rows.begin(), m_rows.end(), rec);
        const bool shown = it != m_rows.end();
        int pos = shown ? static_cast<int>(it - m_rows.begin()) : m_cur;
        if (shown) {
            NotifyRow(DataEvent::RowRemoved, RowPhase::Before, pos);
            m_rows.erase(it);
        }
        removeFromNatural(rec);
        m_dead[rec] = 1;
        for (auto& c : m_columns)
            c.SetNull(rec);
        m_insertRec = -1;
        auto back = std::find(m_rows.begin(), m_rows.end(), m_recBeforeInsert);
        if (back != m_rows.end())
            m_cur = static_cast<int>(back - m_rows.begin());
        else
            m_cur = m_rows.empty() ? -1 : std::min(pos, FetchedRowCount() - 1);
        m_recBeforeInsert = -1;
        m_eof = m_bof = m_rows.empty();
        m_modified = false;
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
        restoreValues(rec, m_editBackup);
        m_editBackup.clear();
    }
    const int logIdx = m_logChanges ? findLog(rec) : -1;
    if (m_logChanges && logIdx >= 0 && m_log[logIdx].kind == RowChange::Inserted) {
        // Inserted and deleted before a merge: nothing is left to tell anyone.
        m_log.erase(m_log.begin() + logIdx);
        m_dead[rec] = 1;
        removeFromNatural(rec);
    } else if (m_logChanges) {
        if (logIdx >= 0)
            m_log[logIdx].kind = RowChange::Deleted;
        else
            m_log.push_back({rec, RowChange::Deleted, recordValues(rec)});
        m_deleted[rec] = 1;
    } else {
        m_dead[rec] = 1;
        removeFromNatural(rec);
    }
    const int pos = m_cur;
    NotifyRow(DataEvent::RowRemoved, RowPhase::Before, pos);
    m_rows.erase(m_rows.begin() + pos);
    if (m_cur >= FetchedRowCount()) m_cur = FetchedRowCount() - 1;
    m_bof = m_eof = m_rows.empty();
    m_modified = false;
    NotifyRow(DataEvent::RowRemoved, RowPhase::After, pos);
    // The row after the last fetched one is fetched after the removal is told, so that the
    // controls learn of the two changes in the order they happened.
    if (pos >= FetchedRowCount() && CanFetchMore()) {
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

// ---- change log ---------------------------------------------------------------------------

void DataSet::ClearChangeLog() {
    m_log.clear();
}

void DataSet::MergeLog() {
    bool purge = false;
    for (const auto& e : m_log) {
        if (e.kind == RowChange::Deleted) {
            m_dead[e.rec] = 1;
            purge = true;
        }
    }
    if (purge)
        m_natural.erase(
            std::remove_if(m_natural.begin(), m_natural.end(), [this](int r) { return m_dead[r] != 0; }),
            m_natural.end());
    m_log.clear();
}

void DataSet::CancelLog() {
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        const int rec = it->rec;
        switch (it->kind) {
        case RowChange::Inserted:
            m_dead[rec] = 1;
            removeFromNatural(rec);
            break;
        case RowChange::Modified:
        case RowChange::Deleted:
            restoreValues(rec, it->original);
            m_deleted[rec] = 0;
            break;
        case RowChange::Original:
            break;
        }
    }
    m_log.clear();
    RebuildView();
    m_bof = m_eof = m_rows.empty();
    NotifyLinks(DataEvent::DataSetChange);
}

// ---- view: filter and order ---------------------------------------------------------------

bool DataSet::passesFilter(int rec) const {
    if (m_deleted[rec] || m_dead[rec]) return false;
    return !m_filterExpr || m_filterExpr->Matches(m_columns, rec);
}

bool DataSet::rowLess(int a, int b) const {
    for (int pos : m_indexFieldPos) {
        const Column& c = m_columns[pos];
        const bool na = c.IsNull(a), nb = c.IsNull(b);
        if (na || nb) {
            if (na != nb) return na;
            continue;
        }
        int cmp = 0;
        if (IsStringType(c.Type())) {
            cmp = collate(c.StringAt(a), c.StringAt(b), primaryKey(c.StringAt(a)), primaryKey(c.StringAt(b)));
        } else if (c.Type() == FieldType::Float) {
            cmp = c.FloatAt(a) < c.FloatAt(b) ? -1 : c.FloatAt(a) > c.FloatAt(b) ? 1 : 0;
        } else {
            cmp = c.IntAt(a) < c.IntAt(b) ? -1 : c.IntAt(a) > c.IntAt(b) ? 1 : 0;
        }
        if (cmp != 0) return cmp < 0;
    }
    return false;
}

void DataSet::RebuildView() {
    const int keep = CurrentRecord();
    if (m_filterExpr || !m_indexFieldPos.empty()) FetchAll();
    m_rows.clear();
    m_rows.reserve(m_natural.size());
    for (int rec : m_natural) {
        if (passesFilter(rec)) m_rows.push_back(rec);
    }
    if (!m_indexFieldPos.empty()) {
        const int n = static_cast<int>(m_indexFieldPos.size());
        if (n == 1 && IsStringType(m_columns[m_indexFieldPos[0]].Type())) {
            // Keys once per row rather than collating at every comparison.
            const Column& c = m_columns[m_indexFieldPos[0]];
            std::vector<QString> keys(m_dead.size());
            for (int rec : m_rows)
                keys[rec] = primaryKey(c.StringAt(rec));
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
                const bool na = c.IsNull(a), nb = c.IsNull(b);
                if (na || nb) return na && !nb;
                return collate(c.StringAt(a), c.StringAt(b), keys[a], keys[b]) < 0;
            });
        } else {
            std::stable_sort(m_rows.begin(), m_rows.end(), [this](int a, int b) { return rowLess(a, b); });
        }
    }
    auto it = keep >= 0 ? std::find(m_rows.begin(), m_rows.end(), keep) : m_rows.end();
    m_cur = it != m_rows.end() ? static_cast<int>(it - m_rows.begin()) : (m_rows.empty() ? -1 : 0);
}

int DataSet::sortedPlace(int viewPos) const {
    // Where the row stands once sorted among the others (they are in order): after every row
    // not greater than it.
    const int rec = m_rows[viewPos];
    const auto less = [this](int a, int b) { return rowLess(a, b); };
    const auto before = m_rows.begin() + viewPos;
    const auto below = std::upper_bound(m_rows.begin(), before, rec, less);
    if (below != before) return static_cast<int>(below - m_rows.begin());
    const auto above = std::upper_bound(before + 1, m_rows.end(), rec, less);
    return static_cast<int>(above - m_rows.begin()) - 1;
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
    if (Active()) CheckBrowseMode();
    m_indexFields = clean;
    m_indexFieldPos = std::move(pos);
    if (Active()) {
        RebuildView();
        NotifyLinks(DataEvent::DataSetChange);
    }
}

void DataSet::compileFilter() {
    if (!m_filtered || m_filterText.trimmed().isEmpty()) {
        m_filterExpr.reset();
        return;
    }
    try {
        m_filterExpr = std::make_unique<FilterExpression>(
            m_filterText,
            [this](const QString& name) {
                const Field* f = FindField(name);
                return f ? f->Index() : -1;
            },
            m_filterOptions.testFlag(FilterOption::CaseInsensitive),
            [this](int index) { return m_fields[index]->DataType(); });
    } catch (const EParseError& e) {
        m_filterExpr.reset();
        throw EParseError(
            QStringLiteral("%1: filtro \"%2\": %3").arg(displayName(), m_filterText, e.Message()));
    }
}

void DataSet::filterChanged() {
    compileFilter();
    RebuildView();
    if (m_rows.empty()) {
        m_cur = -1;
        m_bof = m_eof = true;
        NotifyLinks(DataEvent::DataSetChange);
        return;
    }
    doEvent(BeforeScroll);
    m_cur = 0;
    m_bof = true;
    m_eof = false;
    NotifyLinks(DataEvent::DataSetChange);
    doEvent(AfterScroll);
}

void DataSet::SetFilter(const QString& text) {
    if (text == m_filterText) return;
    if (Active() && m_filtered) CheckBrowseMode(); // a refused post leaves the filter as it was
    const QString previous = m_filterText;
    m_filterText = text;
    if (Active() && m_filtered) {
        try {
            compileFilter();
        } catch (...) {
            m_filterText = previous;
            compileFilter();
            throw;
        }
        filterChanged();
    }
}

void DataSet::SetFiltered(bool filtered) {
    if (filtered == m_filtered) return;
    if (Active()) CheckBrowseMode();
    m_filtered = filtered;
    if (Active()) {
        try {
            compileFilter();
        } catch (...) {
            m_filtered = !filtered;
            compileFilter();
            throw;
        }
        filterChanged();
    }
}

void DataSet::SetFilterOptions(FilterOptions options) {
    if (options == m_filterOptions) return;
    if (Active() && m_filtered) CheckBrowseMode();
    m_filterOptions = options;
    if (Active() && m_filtered) filterChanged();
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
    if (keyValues.typeId() == QMetaType::QVariantList || keyValues.typeId() == QMetaType::QStringList)
        values = keyValues.toList();
    else
        values << keyValues;
    if (values.size() != static_cast<int>(cols.size()))
        throw EDataSetError(
            QStringLiteral("Locate: %1 campos e %2 valores.").arg(cols.size()).arg(values.size()));
    QStringList wanted;
    for (const QVariant& v : values)
        wanted << (v.isValid() ? v.toString() : QString());
    const Qt::CaseSensitivity cs =
        options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options.testFlag(LocateOption::PartialKey);

    for (int row = 0;; ++row) {
        ensureFetched(row);
        if (row >= FetchedRowCount()) return false;
        const int rec = m_rows[row];
        bool match = true;
        for (std::size_t i = 0; i < cols.size() && match; ++i) {
            const Column& c = m_columns[cols[i]];
            const QString text = IsStringType(c.Type()) ? c.StringAt(rec) : c.Text(rec);
            match = partial ? text.startsWith(wanted[i], cs) : text.compare(wanted[i], cs) == 0;
        }
        if (match) {
            doEvent(BeforeScroll);
            m_cur = row;
            m_bof = m_eof = false;
            NotifyLinks(DataEvent::Scroll);
            doEvent(AfterScroll);
            return true;
        }
    }
}

} // namespace zul
