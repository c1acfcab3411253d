#include "Calls.h"

#include "Log.h"
#include "Sql.h"
#include "platform/core/Errors.h"

#include <QSqlQuery>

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

CallSlots::CallSlots(int count)
    : m_free(count) {}

bool CallSlots::Acquire(const QDeadlineTimer& deadline) {
    std::unique_lock lock(m_mutex);
    if (m_closed) return false;
    if (m_free > 0 && m_waiting.empty()) {
        --m_free;
        return true;
    }
    Waiter me;
    m_waiting.push_back(&me);
    while (!me.granted && !m_closed) {
        if (deadline.isForever()) {
            me.wake.wait(lock);
        } else if (me.wake.wait_until(lock, deadline.deadline<std::chrono::steady_clock>()) ==
                       std::cv_status::timeout &&
                   !me.granted) {
            break;
        }
    }
    if (me.granted) return true;
    std::erase(m_waiting, &me);
    return false;
}

void CallSlots::Release() {
    std::lock_guard lock(m_mutex);
    // Handed straight to the longest waiter, so that no one is overtaken.
    if (!m_waiting.empty()) {
        Waiter* next = m_waiting.front();
        m_waiting.pop_front();
        next->granted = true;
        next->wake.notify_one();
        return;
    }
    ++m_free;
}

void CallSlots::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (Waiter* w : m_waiting)
        w->wake.notify_one();
}

CallDatabase::CallDatabase(const db::ConnectionSettings& settings, QString name)
    : m_settings(settings)
    , m_name(std::move(name)) {}

CallDatabase::~CallDatabase() {
    close();
    db::CloseDatabase(m_name);
}

void CallDatabase::SuspectConnection() {
    t_suspect = true;
}

QSqlDatabase* CallDatabase::Get(QString* why) {
    if (m_db.isValid() && m_db.isOpen()) return &m_db;
    close();
    try {
        // The Firebird client reads the process's user entry (getpwuid, not reentrant) as it
        // attaches, so the threads attach one at a time; an open is rare next to the calls.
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

void CallDatabase::AfterCall() {
    if (!t_suspect) return;
    t_suspect = false;
    if (m_db.isValid() && m_db.isOpen() && !answers(m_db)) {
        LogLine(QStringLiteral("conexão de banco %1 perdida; será reaberta").arg(m_name));
        close();
    }
}

void CallDatabase::close() {
    // The statements prepared on this thread belong to the connection being closed.
    ForgetStatements();
    if (m_db.isValid()) m_db.close();
    m_db = QSqlDatabase();
}

} // namespace zul::server
