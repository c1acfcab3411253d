#pragma once
// The dataset: states, cursor, navigation, events, locate and record storage.
// Rows are held column by column (RecordStore); the rows shown, filtered and ordered, are a
// RowView over them, so that a subclass may fetch its rows on demand.

#include "platform/data/DataSetState.h"
#include "platform/data/Field.h"
#include "platform/data/RecordStore.h"
#include "platform/data/RowView.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace zul {

class DataSource;

class DataSet : public QObject {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(DataSet& dataSet)>;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // Field definitions: added while closed; kept across close and open.
    Field* AddField(const FieldDef& def);
    void AddFields(const std::vector<FieldDef>& defs);
    void ClearFields();
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    Field* Fields(int index) const;
    Field* FieldByName(const QString& name) const; // throws when there is no such field
    Field* FindField(const QString& name) const;   // nullptr when there is no such field
    QStringList FieldNames() const;

    // State.
    DataSetState State() const { return m_state; }
    bool Active() const { return m_state != DataSetState::Inactive; }
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Navigation over the visible rows.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    int RecordCount() const; // visible rows (fetches them all)
    int RecNo() const;       // 1-based position of the current row; 0 when none
    void SetRecNo(int recNo);

    // Editing.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    void CheckBrowseMode();
    void UpdateRecord(); // linked controls write back what they are editing

    // Linked controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Filter: text, switch and options persist across close, open and reloads.
    const QString& Filter() const { return m_view.FilterText(); }
    void SetFilter(const QString& text);
    bool Filtered() const { return m_view.Filtered(); }
    void SetFiltered(bool filtered);
    FilterOptions GetFilterOptions() const { return m_view.Options(); }
    void SetFilterOptions(FilterOptions options);

    // Finds the first visible row (in shown order) whose fields (";"-separated) match the values
    // (one QVariant, or a QVariantList with one value per field) and moves there.
    bool Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options = {});

    // Events: one assignable handler each; a handler that throws stops the operation.
    NotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    NotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    NotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    NotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;

    // Row access for controls, without moving the cursor or running events.
    // Rows are the visible rows fetched so far; CanFetchMore/FetchMore bring the rest.
    int FetchedRowCount() const { return m_view.Count(); }
    bool CanFetchMore() const;
    void FetchMore(int atLeast = 0);
    void FetchAll();
    int CurrentRow() const { return m_cur; } // 0-based visible row; -1 when none
    QVariant ValueAt(int row, int fieldIndex) const;
    bool IsInsertedRow(int row) const; // the pending row of an insertion

    // Makes a visible row the active one for field reads while it lives (grid painting reads
    // a row's fields, and get-text handlers read sibling fields, through it).
    class ActiveRowScope {
    public:
        ActiveRowScope(const DataSet& dataSet, int row);
        ~ActiveRowScope();
        ActiveRowScope(const ActiveRowScope&) = delete;
        ActiveRowScope& operator=(const ActiveRowScope&) = delete;

    private:
        const DataSet& m_dataSet;
        int m_saved;
    };

    // Heap bytes held by the rows (storage and the shown sequence), for memory figures.
    std::size_t BytesHeld() const;

    // Controls' access to the data sources linked to this dataset.
    const std::vector<DataSource*>& DataSources() const { return m_sources; }

protected:
    // Subclass hooks. InternalOpen fills the storage (AppendRecord / Storage) for the fields defined.
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    // Fetches up to count more records into storage; returns false when no more exist.
    virtual bool InternalFetch(int count);
    virtual bool InternalHasMore() const { return false; }

    // Record storage (by record id; each field index has one column).
    int AppendRecord();                // a new all-null record; returns its id
    void RecordsAppended(int firstId); // makes records firstId.. part of the natural order and view
    std::vector<Column>& Storage() { return m_store.columns; }
    const std::vector<Column>& Storage() const { return m_store.columns; }
    int StorageCount() const;
    void ResetStorage();
    // Records holding a row, in natural order: deleted rows and a pending insertion left out.
    std::vector<int> LiveRecords() const;
    Field* AddAutoField(const FieldDef& def); // a field that lives until the dataset closes

    std::vector<QVariant> RecordValues(int rec) const;

    // Hooks for a change log. RowPosted: a row was posted (inserted, or edited from the values
    // given). RowDeleting: a row is being deleted; true keeps its record, flagged deleted, so that
    // it can be restored. StorageReset: every record went.
    virtual void RowPosted(int /*rec*/, bool /*inserted*/, std::vector<QVariant>&& /*before*/) {}
    virtual bool RowDeleting(int /*rec*/) { return false; }
    virtual void StorageReset() {}
    // Record changes a change log undoes or settles.
    void DropRecord(int rec);                                         // holds no row any more
    void RestoreRecord(int rec, const std::vector<QVariant>& values); // values back, not deleted
    void PurgeDeleted();                                              // deleted records go for good
    // After records changed under the view: rebuilds it and tells the controls.
    void ViewReset();

    // Order of the shown rows: index fields (empty: natural order).
    void SetIndexFields(const QStringList& names);
    const QStringList& IndexFields() const { return m_view.IndexFields(); }

    // Rebuilds the visible sequence (filter, then order) keeping the current record when it stays.
    void RebuildView();
    void NotifyLinks(DataEvent event, Field* field = nullptr);
    // One visible row inserted, removed, moved (row to toRow) or changed: told before and after.
    void NotifyRow(DataEvent event, RowPhase phase, int row, int toRow = -1);

    int CurrentRecord() const; // record id of the active row, -1 when none
    void CheckActive() const;

private:
    friend class Field;
    friend class DataSource;

    void setState(DataSetState s);
    // Runs a copy, so that a handler may replace itself while it runs.
    void doEvent(const NotifyEvent& e) {
        if (e) {
            const NotifyEvent handler = e;
            handler(*this);
        }
    }
    void checkCanModify() const;
    void checkFieldWrite(const Field& f) const;
    void fieldValueChanged(Field& f);
    void fieldLayoutChanged();
    void ensureFetched(int row);
    void insertRow(bool append);
    void removeFromNatural(int rec);
    void restoreValues(int rec, const std::vector<QVariant>& values);
    void filterChanged();
    void compileFilter();
    std::vector<int> resolveIndexFields(const QStringList& names) const;
    QString displayName() const;

    std::vector<std::unique_ptr<Field>> m_fields;
    int m_definedFieldCount = 0;
    RecordStore m_store;
    RowView m_view{m_store};
    int m_cur = -1;
    mutable int m_activeOverride = -1; // visible row read by an ActiveRowScope
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_disableCount = 0;
    bool m_opening = false;

    // Pending insertion / edit.
    int m_insertRec = -1;
    int m_recBeforeInsert = -1;
    std::vector<QVariant> m_editBackup;

    std::vector<DataSource*> m_sources;
};

} // namespace zul
