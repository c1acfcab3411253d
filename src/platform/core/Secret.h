#pragma once
// The one reader of secrets (access tokens, database passwords): from a named environment
// variable or from the first line of a file, never from settings or the command line.

#include <QString>

namespace zul {

// Reads the secret that `label` names ("Token de acesso", "Senha do banco de dados") from the
// variable or the file; empty when neither is given. Blanks around the value (and the file's line
// end) are dropped, so "tok \n" reads as "tok" everywhere. Throws zul::Exception naming the
// variable or file, never the value: both given, a malformed variable name, an unset variable,
// an unreadable file, or an empty value.
QString ReadSecret(const QString& variable, const QString& file, const QString& label);

} // namespace zul
