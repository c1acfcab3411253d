#pragma once
// Database connection settings and opening: SQLite (embedded default), Firebird (QIBASE) or an
// ODBC data source for Oracle and Microsoft SQL Server.

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSettings;

namespace zul::db {

// The SQL dialect a connection speaks; it picks which text of a query runs.
enum class Dialect { Oracle, MSSQL, InterBase };

QString DialectName(Dialect dialect);
// Parses "Oracle", "MSSQL" or "InterBase" (case-insensitive); throws EDatabaseError otherwise.
Dialect ParseDialect(const QString& text);

// Where a database is and how to log in. The password itself is never held here: only where
// to read it from (an environment variable or the first line of a file).
//
// Keys, inside the group given to FromSettings (the programs' [database] group):
//   driver        "sqlite" (default), "firebird" or "odbc"
//   database      sqlite: file path; firebird: "host/port:path" or "host:path"; odbc: the DSN
//   user          login (firebird, odbc)
//   passwordEnv   name of the environment variable holding the password
//   passwordFile  file whose first line is the password (should be readable by its owner only)
//   dialect       "InterBase" (default for sqlite and firebird, the only one they speak),
//                 "Oracle" or "MSSQL" (odbc, which has no default)
//   busyTimeoutMs sqlite: how long a writer waits for a lock held by another process (5000)
// A key "password" is refused: a secret is never kept in clear in the settings.
//
// ODBC (Oracle, Microsoft SQL Server) goes through Qt's QODBC driver with the DSN as the
// database name; it is described here for completeness and not exercised by the tests.
struct ConnectionSettings {
    ConnectionSettings() = default;
    // Builds the settings from keys named as above (absent or blank keys keep their defaults) and
    // checks them. Throws EDatabaseError on a "password" key, a key it does not know or settings
    // that cannot describe a connection.
    explicit ConnectionSettings(const QMap<QString, QString>& keys);

    // The keys the constructor takes.
    static const QStringList& Keys();
    // The same keys inside an INI group ("database/driver", ...), with the refused "password"
    // (known, so that it gets its own refusal rather than an unknown-key error).
    static QStringList KeysIn(const QString& group);

    QString driver = QStringLiteral("sqlite");
    QString database;
    QString user;
    QString passwordEnv;
    QString passwordFile;
    Dialect dialect = Dialect::InterBase;
    int busyTimeoutMs = 5000;

    static ConnectionSettings FromSettings(const QSettings& settings, const QString& group);

    // Throws EDatabaseError with a clear message when the settings cannot describe a connection.
    void Validate() const;
    // A one-line description for logs and status bars; never contains the password.
    QString Describe() const;
    // The engine and the SQL texts it runs, for status bars ("SQLite, textos InterBase").
    QString EngineAndDialect() const;
    // The password from passwordEnv or passwordFile (empty when neither is set), read and trimmed
    // as every secret is (zul::ReadSecret). Throws EDatabaseError when it cannot be read.
    QString ReadPassword() const;
};

// Opens a connection under the given name (replacing one of that name) and prepares it:
// SQLite gets WAL mode, the busy timeout, foreign keys and the PARAM / NVLSTR objects.
// Throws EDatabaseError with the engine's message when it cannot be opened.
QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName);

// Closes and forgets a named connection (no-op when there is none).
void CloseDatabase(const QString& connectionName);

// Registers PARAM and NVLSTR on an open SQLite connection (OpenDatabase does it already).
void RegisterSqliteObjects(const QSqlDatabase& db);

} // namespace zul::db
