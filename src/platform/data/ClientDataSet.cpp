/*
 * Fills an in-memory dataset from a packet and logs the changes made to it, so that they can be
 * sent or taken back. SetData leaves the packet in m_pending for InternalOpen, which moves its
 * columns into the storage. RowPosted and RowDeleting fold later changes to a record into its
 * first entry in m_log. From that log Delta builds the rows to send; MergeChangeLog then accepts
 * the changes, or CancelUpdates undoes them.
 */
#include "platform/data/ClientDataSet.h"

#include "platform/core/Errors.h"

namespace zul {

namespace {

// Storage classes: strings, integers (also booleans, dates, date-times) and floats.
bool sameStorage(FieldType a, FieldType b) {
    // Different types match only when both are strings; load converts other pairs value by value.
    return a == b || (IsStringType(a) && IsStringType(b));
}

} // namespace

ClientDataSet::ClientDataSet(QObject* parent)
    : DataSet(parent) {}

void ClientDataSet::SetData(const DataPacket& packet) {
    // Loading moves the columns out of the packet, so a copy is spent and the caller's packet
    // stays whole.
    SetData(DataPacket(packet));
}

void ClientDataSet::SetData(DataPacket&& packet) {
    m_pending = std::make_unique<DataPacket>(std::move(packet));
    Close();
    try {
        Open();
    } catch (...) {
        // Left in place, the packet would be taken up by a later Open that has none of its own.
        m_pending.reset();
        throw;
    }
    m_pending.reset();
}

void ClientDataSet::CreateDataSet() {
    Close();
    // With no packet pending, InternalOpen asks for at least one defined field and loads no rows.
    m_pending.reset();
    Open();
}

void ClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    ResetStorage();
    RebuildView();
    NotifyLinks(DataEvent::DataSetChange);
}

void ClientDataSet::InternalOpen() {
    if (!m_pending) {
        if (FieldCount() == 0)
            throw EDataSetError(
                QStringLiteral("O conjunto de dados '%1' não tem campos nem dados para abrir.")
                    .arg(objectName()));
        return;
    }
    load(std::move(*m_pending));
}

// Matches the defined fields to packet columns by name, adds a field for each column left over,
// then fills the storage in field order. source[i] is the packet column of field i and must grow
// in step with AddAutoField: with field B defined and a packet of A and B, it is {1}, then {1, 0}
// once A is added.
void ClientDataSet::load(DataPacket&& packet) {
    const int rows = packet.RowCount();
    const int defined = FieldCount();
    std::vector<int> source(defined, -1);
    std::vector<bool> bound(packet.FieldCount(), false);
    for (int i = 0; i < defined; ++i) {
        const int j = packet.FieldIndex(Fields(i)->FieldName());
        if (j < 0)
            throw EDataSetError(
                QStringLiteral("%1: o campo '%2' não veio no pacote de dados.")
                    .arg(objectName().isEmpty() ? QStringLiteral("Conjunto de dados") : objectName(),
                         Fields(i)->FieldName()));
        source[i] = j;
        bound[j] = true;
    }
    for (int j = 0; j < packet.FieldCount(); ++j) {
        if (bound[j]) continue;
        const PacketField& pf = packet.Fields()[j];
        FieldDef def;
        def.name = pf.name;
        def.type = pf.type;
        def.size = pf.size;
        AddAutoField(def);
        source.push_back(j);
    }

    auto& storage = Storage();
    for (int i = 0; i < FieldCount(); ++i) {
        Field* f = Fields(i);
        Column& src = packet.ColumnAt(source[i]);
        Column& dst = storage[i];
        if (sameStorage(src.Type(), f->DataType())) {
            // The whole column is taken over without copying its values, which is why load needs a
            // packet it may consume.
            dst.TakeValues(std::move(src));
        } else {
            dst.Resize(rows);
            for (int r = 0; r < rows; ++r) {
                try {
                    dst.Set(r, src.Value(r));
                } catch (const EDataSetError& e) {
                    // Raised again with the field's name and the row counted from 1, which the
                    // column does not know.
                    throw EDataSetError(QStringLiteral("Campo '%1', linha %2 do pacote: %3")
                                            .arg(f->FieldName())
                                            .arg(r + 1)
                                            .arg(e.Message()));
                }
            }
        }
        // Columns taken whole do not pass through Set, so lengths are checked here for both paths.
        // Size 3 accepts "abc" and refuses "abcd"; size 0 means no limit.
        if (f->IsStringField() && f->Size() > 0) {
            const auto& strings = dst.Strings();
            for (int r = 0; r < rows; ++r) {
                if (strings[r].size() > f->Size())
                    throw EDataSetError(
                        QStringLiteral("Campo '%1', linha %2 do pacote: valor com mais de %3 caracteres.")
                            .arg(f->FieldName())
                            .arg(r + 1)
                            .arg(f->Size()));
            }
        }
    }
    RecordsAppended(0);
}

DataPacket ClientDataSet::Data() const {
    std::vector<PacketField> defs;
    for (int i = 0; i < FieldCount(); ++i)
        defs.push_back({Fields(i)->FieldName(), Fields(i)->DataType(), Fields(i)->Size()});
    DataPacket p(std::move(defs));
    // A closed dataset still gives its field definitions, with no rows.
    if (!Active()) return p;
    const auto& storage = Storage();
    std::vector<QVariant> values(FieldCount());
    for (int rec : LiveRecords()) {
        for (int i = 0; i < FieldCount(); ++i)
            values[i] = storage[i].Value(rec);
        p.AppendRow(values);
    }
    return p;
}

// Writes one row for an inserted or deleted record and two for a modified one, the old values and
// then the current ones, with the kind in an extra last column. One edit followed by one insertion
// gives three rows: Original, Modified, Inserted. No record number is written, so the order of the
// rows is what ties a modified pair together.
DataPacket ClientDataSet::Delta() const {
    std::vector<PacketField> defs;
    for (int i = 0; i < FieldCount(); ++i)
        defs.push_back({Fields(i)->FieldName(), Fields(i)->DataType(), Fields(i)->Size()});
    defs.push_back({QString::fromLatin1(DataPacket::RowChangeColumn), FieldType::Integer, 0});
    DataPacket p(std::move(defs));
    const auto& storage = Storage();
    auto current = [&](int rec) {
        std::vector<QVariant> v;
        for (const auto& c : storage)
            v.push_back(c.Value(rec));
        return v;
    };
    for (const auto& e : m_log) {
        std::vector<QVariant> v;
        switch (e.kind) {
        case RowChange::Inserted:
            // An inserted record has no earlier values; it goes out as it stands now, later edits
            // included.
            v = current(e.rec);
            v.push_back(static_cast<int>(RowChange::Inserted));
            p.AppendRow(v);
            break;
        case RowChange::Deleted:
            v = e.original;
            // Brings the saved values to the storage's width, so that the kind added next lands in
            // the last column.
            v.resize(storage.size());
            v.push_back(static_cast<int>(RowChange::Deleted));
            p.AppendRow(v);
            break;
        case RowChange::Modified:
            v = e.original;
            v.resize(storage.size());
            v.push_back(static_cast<int>(RowChange::Original));
            p.AppendRow(v);
            v = current(e.rec);
            v.push_back(static_cast<int>(RowChange::Modified));
            p.AppendRow(v);
            break;
        // This kind marks rows of the packet; the log itself gets no entry of it.
        case RowChange::Original:
            break;
        }
    }
    return p;
}

int ClientDataSet::findLog(int rec) const {
    for (std::size_t i = 0; i < m_log.size(); ++i) {
        if (m_log[i].rec == rec) return static_cast<int>(i);
    }
    return -1;
}

// The earlier values are kept at the first change only: a record edited from A to B and then to C
// stays logged with A. A record inserted since the last merge stays Inserted when it is edited.
void ClientDataSet::RowPosted(int rec, bool inserted, std::vector<QVariant>&& before) {
    if (!m_logChanges) return;
    if (inserted)
        m_log.push_back({rec, RowChange::Inserted, {}});
    else if (findLog(rec) < 0)
        m_log.push_back({rec, RowChange::Modified, std::move(before)});
}

// The result tells whether the log still refers to the record, which CancelUpdates would then have
// to restore. It is false when changes are not logged or the insertion has just been forgotten.
bool ClientDataSet::RowDeleting(int rec) {
    if (!m_logChanges) return false;
    const int i = findLog(rec);
    if (i >= 0 && m_log[i].kind == RowChange::Inserted) {
        // Inserted and deleted before a merge: nothing is left to tell anyone.
        m_log.erase(m_log.begin() + i);
        return false;
    }
    // A record edited earlier keeps its entry, and with it the values from before the first edit
    // rather than those being deleted now.
    if (i >= 0)
        m_log[i].kind = RowChange::Deleted;
    else
        m_log.push_back({rec, RowChange::Deleted, RecordValues(rec)});
    return true;
}

// Makes the changes final: with the log empty, Delta gives no rows and CancelUpdates has nothing
// to restore.
void ClientDataSet::MergeChangeLog() {
    PurgeDeleted();
    m_log.clear();
}

void ClientDataSet::CancelUpdates() {
    Cancel();
    if (!Active()) return;
    // Undone from the newest entry back, so the records inserted last are dropped first.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        switch (it->kind) {
        case RowChange::Inserted:
            DropRecord(it->rec);
            break;
        case RowChange::Modified:
        case RowChange::Deleted:
            // The saved values predate the first change, so one call undoes an edit, a deletion,
            // or an edit followed by a deletion.
            RestoreRecord(it->rec, it->original);
            break;
        case RowChange::Original:
            break;
        }
    }
    m_log.clear();
    ViewReset();
}

void ClientDataSet::SetIndexFieldNames(const QString& names) {
    // Empty parts are dropped: "A;;B" gives A and B, and an empty string gives no index fields.
    SetIndexFields(names.split(u';', Qt::SkipEmptyParts));
}

} // namespace zul
