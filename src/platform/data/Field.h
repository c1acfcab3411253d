#pragma once
// A dataset's field: definition (name, type, size, flags, mask, label) and typed access
// to the value of the dataset's active row.

#include "platform/data/Column.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

namespace zul {

class DataSet;

// What a dataset is told to carry for one field, before it opens. Built fluently:
// FieldDef("CDFILIAL", FieldType::String, 4).Label("Código").Required().Mask("9999;0; ").
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters for strings; 0: no width of its own
    bool visible = true;
    QString displayLabel; // empty: the field name
    int tag = 0;
    bool required = false;
    bool readOnly = false;
    QString editMask;
    int displayWidth = 0; // characters; 0: the size
    bool calculated = false;

    FieldDef() = default;
    FieldDef(QString n, FieldType t = FieldType::String, int sz = 0)
        : name(std::move(n))
        , type(t)
        , size(sz) {}
    FieldDef& Hidden() {
        visible = false;
        return *this;
    }
    FieldDef& Label(const QString& l) {
        displayLabel = l;
        return *this;
    }
    FieldDef& Tag(int t) {
        tag = t;
        return *this;
    }
    FieldDef& Required() {
        required = true;
        return *this;
    }
    FieldDef& ReadOnly() {
        readOnly = true;
        return *this;
    }
    FieldDef& Mask(const QString& m) {
        editMask = m;
        return *this;
    }
    FieldDef& DisplayWidth(int w) {
        displayWidth = w;
        return *this;
    }
    FieldDef& Calculated() {
        calculated = true;
        return *this;
    }
};

class Field {
public:
    // Yields the text of the field for display (displayText true) or for editing.
    using GetTextHandler = std::function<void(Field& sender, QString& text, bool displayText)>;

    Field(DataSet* dataSet, const FieldDef& def, int index);

    DataSet* Dataset() const { return m_dataSet; }
    int Index() const { return m_index; }
    const QString& FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    bool IsStringField() const { return IsStringType(m_def.type); }
    const FieldDef& Definition() const { return m_def; }

    bool Visible() const { return m_def.visible; }
    void SetVisible(bool v);
    QString DisplayLabel() const { return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel; }
    void SetDisplayLabel(const QString& label);
    int Tag() const { return m_def.tag; }
    void SetTag(int tag) { m_def.tag = tag; }
    bool Required() const { return m_def.required; }
    void SetRequired(bool r) { m_def.required = r; }
    bool ReadOnly() const { return m_def.readOnly; }
    void SetReadOnly(bool r) { m_def.readOnly = r; }
    const QString& EditMask() const { return m_def.editMask; }
    void SetEditMask(const QString& mask) { m_def.editMask = mask; }
    int DisplayWidth() const { return m_def.displayWidth > 0 ? m_def.displayWidth : m_def.size; }
    void SetDisplayWidth(int w);
    bool Calculated() const { return m_def.calculated; }

    GetTextHandler OnGetText;

    // Value of the active row: null (empty text) on a closed or empty dataset.
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;

    // Assignment, in insert or edit state only: type-checked and width-checked.
    // An empty string makes a string field null.
    void SetValue(const QVariant& v);
    void SetAsString(const QString& s) { SetValue(QVariant(s)); }
    void SetAsInteger(qint64 v) { SetValue(QVariant(v)); }
    void SetAsFloat(double v) { SetValue(QVariant(v)); }
    void SetAsBoolean(bool v) { SetValue(QVariant(v)); }
    void Clear() { SetValue(QVariant()); }

    // Text for display and for editing: the get-text handler's when one is set, else the value
    // (for editing formatted through the edit mask when its literals are not stored).
    QString DisplayText() const;
    QString EditText() const;
    // Sets the value from text typed through the edit mask.
    void SetText(const QString& text);

    // Asks the controls showing this field to put the focus on it.
    void FocusControl();

private:
    friend class DataSet;
    void setIndex(int i) { m_index = i; }

    DataSet* m_dataSet;
    FieldDef m_def;
    int m_index;
};

} // namespace zul
