/*
 * Reads and writes one column of the dataset's store at the record CurrentRecord gives, so a field
 * holds no value of its own and follows the dataset as it moves. Reads take a negative record as
 * "no row" and answer null or empty. The setters and SetText funnel into SetValue, which checks,
 * stores and then tells the dataset, in that order.
 */
#include "platform/data/Field.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/text/EditMask.h"

namespace zul {

Field::Field(DataSet* dataSet, const FieldDef& def, int index)
    : m_dataSet(dataSet)
    , m_def(def)
    , m_index(index) {}

void Field::SetVisible(bool v) {
    // An unchanged value returns early here and in the next two setters, sparing the dataset a
    // needless layout notification.
    if (m_def.visible == v) return;
    m_def.visible = v;
    m_dataSet->fieldLayoutChanged();
}

void Field::SetDisplayLabel(const QString& label) {
    if (m_def.displayLabel == label) return;
    m_def.displayLabel = label;
    m_dataSet->fieldLayoutChanged();
}

void Field::SetDisplayWidth(int w) {
    if (m_def.displayWidth == w) return;
    m_def.displayWidth = w;
    m_dataSet->fieldLayoutChanged();
}

QVariant Field::Value() const {
    const int rec = m_dataSet->CurrentRecord();
    if (rec < 0) return QVariant();
    return m_dataSet->m_store.columns[m_index].Value(rec);
}

bool Field::IsNull() const {
    const int rec = m_dataSet->CurrentRecord();
    return rec < 0 || m_dataSet->m_store.columns[m_index].IsNull(rec);
}

QString Field::AsString() const {
    const int rec = m_dataSet->CurrentRecord();
    if (rec < 0) return QString();
    return m_dataSet->m_store.columns[m_index].Text(rec);
}

qint64 Field::AsInteger() const {
    const QVariant v = Value();
    // Null reads as 0, just like a stored zero; callers that must tell them apart need IsNull.
    return v.isValid() ? v.toLongLong() : 0;
}

double Field::AsFloat() const {
    const QVariant v = Value();
    return v.isValid() ? v.toDouble() : 0.0;
}

bool Field::AsBoolean() const {
    const QVariant v = Value();
    return v.isValid() && v.toBool();
}

QDate Field::AsDate() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime Field::AsDateTime() const {
    return Value().toDateTime();
}

void Field::SetValue(const QVariant& v) {
    // Comes first, so that a refused write leaves the column untouched.
    m_dataSet->checkFieldWrite(*this);
    QVariant value = v;
    if (IsStringField() && value.isValid()) {
        QString s = value.toString();
        // Empty text becomes null before the size test. With size 4, "0001" passes and "00012"
        // throws; size 0 sets no limit.
        if (s.isEmpty()) {
            value = QVariant();
        } else if (m_def.size > 0 && s.size() > m_def.size) {
            throw EDataSetError(
                QStringLiteral("Valor muito longo para o campo '%1': máximo de %2 caracteres.")
                    .arg(DisplayLabel())
                    .arg(m_def.size));
        }
    }
    const int rec = m_dataSet->CurrentRecord();
    try {
        m_dataSet->m_store.columns[m_index].Set(rec, value);
    } catch (const EDataSetError& e) {
        // Adds the field's label to the column's message. The rethrow also skips
        // fieldValueChanged, so a failed write is not announced.
        throw EDataSetError(QStringLiteral("Campo '%1': %2").arg(DisplayLabel(), e.Message()));
    }
    m_dataSet->fieldValueChanged(*this);
}

QString Field::DisplayText() const {
    QString text = AsString();
    if (OnGetText) OnGetText(const_cast<Field&>(*this), text, true);
    return text;
}

QString Field::EditText() const {
    QString text = AsString();
    // The handler receives the stored text and may replace it; its result is final, with no mask
    // applied on top.
    if (OnGetText) {
        OnGetText(const_cast<Field&>(*this), text, false);
        return text;
    }
    if (!m_def.editMask.isEmpty()) {
        const text::EditMask mask(m_def.editMask);
        // When the mask saves its literals the stored text already has them, so formatting is
        // skipped.
        if (!mask.SaveLiterals()) return mask.Format(text);
    }
    return text;
}

void Field::SetText(const QString& text) {
    if (!m_def.editMask.isEmpty()) {
        const text::EditMask mask(m_def.editMask);
        // The size limit and the empty-to-null rule in SetValue thus apply to the stripped text,
        // not to what was typed.
        SetAsString(mask.Strip(text));
        return;
    }
    SetAsString(text);
}

void Field::FocusControl() {
    m_dataSet->NotifyLinks(DataEvent::FocusControl, this);
}

} // namespace zul
