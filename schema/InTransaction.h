#pragma once
// Runs a body inside one database transaction: committed when it returns, rolled back when it throws.

#include "platform/core/Errors.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace zul::schema::detail {

template <typename F> void InTransaction(QSqlDatabase& db, F&& body) {
    if (!db.transaction()) throw EDatabaseError(db.lastError().text());
    try {
        body();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        throw EDatabaseError(message);
    }
}

} // namespace zul::schema::detail
