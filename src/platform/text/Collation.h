#pragma once
// How texts are ordered for the user: a cheap primary key (letters without accents and case,
// the way a Portuguese reader first orders words) and the collator for what it leaves equal.

#include <QLocale>
#include <QString>

class QCollator;

namespace zul::text {

// The language texts are ordered in: the user's, or Brazilian Portuguese under the C locale
// (which would put accented letters after 'z').
QLocale CollationLocale();
// One collator for every ordering, so that all of them agree with the user's language.
const QCollator& SharedCollator();

// The primary collation key of a text. Cheap enough to build for every row of a sort.
QString PrimaryKey(const QString& s);

// Orders two texts whose primary keys are given: the keys first, the collator for a tie.
int Collate(const QString& a, const QString& b, const QString& keyA, const QString& keyB);
int Collate(const QString& a, const QString& b);

} // namespace zul::text
