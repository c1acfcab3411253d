#pragma once
// Creates the tables (and, on Firebird, PARAM and NVLSTR) and fills them with demo data.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace zul::schema {

// Runs the engine's schema script (SQLite or Firebird, chosen by the connection's driver) on an
// empty database. Throws EDatabaseError with the engine's message; nothing is left half-made on
// SQLite (one transaction).
void CreateSchema(QSqlDatabase& db);

// What a database holds of the module's tables.
enum class SchemaState {
    Empty,      // none of them
    Current,    // every table with every column the server uses
    Incomplete, // some: *missing names what is not there ("TABELA" or "TABELA.COLUNA")
};
SchemaState InspectSchema(const QSqlDatabase& db, QStringList* missing = nullptr);

// Branches stored (0 on a database without data). Throws EDatabaseError.
int BranchCount(QSqlDatabase& db);

// Empties every table (associations first), keeping the schema.
void ClearData(QSqlDatabase& db);

// Fills the tables with the deterministic demo data of DemoFacts.h and `clients` clients
// (at least 10, at most 1,000,000), all in one transaction. The same (clients, seed) always
// gives the same rows. Throws EDatabaseError.
void SeedDemo(QSqlDatabase& db, int clients, quint32 seed = 1);

// The embedded script for "sqlite" or "firebird".
QString Script(const QString& engine);
// A script split into statements: comments dropped, isql's SET TERM honoured.
QStringList SplitStatements(const QString& script);

} // namespace zul::schema
