#pragma once
// The data-aware grid: a table view over a dataset's rows, editing through the dataset.

#include <QTableView>

namespace zul {
class DataSource;
}

namespace zul::ui {

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(zul::DataSource* source);
    zul::DataSource* GetDataSource() const { return m_source; }

private:
    zul::DataSource* m_source = nullptr;
};

} // namespace zul::ui
