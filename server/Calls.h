#pragma once
// What a call needs on the thread of its connection, which runs it: one of the slots that bound
// how many calls the server runs at once, and that thread's own database connection.

#include "platform/db/Connection.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zul::server {

// At most N calls at once; the others wait in arrival order, each no longer than its deadline.
class CallSlots {
public:
    explicit CallSlots(int count);
    CallSlots(const CallSlots&) = delete;
    CallSlots& operator=(const CallSlots&) = delete;

    // False when the deadline passed first or the server is stopping.
    bool Acquire(const QDeadlineTimer& deadline);
    void Release();
    // Every waiting call gives up, and so does every later one.
    void Close();

private:
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };
    std::mutex m_mutex;
    int m_free;
    bool m_closed = false;
    std::deque<Waiter*> m_waiting;
};

// The database connection of one connection's thread: opened at its first call and again after it
// was lost (a restarted database server), closed with the thread.
class CallDatabase {
public:
    CallDatabase(const db::ConnectionSettings& settings, QString name);
    ~CallDatabase();
    CallDatabase(const CallDatabase&) = delete;
    CallDatabase& operator=(const CallDatabase&) = delete;

    // The open connection, or nullptr with the reason in why.
    QSqlDatabase* Get(QString* why);
    // Called by a call whose database failed: after the call the connection is checked and, when
    // the database has gone away, dropped so that the next call reopens it.
    static void SuspectConnection();
    void AfterCall();

private:
    void close();

    const db::ConnectionSettings& m_settings;
    const QString m_name;
    QSqlDatabase m_db;
};

} // namespace zul::server
