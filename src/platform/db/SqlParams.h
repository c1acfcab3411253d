#pragma once
// Named ":NAME" parameters of an SQL text: found outside quotes and comments, and the text
// rewritten with positional "?" markers so that every driver binds each occurrence.

#include <QString>
#include <QStringList>

namespace zul::db {

struct PositionalSql {
    QString text;      // the text with each :NAME replaced by ?
    QStringList names; // upper-case name of each marker, in order (repeats included)
};

PositionalSql ToPositional(const QString& sql);

} // namespace zul::db
