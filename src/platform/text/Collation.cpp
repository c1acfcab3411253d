/*
 * Orders texts in two steps. PrimaryKey reduces a text to folded base letters, and Collate
 * compares two such keys by code unit, asking the shared collator only when they are equal. A sort
 * can build each key once and pass it to the four-argument Collate; the two-argument form builds
 * both keys on every call.
 */
#include "platform/text/Collation.h"

#include <QCollator>
#include <QLocale>
#include <array>

namespace zul::text {

namespace {

// A null result tells PrimaryKey to drop the character. 'É' decomposes to 'E' plus an accent and
// folds to 'e', while a lone combining accent gives null, so both spellings of 'É' share the key
// "e".
QChar foldChar(QChar c) {
    QChar base = c;
    if (c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        if (!d.isEmpty()) base = d.at(0);
    }
    if (base.category() == QChar::Mark_NonSpacing) return QChar();
    return base.toCaseFolded();
}

} // namespace

QLocale CollationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil) : locale;
}

const QCollator& SharedCollator() {
    static const QCollator collator = [] {
        QCollator c{CollationLocale()};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

QString PrimaryKey(const QString& s) {
    // Latin-1 letters are folded from a table built once; the rest asks Unicode.
    static const std::array<char16_t, 256> latin1 = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = foldChar(QChar(char16_t(i))).unicode();
        return t;
    }();
    // Folding gives at most one unit for each unit read, so the input's size is room enough;
    // truncate cuts off what dropped characters left unused.
    QString out(s.size(), Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype n = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const char16_t f = u < 256 ? latin1[u] : foldChar(c).unicode();
        if (f != 0) d[n++] = QChar(f);
    }
    out.truncate(n);
    return out;
}

int Collate(const QString& a, const QString& b, const QString& keyA, const QString& keyB) {
    const int c = keyA.compare(keyB);
    return c != 0 ? c : SharedCollator().compare(a, b);
}

int Collate(const QString& a, const QString& b) {
    return Collate(a, b, PrimaryKey(a), PrimaryKey(b));
}

} // namespace zul::text
