#pragma once
// Links a dataset to the controls that show it, and reports its state changes.

#include "platform/data/DataSetState.h"

#include <QObject>
#include <functional>
#include <vector>

namespace zul {

class DataSet;
class DataSource;
class Field;

// A control's end of the link: the grid, the navigator and the data label implement it.
class DataLink {
public:
    DataLink() = default;
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;
    virtual ~DataLink();

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return m_source; }
    DataSet* GetDataSet() const;
    bool Active() const; // linked to an enabled source over an open dataset

protected:
    friend class DataSource;
    virtual void OnDataEvent(DataEvent event, Field* field) = 0;
    // One visible row changed (RowInserted, RowRemoved, RowMoved to toRow, RowChanged). A control
    // that does not follow single rows takes it as a change of everything.
    virtual void OnRowEvent(DataEvent event, RowPhase phase, int row, int toRow);

private:
    DataSource* m_source = nullptr;
};

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    DataSet* GetDataSet() const { return m_dataSet; }
    void SetDataSet(DataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // The dataset's state as the controls see it: inactive when disabled or unlinked.
    DataSetState State() const;

    // Runs after every change of the reported state.
    std::function<void(DataSource& sender)> OnStateChange;
    // Runs when the current row moves or its data changes (field null: whole row).
    std::function<void(DataSource& sender, Field* field)> OnDataChange;

private:
    friend class DataSet;
    friend class DataLink;
    void notify(DataEvent event, Field* field);
    void notifyRow(DataEvent event, RowPhase phase, int row, int toRow);
    void stateMaybeChanged();
    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    void dataSetDestroyed();

    DataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    DataSetState m_reported = DataSetState::Inactive;
    std::vector<DataLink*> m_links;
};

} // namespace zul
