#pragma once
// A fixed set of worker threads, each owning its own database connection, running queued jobs.
// A slow job holds one worker; the others go on.

#include "platform/db/Connection.h"

#include <QSqlDatabase>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zul::server {

class WorkerPool {
public:
    // A job gets its worker's database, or nullptr when it could not be opened (why says why).
    using Job = std::function<void(QSqlDatabase* db, const QString& why)>;

    WorkerPool(int workers, db::ConnectionSettings settings);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    const db::ConnectionSettings& Settings() const { return m_settings; }
    int Size() const { return int(m_threads.size()); }
    void Submit(Job job);
    // Called by a job whose database failed: after the job its worker checks the connection and,
    // when the database has gone away (a restarted server), drops it so the next job reopens it.
    static void SuspectConnection();
    // Finishes the running jobs, drops the queued ones and joins the threads.
    void Stop();

private:
    void run(int index);

    // An idle worker waits on its own slot, so a job can go to the one that went idle last:
    // its caches (and the processor it ran on) are still warm, where waking any waiter would
    // spread a single client's calls over every worker.
    struct Slot {
        std::condition_variable wake;
        Job job;
        bool given = false;
    };

    db::ConnectionSettings m_settings;
    std::mutex m_mutex;
    std::deque<Job> m_jobs;  // waiting for a worker, oldest first
    std::vector<int> m_idle; // idle workers, the last to go idle at the back
    std::unique_ptr<Slot[]> m_slots;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace zul::server
