#include "platform/ui/TMaskEdit.h"

#include "platform/ui/FocusTracker.h"

#include <QMouseEvent>
#include <QPalette>

namespace zul::ui {

TMaskEdit::TMaskEdit(QWidget* parent, const QString& name)
    : QLineEdit(parent) {
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, &TMaskEdit::onTextEdited);
    FocusTracker::Watch(
        this, [this] { emit entered(); }, [this] { emit exited(); });
}

namespace {

// The characters at the input positions of a text shown through the mask, trailing blanks dropped.
QString inputChars(const zul::text::EditMask& mask, const QString& display) {
    QString out;
    int i = 0;
    for (const auto& p : mask.Positions()) {
        if (i >= display.size()) break;
        const QChar c = display.at(i++);
        if (p.kind == zul::text::EditMask::Kind::Input) out += c == mask.Blank() ? QChar(u' ') : c;
    }
    while (!out.isEmpty() && out.back() == u' ')
        out.chop(1);
    return out;
}

// Typed characters laid into the input positions with the literals between them, up to the
// last one filled: Qt would match a typed character against a literal that equals it, and
// misplaces blanks at required positions.
QString layInput(const zul::text::EditMask& mask, const QString& chars) {
    QString out;
    int v = 0;
    qsizetype filled = 0;
    for (const auto& p : mask.Positions()) {
        if (p.kind == zul::text::EditMask::Kind::Literal) {
            out += p.ch;
        } else if (v < chars.size()) {
            out += chars.at(v++);
            filled = out.size();
        } else {
            break;
        }
    }
    out.truncate(filled);
    return out;
}

} // namespace

void TMaskEdit::SetEditMask(const QString& editMask) {
    const bool hadMask = !m_mask.IsEmpty();
    const QString typed = hadMask ? inputChars(m_mask, QLineEdit::displayText()) : QLineEdit::text();
    m_mask = zul::text::EditMask(editMask);
    setInputMask(m_mask.ToQtInputMask());
    if (m_mask.IsEmpty()) {
        setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
        QLineEdit::setText(typed);
    } else if (hadMask) {
        QLineEdit::setText(layInput(m_mask, typed));
    } else {
        // Text typed without a mask may hold the literals too: Qt matches them.
        QLineEdit::setText(typed);
    }
    // Qt leaves the cursor past the last blank, where typing goes nowhere (a mask set by an enter
    // handler while the focus arrives).
    if (!m_mask.IsEmpty()) setCursorPosition(firstBlank());
}

int TMaskEdit::firstBlank() const {
    const QString display = QLineEdit::displayText();
    const auto& positions = m_mask.Positions();
    for (int i = 0; i < int(positions.size()); ++i) {
        if (positions[std::size_t(i)].kind == zul::text::EditMask::Kind::Input &&
            (i >= display.size() || display.at(i) == m_mask.Blank()))
            return i;
    }
    return int(display.size());
}

void TMaskEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // A click in the blank part lands where the next character goes, not in the middle of blanks.
    if (!m_mask.IsEmpty() && event->button() == Qt::LeftButton &&
        !event->modifiers().testFlag(Qt::ShiftModifier) && !hasSelectedText() &&
        cursorPosition() > firstBlank())
        setCursorPosition(firstBlank());
}

QString TMaskEdit::Text() const {
    if (m_mask.IsEmpty()) return QLineEdit::text();
    return m_mask.Strip(QLineEdit::displayText());
}

void TMaskEdit::SetText(const QString& value) {
    if (m_mask.IsEmpty() || m_mask.SaveLiterals())
        QLineEdit::setText(value);
    else
        QLineEdit::setText(layInput(m_mask, value));
}

QString TMaskEdit::DisplayText() const {
    return QLineEdit::displayText();
}

void TMaskEdit::SetMaxLength(int length) {
    m_maxLength = length < 0 ? 0 : length;
    // A mask fixes the length itself; the limit applies to a plain edit.
    if (m_mask.IsEmpty()) setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

void TMaskEdit::SetColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QColor TMaskEdit::Color() const {
    return palette().color(QPalette::Base);
}

void TMaskEdit::SetCharCase(CharCase charCase) {
    m_charCase = charCase;
}

void TMaskEdit::onTextEdited(const QString& text) {
    if (!m_mask.IsEmpty() || m_charCase == CharCase::Normal) return;
    const QString converted = m_charCase == CharCase::Upper ? text.toUpper() : text.toLower();
    if (converted == text) return;
    const int cursor = cursorPosition();
    QLineEdit::setText(converted);
    setCursorPosition(cursor);
}

} // namespace zul::ui
