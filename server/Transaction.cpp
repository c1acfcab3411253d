/*
 * SQLite gets its transaction commands as plain SQL, while other engines go through Qt's own
 * calls. m_open is set once the start succeeds and guards both ends, so Commit and Rollback do
 * nothing when no transaction is open.
 */
#include "Transaction.h"

#include "platform/core/Errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zul::server {
namespace {

bool exec(QSqlDatabase& db, const char* sql, QString* error) {
    QSqlQuery q(db);
    if (q.exec(QString::fromLatin1(sql))) return true;
    *error = q.lastError().text();
    return false;
}

} // namespace

Transaction::Transaction(QSqlDatabase& db, bool sqlite)
    : m_db(db)
    , m_sqlite(sqlite) {
    QString error;
    const bool ok = m_sqlite ? exec(m_db, "BEGIN IMMEDIATE", &error) : m_db.transaction();
    if (!ok)
        throw EDatabaseError(QStringLiteral("Não foi possível iniciar a transação: %1")
                                 .arg(m_sqlite ? error : m_db.lastError().text()));
    m_open = true;
}

Transaction::~Transaction() {
    Rollback();
}

void Transaction::Commit() {
    if (!m_open) return;
    QString error;
    const bool ok = m_sqlite ? exec(m_db, "COMMIT", &error) : m_db.commit();
    if (!ok) {
        // The reason is read before Rollback, which could replace the connection's last error.
        const QString why = m_sqlite ? error : m_db.lastError().text();
        Rollback();
        throw EDatabaseError(QStringLiteral("Não foi possível gravar a transação: %1").arg(why));
    }
    m_open = false;
}

void Transaction::Rollback() {
    if (!m_open) return;
    // Cleared first, so the destructor does not roll back a second time; a failed rollback is not
    // reported.
    m_open = false;
    QString error;
    if (m_sqlite)
        exec(m_db, "ROLLBACK", &error);
    else
        m_db.rollback();
}

} // namespace zul::server
