#include "ConnectionDatabase.h"

#include "Log.h"
#include "Sql.h"
#include "platform/core/Errors.h"

#include <QSqlQuery>
#include <mutex>

namespace zul::server {

namespace {

thread_local bool t_suspect = false;

// A statement every engine answers from any database: false when the connection is gone.
bool answers(QSqlDatabase& db) {
    QSqlQuery q(db);
    const bool firebird = db.driverName() == QLatin1String("QIBASE");
    return q.exec(QLatin1String(firebird ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1")) && q.next();
}

} // namespace

void ConnectionDatabase::SuspectConnection() {
    t_suspect = true;
}

ConnectionDatabase::ConnectionDatabase(const db::ConnectionSettings& settings, QString name)
    : m_settings(settings)
    , m_name(std::move(name)) {}

ConnectionDatabase::~ConnectionDatabase() {
    close();
    db::CloseDatabase(m_name);
}

void ConnectionDatabase::close() {
    // The statements kept for this thread go first: they belong to the connection.
    ForgetStatements();
    if (m_db.isValid()) m_db.close();
    m_db = QSqlDatabase();
}

QSqlDatabase* ConnectionDatabase::Open(QString* why) {
    t_suspect = false;
    if (m_db.isValid() && m_db.isOpen()) return &m_db;
    close();
    try {
        // The Firebird client reads the process's user entry (getpwuid, not reentrant) as it
        // attaches, so connections attach one at a time; an open is rare.
        static std::mutex opening;
        std::lock_guard lock(opening);
        m_db = db::OpenDatabase(m_settings, m_name);
        return &m_db;
    } catch (const Exception& e) {
        m_db = QSqlDatabase();
        *why = e.Message();
        return nullptr;
    }
}

void ConnectionDatabase::AfterCall() {
    if (!std::exchange(t_suspect, false)) return;
    if (m_db.isValid() && m_db.isOpen() && !answers(m_db)) {
        LogLine(QStringLiteral("conexão de banco %1 perdida; será reaberta").arg(m_name));
        close();
    }
}

} // namespace zul::server
