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
    : m_settings(std::move(settings)) {
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool() {
    Stop();
}

void WorkerPool::Submit(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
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
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping) break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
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
