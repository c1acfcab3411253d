#pragma once
// One write transaction on the calling thread's database connection, rolled back unless committed.
// On SQLite it takes the write lock at once (BEGIN IMMEDIATE), so that two writers never
// deadlock upgrading a read lock; the busy timeout bounds the wait.

#include <QSqlDatabase>

namespace zul::server {

class Transaction {
public:
    Transaction(QSqlDatabase& db, bool sqlite); // throws EDatabaseError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit(); // throws EDatabaseError
    void Rollback();

private:
    QSqlDatabase& m_db;
    bool m_sqlite;
    bool m_open = false;
};

} // namespace zul::server
