#include "platform/ui/TDBGrid.h"

namespace zul::ui {

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
{
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(zul::DataSource* source)
{
    m_source = source;
}

} // namespace zul::ui
