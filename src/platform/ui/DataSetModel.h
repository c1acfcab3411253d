#pragma once
// Thin item model over a dataset: one row per fetched visible row, one column per grid column.
// Cells are read on demand through the dataset, so its cost follows what is shown.

#include "platform/data/DataSource.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace zul::ui {

class TColumn;

class DataSetModel : public QAbstractTableModel, public zul::DataLink {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    // The columns shown, owned by the caller (the grid), which calls this after every change.
    void SetColumns(std::vector<TColumn*> columns);
    TColumn* ColumnAt(int column) const;
    zul::Field* FieldAt(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether the dataset's changes currently reach the model (controls enabled, source enabled).
    bool Following() const;
    // True while the model is telling its views of a change (rows, reset): the views' current
    // index moving then is the model's doing, not the user's.
    bool Changing() const { return m_changing; }

    // Runs inside a reset, between its begin and end: the grid renews its columns there, so that
    // one reset covers rows and columns.
    std::function<void(zul::DataEvent event)> DuringReset;

    // Runs after the model has taken a data event in (the grid follows the current row here).
    std::function<void(zul::DataEvent event, zul::Field* field)> AfterDataEvent;
    // Writes cell text into the current row; set by the grid so that errors take its path.
    std::function<bool(int row, int column, const QString& text)> WriteCell;

protected:
    void OnDataEvent(zul::DataEvent event, zul::Field* field) override;
    void OnRowEvent(zul::DataEvent event, zul::RowPhase phase, int row, int toRow) override;

private:
    void resetRows(zul::DataEvent event);
    int datasetRows() const;

    std::vector<TColumn*> m_columns;
    int m_rows = 0;          // rows announced to the views
    bool m_changing = false; // views asking for more rows while told of new ones wait for the next ask
    enum class RowChange { None, Inserting, Removing, Moving, Bad };
    RowChange m_rowChange = RowChange::None; // begun on a row notice's first half
    bool m_resetting = false; // inside resetRows: new columns are taken in without a reset of their own
};

} // namespace zul::ui
