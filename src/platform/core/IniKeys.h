#pragma once
// Checks an INI file's keys against those a program reads, so that a typo ("databse=") is
// reported with its file and line instead of being ignored.

#include <QString>
#include <QStringList>

namespace zul {

// known: "group/key" for every key the program reads ("key" outside any group). Throws
// zul::Exception naming the file and the line of the first unknown group or key.
void CheckIniKeys(const QString& path, const QStringList& known);

} // namespace zul
