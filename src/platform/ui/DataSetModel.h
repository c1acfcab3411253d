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

    // Runs after the model has taken a data event in (the grid follows the current row here).
    std::function<void(zul::DataEvent event, zul::Field* field)> AfterDataEvent;
    // Writes cell text into the current row; set by the grid so that errors take its path.
    std::function<bool(int row, int column, const QString& text)> WriteCell;

protected:
    void OnDataEvent(zul::DataEvent event, zul::Field* field) override;

private:
    void resetRows();

    std::vector<TColumn*> m_columns;
    int m_rows = 0;          // rows announced to the views
    bool m_changing = false; // views asking for more rows while told of new ones wait for the next ask
};

} // namespace zul::ui
