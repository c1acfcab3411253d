// The lookups run against real databases: the embedded SQLite file always, a Firebird server when
// one is configured. Each case binds parameters by name, opens the query and compares the keys of
// every row, in order.

#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "domain/LookupQueries.h"
#include "platform/core/Errors.h"
#include "platform/db/Connection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace zul;
using namespace zul::domain;
using zul::schema::ScratchDatabase;
namespace demo = zul::schema::demo;

namespace {

using Setup = std::function<void(TADOIBQuery&)>;

// The seed, the expected key list and the final row count share this number, so clients 1 to 50
// are the whole CLIENTE table in these cases.
constexpr int ClientCount = 50;

// Keys the map of open databases and tags the data rows; it is separate from the scratch class's
// own Engine, so initTestCase passes both side by side.
enum class Engine { Sqlite, Firebird };

// The result becomes part of the connection name, such as "lookup-sqlite". Setup and cleanup both
// build that name from here, so they must go on agreeing for the close to find its connection.
const char* engineName(Engine e) {
    return e == Engine::Sqlite ? "sqlite" : "firebird";
}

// Oracle's NVL over the embedded engine, so that the Oracle texts run too (an empty value is
// bound as NULL, which is also how Oracle sees an empty string).
void nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // With a NULL first argument the second is returned. In "CDFILIAL = NVL(:P_CDFILIAL,
    // CDFILIAL)" an unbound parameter thus compares the column with itself, which is true for each
    // row except those where the column is NULL, because NULL = NULL is not true in SQL.
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// SQLite keeps user functions per connection, not in the file, so this has to run on the very
// connection the Oracle cases use, after it is opened.
void registerNvl(const QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    // The type name is checked before the cast below, since another driver's handle would have a
    // different type behind the same QVariant.
    QVERIFY(v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0);
    // The variant stores the sqlite3 pointer itself, so constData() yields the address of that
    // pointer and one more dereference gives the handle.
    sqlite3* handle = *static_cast<sqlite3* const*>(v.constData());
    // Registered for exactly two arguments. Giving nvl as the plain function and null for the step
    // and final callbacks makes it a scalar function; the deterministic flag is allowed because
    // the result depends on the arguments alone.
    QCOMPARE(sqlite3_create_function_v2(handle, "NVL", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nvl,
                                        nullptr, nullptr, nullptr),
             SQLITE_OK);
}

// Expected when P_TCDFILIAL is 'T'. The order matters as much as the content, because the query
// sorts by CDFILIAL and the lists are compared position by position.
QStringList allBranches() {
    return {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0010", "0020"};
}

// Every generated client whose inscription is not NULL, in code order.
QStringList clientsWithInscription() {
    // A client with an empty but non-NULL inscription stays in the list: the empty string equals
    // itself, while NULL does not.
    QStringList out;
    for (int n = 1; n <= ClientCount; ++n) {
        const demo::Client c = demo::ClientOf(n);
        if (!c.nullInscription) out << c.code;
    }
    return out;
}

// Field 0 is the code column in all four queries, so one helper serves branches and clients. It
// rewinds first, so the caller's position does not matter, and it leaves the query at the end.
QStringList keysOf(TADOIBQuery& query) {
    QStringList keys;
    for (query.First(); !query.Eof(); query.Next())
        keys << query.Fields(0)->AsString();
    return keys;
}

// A database error fails the case with the engine's message instead of ending the run.
#define DB_OR_FAIL(statement)                                                                                \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const zul::Exception& e) {                                                                  \
            QFAIL(qPrintable(e.Message()));                                                                  \
        }                                                                                                    \
    } while (false)

// Members are destroyed in reverse order, so the connection handle goes before the scratch
// database it points into. Keep scratch declared first.
struct Database {
    std::unique_ptr<ScratchDatabase> scratch;
    QSqlDatabase db;
};

} // namespace

// Qt needs these types known to its metatype system before they can be columns of a data table and
// be read back with QFETCH. The macro must stand at global scope, hence outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Engine)
Q_DECLARE_METATYPE(zul::db::Dialect)

class tst_LookupDatabase : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the cases and cleanupTestCase after them. A slot ending in
    // _data fills the table for the slot of the same name, which then runs once per row.
    void initTestCase();
    void cleanupTestCase();
    void queriesYieldTheirRowsInOrder_data();
    void queriesYieldTheirRowsInOrder();
    void clientLookupBindsColumnsByName_data();
    void clientLookupBindsColumnsByName();
    void hostileValuesNeverChangeTheText_data();
    void hostileValuesNeverChangeTheText();

private:
    void addEngineRows(const char* what, const std::function<void(Engine, db::Dialect, const QString&)>& add);
    QSqlDatabase databaseOf(Engine e);

    // An engine has an entry only once it was opened and seeded without an error; a missing entry
    // is what makes the cases for that engine skip.
    std::map<Engine, Database> m_dbs;
};

// SQLite is compulsory and its failure ends the run here, since Qt Test runs no cases after a
// failed initTestCase. Firebird may be absent unless the environment demands it.
void tst_LookupDatabase::initTestCase() {
    // The entry is stored as the last step, so an exception while creating, opening or seeding
    // leaves the map without a half-prepared engine.
    auto open = [this](Engine e, ScratchDatabase::Engine se) {
        Database d;
        d.scratch = std::make_unique<ScratchDatabase>(se, QStringLiteral("lookup"));
        d.db = db::OpenDatabase(d.scratch->Settings(),
                                QStringLiteral("lookup-%1").arg(QLatin1String(engineName(e))));
        schema::SeedDemo(d.db, ClientCount);
        // Database owns its scratch through a unique_ptr and cannot be copied, so it has to be
        // moved into the map.
        m_dbs.emplace(e, std::move(d));
    };
    try {
        open(Engine::Sqlite, ScratchDatabase::Engine::Sqlite);
    } catch (const Exception& e) {
        QFAIL(qPrintable(e.Message()));
    }
    // Needed before any "sqlite/oracle" row runs, as SQLite has no NVL of its own.
    registerNvl(m_dbs.at(Engine::Sqlite).db);

    // This text stands when nothing is configured; if a configured server fails to open, the
    // exception's message replaces it, so the failure or warning below tells the two situations
    // apart.
    QString why = QStringLiteral("no server configured (ZUL_FB_DATABASE, ZUL_FB_USER, ZUL_FB_PASSWORD_FILE)");
    if (ScratchDatabase::FirebirdConfigured()) {
        try {
            open(Engine::Firebird, ScratchDatabase::Engine::Firebird);
        } catch (const Exception& e) {
            why = e.Message();
        }
    }
    // The map is asked, not the configuration, so a server that is configured but could not be
    // opened or seeded counts as missing too.
    if (!m_dbs.count(Engine::Firebird)) {
        if (ScratchDatabase::FirebirdRequired())
            QFAIL(qPrintable(QStringLiteral("ZUL_REQUIRE_FIREBIRD=1 but Firebird is unusable: ") + why));
        qWarning("*** FIREBIRD SKIPPED: %s. The Firebird cases of this test do not run. ***",
                 qPrintable(why));
    }
}

void tst_LookupDatabase::cleanupTestCase() {
    for (auto& [engine, d] : m_dbs) {
        // The map's copy of the connection is given up before the close by name, because Qt treats
        // a connection as in use while a QSqlDatabase copy of it exists.
        d.db = QSqlDatabase();
        db::CloseDatabase(QStringLiteral("lookup-%1").arg(QLatin1String(engineName(engine))));
    }
    // The scratch databases are destroyed only here, after the loop has closed every connection to
    // them.
    m_dbs.clear();
}

// Returns an invalid QSqlDatabase for an engine that was not opened. Callers test isValid() and
// skip, so a query is never opened on it.
QSqlDatabase tst_LookupDatabase::databaseOf(Engine e) {
    auto it = m_dbs.find(e);
    return it == m_dbs.end() ? QSqlDatabase() : it->second.db;
}

// Rows for the InterBase texts on both engines and the Oracle texts on the embedded one. The
// Microsoft SQL Server texts run on neither (ISNULL is an operator keyword to SQLite).
void tst_LookupDatabase::addEngineRows(const char* what,
                                       const std::function<void(Engine, db::Dialect, const QString&)>& add) {
    // The engine and dialect prefix keeps row names distinct when one case is added three times,
    // and shows in a failure which pairing broke.
    add(Engine::Sqlite, db::Dialect::InterBase,
        QStringLiteral("sqlite/interbase %1").arg(QLatin1String(what)));
    add(Engine::Sqlite, db::Dialect::Oracle, QStringLiteral("sqlite/oracle %1").arg(QLatin1String(what)));
    // Added whether or not a server is there, so an absent Firebird shows up as skipped cases
    // instead of vanishing from the results.
    add(Engine::Firebird, db::Dialect::InterBase,
        QStringLiteral("firebird/interbase %1").arg(QLatin1String(what)));
}

void tst_LookupDatabase::queriesYieldTheirRowsInOrder_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<db::Dialect>("dialect");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("params"); // NAME=value; an empty value is the empty string
    QTest::addColumn<QStringList>("keys");

    // An entry in params has the form NAME=value. A parameter left out stays unbound, which is a
    // different case from one bound to the empty string.
    struct Case {
        const char* name;
        Setup setup;
        QStringList params;
        QStringList keys;
    };
    // Inscriptions come from the demo facts, so these expectations follow the seeded data. The
    // shared one belongs to three clients and shows that a match is not cut to one row.
    const QString shared = QLatin1String(demo::SharedInscription);
    const QString person = demo::ClientOf(3).inscription;
    const QString company = demo::ClientOf(1).inscription;
    // The branch data behind the keys: 0001, 0005 and 0010 are centrals. Branch 0005 names itself
    // as its central and so appears in its own group, while 0001 does not list itself. Passing
    // 0002 to qryCentral yields nothing, because the code matches but the central flag does not.
    const std::vector<Case> cases{
        {"qryFilial by code", SetupQryFilial, {"P_CDFILIAL=0002"}, {"0002"}},
        {"qryFilial unknown code", SetupQryFilial, {"P_CDFILIAL=9999"}, {}},
        {"qryFilial empty code", SetupQryFilial, {"P_CDFILIAL="}, {}},
        {"qryFilial every branch", SetupQryFilial, {"P_TCDFILIAL=T"}, allBranches()},
        {"qryCentral null", SetupQryCentral, {}, {"0001", "0005", "0010"}},
        {"qryCentral empty", SetupQryCentral, {"P_CDFILIAL="}, {"0001", "0005", "0010"}},
        {"qryCentral a central", SetupQryCentral, {"P_CDFILIAL=0005"}, {"0005"}},
        {"qryCentral a branch", SetupQryCentral, {"P_CDFILIAL=0002"}, {}},
        {"qryCentral unknown", SetupQryCentral, {"P_CDFILIAL=9999"}, {}},
        {"qryFiliaisAgre central", SetupQryFiliaisAgre, {"P_CDFILCENTZUL=0001"}, {"0002", "0003", "0004"}},
        {"qryFiliaisAgre self-aggregated",
         SetupQryFiliaisAgre,
         {"P_CDFILCENTZUL=0005"},
         {"0005", "0006", "0007"}},
        {"qryFiliaisAgre no branches", SetupQryFiliaisAgre, {"P_CDFILCENTZUL=0010"}, {}},
        {"qryFiliaisAgre not a central", SetupQryFiliaisAgre, {"P_CDFILCENTZUL=0002"}, {}},
        {"qryFiliaisAgre empty", SetupQryFiliaisAgre, {"P_CDFILCENTZUL="}, {}},
        {"qryPesqClie shared inscription",
         SetupQryPesqClie,
         {"P_NRINSJURCLIE=" + shared},
         {"0000000002", "0000000005", "0000000009"}},
        {"qryPesqClie person", SetupQryPesqClie, {"P_NRINSJURCLIE=" + person}, {"0000000003"}},
        {"qryPesqClie company", SetupQryPesqClie, {"P_NRINSJURCLIE=" + company}, {"0000000001"}},
        {"qryPesqClie unknown", SetupQryPesqClie, {"P_NRINSJURCLIE=00000000191"}, {}},
        {"qryPesqClie formatted is not stored", SetupQryPesqClie, {"P_NRINSJURCLIE=529.982.247-25"}, {}},
        {"qryPesqClie empty lists every client with one",
         SetupQryPesqClie,
         {"P_NRINSJURCLIE="},
         clientsWithInscription()},
        {"qryPesqClie never bound", SetupQryPesqClie, {}, clientsWithInscription()},
    };
    // The 21 cases become 63 rows, three pairings each. The lambda may capture by reference
    // because addEngineRows calls it before returning.
    for (const Case& c : cases) {
        addEngineRows(c.name, [&](Engine e, db::Dialect d, const QString& row) {
            QTest::newRow(qPrintable(row)) << e << d << c.setup << c.params << c.keys;
        });
    }
}

void tst_LookupDatabase::queriesYieldTheirRowsInOrder() {
    QFETCH(Engine, engine);
    QFETCH(db::Dialect, dialect);
    QFETCH(Setup, setup);
    QFETCH(QStringList, params);
    QFETCH(QStringList, keys);
    const QSqlDatabase db = databaseOf(engine);
    if (!db.isValid()) QSKIP("FIREBIRD NOT CONFIGURED: case skipped");

    // The query is built anew for each row, so no binding or text carries over from the row
    // before.
    TADOIBQuery query;
    setup(query);
    query.SetConnection(db, dialect);
    for (const QString& p : params) {
        // Split at the first '=' only, so a value may itself hold one. "P_CDFILIAL=0002" splits at
        // index 10 into the name and "0002"; "P_CDFILIAL=" gives an empty value.
        const qsizetype eq = p.indexOf(u'=');
        query.ParamByName(p.left(eq)).SetAsString(p.mid(eq + 1));
    }
    DB_OR_FAIL(query.Open());
    // The first row is the current one as soon as the query opens.
    QCOMPARE(query.RecNo(), keys.isEmpty() ? 0 : 1);
    // An expected empty list is a real case, not a skipped one: RecNo must be 0 and the query must
    // report itself empty without an error.
    QCOMPARE(query.IsEmpty(), keys.isEmpty());
    if (!keys.isEmpty()) QCOMPARE(query.Fields(0)->AsString(), keys.front());
    QStringList got;
    DB_OR_FAIL(got = keysOf(query));
    // Whole lists are compared, so a missing row, an extra row or a wrong order each fail.
    QCOMPARE(got, keys);

    // Closing, rebinding and reopening runs the query again with the new value.
    if (!params.isEmpty()) {
        query.Close();
        // "Z" matches no key and is not the 'T' that opens the branch filter. For the every-branch
        // case, P_TCDFILIAL becomes "Z" while P_CDFILIAL is still unbound, so neither half of the
        // OR holds and the result is empty.
        query.ParamByName(params.front().section(u'=', 0, 0)).SetAsString(QStringLiteral("Z"));
        DB_OR_FAIL(query.Open());
        QVERIFY(query.IsEmpty());
    }
}

// Only engine and dialect vary here, as the clients to look at are fixed in the case itself.
void tst_LookupDatabase::clientLookupBindsColumnsByName_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<db::Dialect>("dialect");
    addEngineRows(
        "", [](Engine e, db::Dialect d, const QString& row) { QTest::newRow(qPrintable(row)) << e << d; });
}

// The text selects the inscription before the kind, the fields hold them the other way round.
void tst_LookupDatabase::clientLookupBindsColumnsByName() {
    QFETCH(Engine, engine);
    QFETCH(db::Dialect, dialect);
    const QSqlDatabase db = databaseOf(engine);
    if (!db.isValid()) QSKIP("FIREBIRD NOT CONFIGURED: case skipped");

    TADOIBQuery query;
    SetupQryPesqClie(query);
    query.SetConnection(db, dialect);
    // P_NRINSJURCLIE is left unbound on purpose: every client with an inscription is listed, so
    // the three wanted ones can be located in one result.
    DB_OR_FAIL(query.Open());
    QStringList got, expected;
    // A company, a person and a client whose inscription is the empty string.
    for (int n : {1, 3, 6}) {
        const demo::Client c = demo::ClientOf(n);
        // Written in field order: code, kind, inscription, name. If values were bound by column
        // position, kind and inscription would change places and the joined lines would differ.
        expected << QStringList{c.code, c.kind, c.inscription, c.name}.join(u'|');
        // Locate also makes the found row current, which the field reads below depend on.
        QVERIFY2(query.Locate(QStringLiteral("CDCLIENTE"), c.code), qPrintable(c.code));
        QStringList values;
        for (int f = 0; f < query.FieldCount(); ++f)
            values << query.Fields(f)->AsString();
        got << values.join(u'|');
    }
    QCOMPARE(got, expected);
    // A NULL inscription matches nothing, not even when every client is asked for.
    QVERIFY(!query.Locate(QStringLiteral("CDCLIENTE"), QLatin1String(demo::ClientNullInscription)));
    // The list is in parentheses because the macro would otherwise split it at its commas.
    QCOMPARE(query.FieldNames(), (QStringList{"CDCLIENTE", "IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"}));
}

void tst_LookupDatabase::hostileValuesNeverChangeTheText_data() {
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<db::Dialect>("dialect");
    QTest::addColumn<QString>("value");
    // The values aim at different ways of being misread: quotes and a second statement as SQL
    // text, '%' and '_' as LIKE patterns, a colon name as another placeholder. The prefix and the
    // eleven underscores would find clients if the comparison were a pattern match instead of
    // equality.
    const std::vector<std::pair<const char*, QString>> values{
        {"quote", QStringLiteral("' OR ''='")},
        {"statement", QStringLiteral("'; DELETE FROM CLIENTE; --")},
        {"percent", QStringLiteral("%")},
        {"prefix and percent", QLatin1String(demo::SharedInscription).left(5) + u'%'},
        {"underscore", QString(11, u'_')},
        {"colon name", QStringLiteral(":P_NRINSJURCLIE")},
        {"very long", QString(1000, u'9')},
    };
    // The explicit "&value = value" is there because C++17 does not let a lambda capture a
    // structured binding directly.
    for (const auto& [name, value] : values)
        addEngineRows(name, [&, &value = value](Engine e, db::Dialect d, const QString& row) {
            QTest::newRow(qPrintable(row)) << e << d << value;
        });
}

// Whatever a user types reaches the database as a bound value: no row matches it, and the table
// is whole afterwards. Firebird types a bare parameter after the column it is compared with, so a
// value longer than a branch code is refused there with the engine's message instead.
void tst_LookupDatabase::hostileValuesNeverChangeTheText() {
    QFETCH(Engine, engine);
    QFETCH(db::Dialect, dialect);
    QFETCH(QString, value);
    const QSqlDatabase db = databaseOf(engine);
    if (!db.isValid()) QSKIP("FIREBIRD NOT CONFIGURED: case skipped");

    // Names one query and the parameter that receives the value. The bare flag matters on Firebird
    // alone, where it decides between an empty result and a refusal.
    struct Target {
        Setup setup;
        const char* param;
        bool bare; // compared straight with a 4-character column, not through PARAM
    };
    const std::vector<Target> targets{
        {SetupQryPesqClie, "P_NRINSJURCLIE", false},
        {SetupQryCentral, "P_CDFILIAL", false},
        {SetupQryFilial, "P_CDFILIAL", true},
        {SetupQryFiliaisAgre, "P_CDFILCENTZUL", true},
    };
    // Outcomes are gathered over all targets and compared once, so a failure does not hide what
    // the remaining queries did.
    QStringList got, expected;
    for (const Target& t : targets) {
        TADOIBQuery query;
        t.setup(query);
        query.SetConnection(db, dialect);
        query.ParamByName(QLatin1String(t.param)).SetAsString(value);
        // Length decides: "%" has one character, fits the column and gives an empty result even on
        // Firebird, while the nine characters of the quote value are refused there. SQLite is
        // expected to refuse none.
        const bool refused = engine == Engine::Firebird && t.bare && value.size() > 4;
        expected << query.objectName() + (refused ? QStringLiteral(" refused") : QStringLiteral(" empty"));
        // Only EDatabaseError counts as a refusal; any other exception type leaves the case and
        // fails it.
        try {
            query.Open();
            got << query.objectName() +
                       (query.IsEmpty() ? QStringLiteral(" empty") : QStringLiteral(" rows"));
        } catch (const EDatabaseError& e) {
            QVERIFY(!e.Message().isEmpty());
            // A refused open must leave the query closed, not active with no rows.
            QVERIFY(!query.Active());
            got << query.objectName() + QStringLiteral(" refused");
        }
    }
    QCOMPARE(got, expected);
    // A plain query on the same connection sees what the bound ones left behind. Had the DELETE
    // value run as SQL, the count would no longer be 50.
    QSqlQuery count(db);
    QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")) && count.next());
    QCOMPARE(count.value(0).toInt(), ClientCount);
}

// Runs without a GUI application, which databases do not need. The moc include that follows is
// required because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(tst_LookupDatabase)
#include "tst_lookupdatabase.moc"
