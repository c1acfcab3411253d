/*
 * Statements take one path: Prepare or Cached supplies a query, Run binds the values by position
 * and executes it, and RunOrThrow and Exists build on Run to turn a failure into EDatabaseError.
 */
#include "Sql.h"

#include "platform/core/Errors.h"

#include <QSqlError>
#include <map>

namespace zul::server {

QSqlQuery Prepare(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw EDatabaseError(q.lastError().text());
    return q;
}

namespace {
thread_local std::map<std::pair<QString, QString>, QSqlQuery> t_statements;
} // namespace

QSqlQuery& Cached(QSqlDatabase& db, const QString& sql) {
    // The connection name is part of the key, so a query prepared on one connection is not handed
    // out for another.
    const auto key = std::make_pair(db.connectionName(), sql);
    auto it = t_statements.find(key);
    if (it == t_statements.end()) it = t_statements.emplace(key, Prepare(db, sql)).first;
    it->second.finish();
    return it->second;
}

void ForgetStatements() {
    t_statements.clear();
}

bool Run(QSqlQuery& query, const QVariantList& values, QString* error) {
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (query.exec()) return true;
    if (error) *error = query.lastError().text();
    return false;
}

void RunOrThrow(QSqlQuery& query, const QVariantList& values) {
    QString error;
    if (!Run(query, values, &error)) throw EDatabaseError(error);
}

bool Exists(QSqlQuery& query, const QVariantList& values) {
    RunOrThrow(query, values);
    const bool found = query.next();
    // Finishing frees the cursor, so the same query can run again for the next key.
    query.finish();
    return found;
}

} // namespace zul::server
