#pragma once
// Parameterised statements on the calling thread's database connection: every value is bound,
// never spliced.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace zul::server {

// Prepares a statement once, to be run many times with Bind (throws EDatabaseError).
QSqlQuery Prepare(QSqlDatabase& db, const QString& sql);
// The same, kept for the calling thread so that a connection parses each text once; the statement is
// finished before it is handed out. Forget them (ForgetStatements) before the connection closes.
QSqlQuery& Cached(QSqlDatabase& db, const QString& sql);
void ForgetStatements();
// Binds the values in order and runs the statement; false with the engine's text in error when it fails.
bool Run(QSqlQuery& query, const QVariantList& values, QString* error = nullptr);
// Runs and throws EDatabaseError when it fails.
void RunOrThrow(QSqlQuery& query, const QVariantList& values);
// True when the statement yields at least one row.
bool Exists(QSqlQuery& query, const QVariantList& values);

} // namespace zul::server
