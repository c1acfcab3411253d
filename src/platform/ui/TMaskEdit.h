#pragma once
// The masked edit: a line edit under a three-field edit mask ("mask;literals stored;blank").
// Text() is the value the edit keeps (only the typed characters when literals are not stored);
// DisplayText() is what the user sees, literals and blanks included.

#include "platform/text/EditMask.h"

#include <QColor>
#include <QLineEdit>

namespace zul::ui {

class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class CharCase { Normal, Upper, Lower };

    explicit TMaskEdit(QWidget* parent = nullptr, const QString& name = {});

    // Changing the mask keeps the characters typed so far. An empty mask: a plain edit.
    void SetEditMask(const QString& editMask);
    const QString& EditMask() const { return m_mask.Source(); }
    const zul::text::EditMask& Mask() const { return m_mask; }

    QString Text() const;
    // Sets the value: with literals not stored, just the characters for the input positions.
    void SetText(const QString& value);
    QString DisplayText() const;

    void SetMaxLength(int length); // 0: no limit
    int MaxLength() const { return m_maxLength; }
    void SetColor(const QColor& color);
    QColor Color() const;
    // Case conversion of a plain edit's typing (a mask converts with ">" and "<").
    void SetCharCase(CharCase charCase);
    CharCase GetCharCase() const { return m_charCase; }

signals:
    // The focus moved in from / out to another control of the form (the class library's enter and
    // exit events); window activation, dialogs and popups over the form run neither.
    void entered();
    void exited();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onTextEdited(const QString& text);
    // Where the next character goes: the first input position still blank (the end when none is).
    int firstBlank() const;

    zul::text::EditMask m_mask;
    int m_maxLength = 0;
    CharCase m_charCase = CharCase::Normal;
};

} // namespace zul::ui
