// PARAM and NVLSTR for SQLite, so that the embedded engine runs the InterBase texts verbatim.

#include "platform/core/Errors.h"
#include "platform/db/Connection.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace zul::db {
namespace {

// PARAM(x): one row whose column PARAM is x. The argument is a hidden column; its equality
// constraint is consumed here (omit), because SQLite would otherwise re-check "ARG = NULL" and
// drop the row for a NULL argument.
struct ParamTable {
    sqlite3_vtab base{};
};

struct ParamCursor {
    sqlite3_vtab_cursor base{};
    sqlite3_value* value = nullptr; // a copy owned by the cursor
    bool done = false;
};

enum { ColParam = 0, ColArg = 1 };

int paramConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(PARAM, ARG HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* table = static_cast<ParamTable*>(sqlite3_malloc(sizeof(ParamTable)));
    if (!table) return SQLITE_NOMEM;
    *table = ParamTable{};
    *out = &table->base;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int paramDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int paramBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == ColArg && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!c.usable) return SQLITE_CONSTRAINT; // wait for a plan where the argument is known
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            break;
        }
    }
    // It yields one row, but is priced as a few: a one-row outer loop would hide the joined
    // table's key order from the planner, which then sorts every row before the first one; as the
    // inner loop the table is scanned in key order and an ORDER BY on that key streams.
    info->estimatedCost = 1;
    info->estimatedRows = 10;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int paramOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* cur = static_cast<ParamCursor*>(sqlite3_malloc(sizeof(ParamCursor)));
    if (!cur) return SQLITE_NOMEM;
    *cur = ParamCursor{};
    *out = &cur->base;
    return SQLITE_OK;
}

int paramClose(sqlite3_vtab_cursor* base) {
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cur->value);
    sqlite3_free(cur);
    return SQLITE_OK;
}

int paramFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cur->value);
    cur->value = nullptr;
    if (idxNum == 1 && argc >= 1) {
        cur->value = sqlite3_value_dup(argv[0]);
        if (!cur->value && sqlite3_value_type(argv[0]) != SQLITE_NULL) return SQLITE_NOMEM;
    }
    cur->done = false;
    return SQLITE_OK;
}

int paramNext(sqlite3_vtab_cursor* base) {
    reinterpret_cast<ParamCursor*>(base)->done = true;
    return SQLITE_OK;
}

int paramEof(sqlite3_vtab_cursor* base) {
    return reinterpret_cast<ParamCursor*>(base)->done ? 1 : 0;
}

int paramColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int) {
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    if (cur->value)
        sqlite3_result_value(ctx, cur->value);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int paramRowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid) {
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module makeParamModule() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous only: no CREATE VIRTUAL TABLE
    m.xConnect = paramConnect;
    m.xBestIndex = paramBestIndex;
    m.xDisconnect = paramDisconnect;
    m.xDestroy = paramDisconnect;
    m.xOpen = paramOpen;
    m.xClose = paramClose;
    m.xFilter = paramFilter;
    m.xNext = paramNext;
    m.xEof = paramEof;
    m.xColumn = paramColumn;
    m.xRowid = paramRowid;
    return m;
}

const sqlite3_module paramModule = makeParamModule();

// NVLSTR(value, fallback): the fallback when value is NULL or the empty string.
void nvlstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const bool absent = sqlite3_value_type(v) == SQLITE_NULL ||
                        (sqlite3_value_type(v) == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
    sqlite3_result_value(ctx, absent ? argv[1] : v);
}

sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("A conexão não é uma conexão SQLite."));
    sqlite3* h = *static_cast<sqlite3* const*>(v.constData());
    if (!h) throw EDatabaseError(QStringLiteral("A conexão SQLite não está aberta."));
    return h;
}

} // namespace

void RegisterSqliteObjects(const QSqlDatabase& db) {
    sqlite3* h = handleOf(db);
    int rc = sqlite3_create_module_v2(h, "PARAM", &paramModule, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(h, "NVLSTR", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, nvlstr, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Não foi possível registrar PARAM e NVLSTR: %1")
                                 .arg(QString::fromUtf8(sqlite3_errmsg(h))));
}

} // namespace zul::db
