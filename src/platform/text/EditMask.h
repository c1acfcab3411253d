#pragma once
// Edit masks in the class library's three-field form "mask;literals stored;blank char",
// parsed once into input and literal positions.

#include <QChar>
#include <QString>
#include <vector>

namespace zul::text {

class EditMask {
public:
    enum class Kind { Input, Literal };
    enum class Case { Keep, Upper, Lower };
    struct Position {
        Kind kind = Kind::Literal;
        QChar ch;              // the mask character of an input position, or the literal itself
        bool required = false; // input positions: must be filled
        Case caseConv = Case::Keep;
    };

    EditMask() = default;
    explicit EditMask(const QString& editMask);

    bool IsEmpty() const { return m_positions.empty(); }
    const QString& Source() const { return m_source; }
    bool SaveLiterals() const { return m_saveLiterals; }
    QChar Blank() const { return m_blank; }
    const std::vector<Position>& Positions() const { return m_positions; }
    int InputCount() const;

    // Lays a raw value into the mask, adding the literals. Positions the value does not
    // reach show the blank character; characters beyond the last input position are
    // appended unchanged, so nothing of the value is hidden. With literals stored the
    // value is taken as already holding them.
    QString Format(const QString& value) const;

    // The value an edit keeps for a text shown through the mask: with literals not stored,
    // only the characters at input positions, blanks dropped from the end; with literals
    // stored, the text itself less trailing blanks.
    QString Strip(const QString& text) const;

    // The equivalent QLineEdit input mask (Qt's mask characters differ from the class library's).
    QString ToQtInputMask() const;

    // True when every required input position of a formatted text holds a character.
    bool IsComplete(const QString& formatted) const;

private:
    QString m_source;
    std::vector<Position> m_positions;
    bool m_saveLiterals = true;
    QChar m_blank = QLatin1Char('_');
};

// The class library's FormatMaskText: the value laid into the mask with its literals.
QString FormatMaskText(const QString& editMask, const QString& value);

} // namespace zul::text
