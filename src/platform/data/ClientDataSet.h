#pragma once
// An in-memory dataset loaded whole from a DataPacket, with a change log (delta, merge,
// cancel updates) and an ordering by index field names.

#include "platform/data/DataPacket.h"
#include "platform/data/DataSet.h"

namespace zul {

class ClientDataSet : public DataSet {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject* parent = nullptr);

    // Replaces the content with the packet: closes when open, binds the packet's columns to the
    // field definitions by name, opens, and empties the change log.
    void SetData(const DataPacket& packet);
    void SetData(DataPacket&& packet);
    // The current rows (deleted ones left out) in natural order, as a packet.
    DataPacket Data() const;
    // Opens empty with the field definitions.
    void CreateDataSet();
    void EmptyDataSet();

    // Change log.
    // Change log: on from the start; switched off, edits and deletions leave no trace.
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool log) { m_logChanges = log; }
    int ChangeCount() const { return static_cast<int>(m_log.size()); }
    // The changed rows, each with its RowChange in DataPacket::RowChangeColumn: an inserted row
    // (its values), a deleted row (its base values), and a modified row as two rows, its
    // original values (Original) followed by its new values (Modified).
    DataPacket Delta() const;
    void MergeChangeLog();
    void CancelUpdates();

    // Ordering (";"-separated field names); rows with equal keys keep their load order.
    QString IndexFieldNames() const { return IndexFields().join(u';'); }
    void SetIndexFieldNames(const QString& names);

protected:
    void InternalOpen() override;
    void RowPosted(int rec, bool inserted, std::vector<QVariant>&& before) override;
    bool RowDeleting(int rec) override;
    void StorageReset() override { m_log.clear(); }

private:
    struct ChangeEntry {
        int rec;
        RowChange kind;                 // Inserted, Modified or Deleted
        std::vector<QVariant> original; // Modified / Deleted: the base values
    };

    void load(DataPacket&& packet);
    int findLog(int rec) const;

    std::unique_ptr<DataPacket> m_pending;
    bool m_logChanges = true;
    std::vector<ChangeEntry> m_log;
};

} // namespace zul
