/*
 * Parses an edit mask once into a list of positions, each an input slot or a literal, and answers
 * everything else by walking that list. Format lays a value out along the positions and Strip
 * takes a shown text back to the value; both depend on the same two options, whether literals are
 * stored and which character marks a blank. A mask without positions leaves texts unchanged in
 * both directions. ToQtInputMask writes the same positions in Qt's notation, and IsComplete checks
 * a text already laid out.
 */
#include "platform/text/EditMask.h"

#include <QStringList>

namespace zul::text {

namespace {

bool isInputChar(QChar c) {
    switch (c.unicode()) {
    case '0':
    case '9':
    case '#':
    case 'L':
    case 'l':
    case 'A':
    case 'a':
    case 'C':
    case 'c':
        return true;
    default:
        return false;
    }
}

bool isRequired(QChar c) {
    return c == u'0' || c == u'L' || c == u'A' || c == u'C';
}

QChar applyCase(QChar c, EditMask::Case cs) {
    switch (cs) {
    case EditMask::Case::Upper:
        return c.toUpper();
    case EditMask::Case::Lower:
        return c.toLower();
    case EditMask::Case::Keep:
        break;
    }
    return c;
}

} // namespace

EditMask::EditMask(const QString& editMask)
    : m_source(editMask) {
    // The last two ';'-separated fields are the options when present; a '\;' stays in the mask.
    QString mask = editMask;
    QStringList tail;
    // Fields are cut from the right, so "000;0;_" leaves the mask "000" and the tail {"0", "_"}.
    // With a single field, as in "000;0", that field is the literals option and the blank keeps
    // its default.
    for (int k = 0; k < 2; ++k) {
        int p = mask.lastIndexOf(u';');
        if (p < 0 || (p > 0 && mask.at(p - 1) == u'\\')) break;
        tail.prepend(mask.mid(p + 1));
        mask.truncate(p);
    }
    if (!tail.isEmpty()) {
        // Only a plain "0" turns stored literals off; an empty field or other text leaves them on.
        m_saveLiterals = tail.at(0).trimmed() != QLatin1String("0");
        if (tail.size() > 1 && !tail.at(1).isEmpty()) m_blank = tail.at(1).at(0);
    }

    Case cs = Case::Keep;
    for (int i = 0; i < mask.size(); ++i) {
        QChar c = mask.at(i);
        // The pair "<>" ends case conversion and must be tested before the lone '<', which would
        // otherwise switch to lower case.
        if (c == u'<' && i + 1 < mask.size() && mask.at(i + 1) == u'>') {
            cs = Case::Keep;
            ++i;
            continue;
        }
        if (c == u'>') {
            cs = Case::Upper;
            continue;
        }
        if (c == u'<') {
            cs = Case::Lower;
            continue;
        }
        if (c == u'!') continue; // leading-blank option of the class library: no effect on layout
        Position pos;
        pos.caseConv = cs;
        // Escaping makes a literal of an input character, so "\0" shows a zero. A backslash that
        // ends the mask has nothing to escape and falls through to become a literal itself.
        if (c == u'\\' && i + 1 < mask.size()) {
            pos.kind = Kind::Literal;
            pos.ch = mask.at(++i);
        } else if (isInputChar(c)) {
            pos.kind = Kind::Input;
            pos.ch = c;
            pos.required = isRequired(c);
        } else {
            pos.kind = Kind::Literal;
            pos.ch = c;
        }
        m_positions.push_back(pos);
    }
}

int EditMask::InputCount() const {
    int n = 0;
    for (const auto& p : m_positions)
        n += p.kind == Kind::Input;
    return n;
}

QString EditMask::Format(const QString& value) const {
    if (IsEmpty()) return value;
    QString out;
    out.reserve(m_positions.size() + value.size());
    int v = 0;
    for (const auto& p : m_positions) {
        if (p.kind == Kind::Literal) {
            out += p.ch;
            // With literals stored, a literal found in the value is consumed, and one that is
            // absent is still added: under "999-99" both "123-45" and "12345" give "123-45". With
            // literals not stored nothing is skipped, so the value has to come without them.
            if (m_saveLiterals && v < value.size() && value.at(v) == p.ch) ++v;
            continue;
        }
        if (v < value.size())
            out += applyCase(value.at(v++), p.caseConv);
        else
            out += m_blank;
    }
    if (v < value.size()) out += value.mid(v);
    return out;
}

QString EditMask::Strip(const QString& text) const {
    if (IsEmpty()) return text;
    QString out;
    if (m_saveLiterals) {
        out = text;
    } else {
        int t = 0;
        for (const auto& p : m_positions) {
            if (t >= text.size()) break;
            if (p.kind == Kind::Literal) {
                // A literal is passed over only if the text has it here, so a text typed without
                // separators is read correctly too: under "999-99" both "123-45" and "12345" give
                // "12345".
                if (text.at(t) == p.ch) ++t;
                continue;
            }
            QChar c = text.at(t++);
            // An unfilled slot inside the text becomes a space rather than vanishing, so that
            // "1_3" gives "1 3" and the later characters keep their positions.
            out += c == m_blank ? QChar(u' ') : applyCase(c, p.caseConv);
        }
        if (t < text.size()) out += text.mid(t);
    }
    // Trailing blanks mean nothing was typed there.
    int end = out.size();
    while (end > 0 && (out.at(end - 1) == u' ' || out.at(end - 1) == m_blank))
        --end;
    out.truncate(end);
    return out;
}

QString EditMask::ToQtInputMask() const {
    if (IsEmpty()) return QString();
    QString out;
    Case current = Case::Keep;
    for (const auto& p : m_positions) {
        // A case marker stays in force until the next one in Qt's masks, so it is written only
        // where the case changes; '!' ends conversion. The mask ">LL0;0;_" becomes ">AA9;_".
        if (p.caseConv != current) {
            out += p.caseConv == Case::Upper ? u'>' : p.caseConv == Case::Lower ? u'<' : u'!';
            current = p.caseConv;
        }
        if (p.kind == Kind::Literal) {
            // Characters that mean something to Qt's masks are escaped.
            static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
            if (special.contains(p.ch)) out += u'\\';
            out += p.ch;
            continue;
        }
        switch (p.ch.unicode()) {
        // Zero and nine trade places: here '0' is the required digit, in Qt's masks it is the
        // optional one.
        case '0':
            out += u'9';
            break; // digit required
        case '9':
            out += u'0';
            break; // digit optional
        case '#':
            out += u'#';
            break;
        case 'L':
            out += u'A';
            break;
        case 'l':
            out += u'a';
            break;
        case 'A':
            out += u'N';
            break;
        case 'a':
            out += u'n';
            break;
        case 'C':
            out += u'X';
            break;
        default:
            out += u'x';
            break;
        }
    }
    out += u';';
    out += m_blank;
    return out;
}

// Index i advances once per position, so the text must be laid out as Format does it, literals
// included. A space counts as unfilled even when the blank is another character, and optional
// positions are not looked at.
bool EditMask::IsComplete(const QString& formatted) const {
    int i = 0;
    for (const auto& p : m_positions) {
        if (p.kind == Kind::Input && p.required) {
            if (i >= formatted.size() || formatted.at(i) == m_blank || formatted.at(i) == u' ') return false;
        }
        ++i;
    }
    return true;
}

QString FormatMaskText(const QString& editMask, const QString& value) {
    return EditMask(editMask).Format(value);
}

} // namespace zul::text
