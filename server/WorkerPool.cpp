#include "WorkerPool.h"

#include "Log.h"
#include "Sql.h"
#include "platform/core/Errors.h"

#include <QSqlDriver>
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

void WorkerPool::SuspectConnection() {
    t_suspect = true;
}

WorkerPool::WorkerPool(int workers, db::ConnectionSettings settings)
    : m_settings(std::move(settings))
    , m_slots(std::make_unique<Slot[]>(std::size_t(std::max(workers, 0)))) {
    m_idle.reserve(std::size_t(std::max(workers, 0)));
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool() {
    Stop();
}

void WorkerPool::Submit(Job job) {
    Slot* slot = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        if (m_idle.empty()) {
            m_jobs.push_back(std::move(job));
            return;
        }
        slot = &m_slots[std::size_t(m_idle.back())];
        m_idle.pop_back();
        slot->job = std::move(job);
        slot->given = true;
    }
    slot->wake.notify_one();
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    for (std::size_t i = 0; i < m_threads.size(); ++i)
        m_slots[i].wake.notify_all();
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
    for (std::size_t i = 0; i < m_threads.size(); ++i)
        m_slots[i].job = nullptr;
    m_threads.clear();
}

void WorkerPool::run(int index) {
    const QString name = QStringLiteral("zul-appserver-worker-%1").arg(index);
    {
        QSqlDatabase db;
        QString why;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                if (m_stopping) break;
                if (!m_jobs.empty()) {
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                } else {
                    Slot& slot = m_slots[std::size_t(index)];
                    m_idle.push_back(index);
                    slot.wake.wait(lock, [&] { return m_stopping || slot.given; });
                    if (m_stopping) break; // a job given at the last moment is dropped with the queue
                    job = std::move(slot.job);
                    slot.given = false;
                }
            }
            // Opened on first use, and again after a failure, so a database that comes back is used.
            if (!db.isValid() || !db.isOpen()) {
                ForgetStatements();
                try {
                    // The Firebird client reads the process's user entry (getpwuid, not reentrant)
                    // as it attaches, so the workers attach one at a time; an open is rare.
                    static std::mutex opening;
                    std::lock_guard openLock(opening);
                    db = db::OpenDatabase(m_settings, name);
                    why.clear();
                } catch (const Exception& e) {
                    db = QSqlDatabase();
                    why = e.Message();
                }
            }
            // A job answers its own failures; whatever still escapes must not end the process.
            try {
                job(db.isValid() && db.isOpen() ? &db : nullptr, why);
            } catch (const std::exception& e) {
                LogLine(QStringLiteral("erro interno num trabalho: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
                LogLine(QStringLiteral("erro interno num trabalho: exceção desconhecida"));
            }
            if (t_suspect) {
                t_suspect = false;
                if (db.isValid() && db.isOpen() && !answers(db)) {
                    LogLine(QStringLiteral("conexão de banco do trabalhador %1 perdida; será reaberta")
                                .arg(index));
                    ForgetStatements();
                    db.close();
                    db = QSqlDatabase();
                }
            }
        }
        ForgetStatements();
        if (db.isValid()) db.close();
    }
    db::CloseDatabase(name);
}

} // namespace zul::server
