/*
 * Holds one column's display settings and finds its field by name through the grid's data source.
 * Setters store the value first and then notify the grid through changed(), even when the value is
 * the same.
 */
#include "platform/ui/TDBGridColumn.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/TDBGrid.h"

namespace zul::ui {

TColumn::TColumn(TDBGrid* grid, QString fieldName)
    : m_grid(grid)
    , m_fieldName(std::move(fieldName)) {}

// Looked up afresh on each call, so the column keeps no field pointer that could go stale when the
// dataset changes.
zul::Field* TColumn::GetField() const {
    zul::DataSource* source = m_grid ? m_grid->GetDataSource() : nullptr;
    zul::DataSet* ds = source ? source->GetDataSet() : nullptr;
    if (!ds || m_fieldName.isEmpty()) return nullptr;
    return ds->FindField(m_fieldName);
}

QString TColumn::Title() const {
    if (!m_title.isEmpty()) return m_title;
    if (const zul::Field* f = GetField()) return f->DisplayLabel();
    return m_fieldName;
}

// An empty title brings back the fallback to the field's label or name.
void TColumn::SetTitle(const QString& title) {
    m_title = title;
    changed(false);
}

void TColumn::SetTitleAlignment(Qt::Alignment alignment) {
    m_titleAlignment = alignment;
    changed(false);
}

void TColumn::SetTitleFont(const QFont& font) {
    m_titleFont = font;
    changed(false);
}

void TColumn::SetWidth(int pixels) {
    // Negative widths clamp to 0, so -5 selects the automatic width.
    m_width = std::max(0, pixels);
    changed(true);
}

void TColumn::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    changed(false);
}

void TColumn::SetVisible(bool visible) {
    m_visible = visible;
    changed(true);
}

void TColumn::SetButtonStyle(ButtonStyle style) {
    m_buttonStyle = style;
    changed(false);
}

bool TColumn::CanEdit() const {
    const zul::Field* f = GetField();
    // The grid's own read-only flag and options are not consulted here.
    return !m_readOnly && f && !f->ReadOnly() && !f->Calculated();
}

// Width and visibility pass true for layout; the other setters pass false.
void TColumn::changed(bool layout) {
    if (m_grid) m_grid->ColumnChanged(this, layout);
}

} // namespace zul::ui
