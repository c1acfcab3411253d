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

ThreadDatabase::ThreadDatabase(db::ConnectionSettings settings, QString name)
    : m_settings(std::move(settings))
    , m_name(std::move(name)) {}

ThreadDatabase::~ThreadDatabase() {
    ForgetStatements();
    if (m_db.isValid()) m_db.close();
    m_db = QSqlDatabase();
    db::CloseDatabase(m_name);
}

QSqlDatabase* ThreadDatabase::Get(QString* why) {
    if (!m_db.isValid() || !m_db.isOpen()) {
        ForgetStatements();
        m_wal = -1;
        try {
            // The Firebird client reads the process's user entry (getpwuid, not reentrant) as it
            // attaches, so threads attach one at a time; an open is rare.
            static std::mutex opening;
            std::lock_guard openLock(opening);
            m_db = db::OpenDatabase(m_settings, m_name);
            m_why.clear();
        } catch (const Exception& e) {
            m_db = QSqlDatabase();
            m_why = e.Message();
        }
    }
    if (m_db.isValid() && m_db.isOpen()) return &m_db;
    if (why) *why = m_why;
    return nullptr;
}

void ThreadDatabase::AfterJob() {
    if (!t_suspect) return;
    t_suspect = false;
    if (m_db.isValid() && m_db.isOpen() && !answers(m_db)) {
        LogLine(QStringLiteral("conexão de banco %1 perdida; será reaberta").arg(m_name));
        ForgetStatements();
        m_db.close();
        m_db = QSqlDatabase();
    }
}

bool ThreadDatabase::ReadsWithoutWaiting() {
    if (m_settings.driver != QLatin1String("sqlite") || !Get(nullptr)) return false;
    if (m_wal < 0) {
        QSqlQuery q(m_db);
        m_wal = q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
                q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    return m_wal == 1;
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
    ThreadDatabase db(m_settings, QStringLiteral("zul-appserver-worker-%1").arg(index));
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
        QString why;
        QSqlDatabase* open = db.Get(&why);
        // A job answers its own failures; whatever still escapes must not end the process.
        try {
            job(open, why);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("erro interno num trabalho: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            LogLine(QStringLiteral("erro interno num trabalho: exceção desconhecida"));
        }
        db.AfterJob();
    }
}

} // namespace zul::server
