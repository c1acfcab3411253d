#pragma once
// The database connection of one client connection's thread. It is opened at the first call
// and, after a failure, at the next one, so a database that comes back is used; an idle desktop
// that never calls holds none.

#include "platform/db/Connection.h"

#include <QSqlDatabase>
#include <QString>

namespace zul::server {

class ConnectionDatabase {
public:
    ConnectionDatabase(const db::ConnectionSettings& settings, QString name);
    ~ConnectionDatabase();
    ConnectionDatabase(const ConnectionDatabase&) = delete;
    ConnectionDatabase& operator=(const ConnectionDatabase&) = delete;

    const db::ConnectionSettings& Settings() const { return m_settings; }
    // The open connection, or nullptr with the reason in why.
    QSqlDatabase* Open(QString* why);
    // After a call: when the call suspected the connection and it no longer answers (a restarted
    // database server), it is dropped so the next call reopens it.
    void AfterCall();
    // Called by a call whose database failed.
    static void SuspectConnection();

private:
    void close();

    const db::ConnectionSettings& m_settings;
    const QString m_name;
    QSqlDatabase m_db;
};

} // namespace zul::server
