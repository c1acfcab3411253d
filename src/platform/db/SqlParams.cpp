/*
 * Rewrites named parameters such as :id into ? placeholders in a single pass and lists their names
 * in order of appearance. Quoted text and comments are copied whole, so a colon inside them is not
 * taken for a parameter.
 */
#include "platform/db/SqlParams.h"

namespace zul::db {
namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

PositionalSql ToPositional(const QString& sql) {
    PositionalSql out;
    out.text.reserve(sql.size());
    const int n = static_cast<int>(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted literal or identifier; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated quote takes the rest of the text.
            const int end = j < n ? j + 1 : n;
            out.text += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += sql.mid(i, j - i);
            // The check on the previous character keeps the second colon of "a::b" from starting a
            // parameter.
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1]) &&
                   (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // A repeated name is listed again, one entry per placeholder: "x = :id or y = :Id"
            // gives "x = ? or y = ?" with ID, ID.
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.text += QLatin1Char('?');
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

} // namespace zul::db
