/*
 * Keeps a label in step with one field of the current row. Setting the field name or receiving a
 * relevant data event leads to refresh, which looks the field up by name each time and so holds no
 * field pointer that a layout change could leave dangling.
 */
#include "platform/ui/TDBText.h"

#include "platform/data/DataSet.h"

namespace zul::ui {

TDBText::TDBText(QWidget* parent, const QString& name)
    : QLabel(parent) {
    setObjectName(name);
}

TDBText::~TDBText() = default;

void TDBText::SetDataField(const QString& fieldName) {
    m_fieldName = fieldName;
    refresh();
}

void TDBText::OnDataEvent(zul::DataEvent event, zul::Field* field) {
    switch (event) {
    case zul::DataEvent::RecordChange:
        // A change to a different field is ignored; a null field names none, so the label is
        // refreshed.
        if (field && field->FieldName().compare(m_fieldName, Qt::CaseInsensitive) != 0) break;
        [[fallthrough]];
    case zul::DataEvent::ActiveChange:
    case zul::DataEvent::DataSetChange:
    case zul::DataEvent::Scroll:
    case zul::DataEvent::UpdateState:
    case zul::DataEvent::LayoutChange:
        refresh();
        break;
    default:
        break;
    }
}

void TDBText::refresh() {
    QString text;
    // Called from inside dataset operations: a get-text handler's error must not unwind into them.
    try {
        zul::DataSet* ds = GetDataSet();
        if (Active() && ds && !m_fieldName.isEmpty()) {
            if (zul::Field* f = ds->FindField(m_fieldName)) text = f->DisplayText();
        }
    } catch (...) {
        text.clear();
    }
    setText(text);
}

} // namespace zul::ui
