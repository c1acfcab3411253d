// Client lookup by inscription at 10k / 100k / 1M clients: the InterBase text with its optional
// parameter (PARAM joined, NVLSTR in the condition) next to an indexed "NRINSJURCLIE = ?", both
// through the dual-engine query; and, at the largest size, the all-clients lookup's first 50 rows
// next to fetching every row.
//
// Usage: db_lookup [max clients, default 1000000]. Firebird runs too when ZUL_FB_DATABASE is set
// (scripts/with-firebird.sh); ZUL_BENCH_FB_MAX sets its largest size (default 100000).

#include "BenchSupport.h"
#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "domain/LookupQueries.h"
#include "platform/core/Errors.h"
#include "platform/db/TADOIBQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <cstdio>

using namespace zul;
using zul::schema::ScratchDatabase;

namespace {

// The client lookup exactly as the screens run it on InterBase databases.
QStringList pesqClieIB() {
    TADOIBQuery q;
    domain::SetupQryPesqClie(q);
    return q.SQL_IB;
}

QStringList indexed() {
    return {QStringLiteral("SELECT CDCLIENTE, NRINSJURCLIE, IDTPIJURCLIE, NMRAZSOCCLIE FROM CLIENTE"),
            QStringLiteral("WHERE NRINSJURCLIE = :P_NRINSJURCLIE ORDER BY CDCLIENTE")};
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Average milliseconds of one lookup (open, read every row, close) over `inscriptions`.
double lookup(QSqlDatabase db, const QStringList& text, const QStringList& inscriptions, int* rows) {
    TADOIBQuery q;
    q.SetConnection(db, db::Dialect::InterBase);
    q.SQL_IB = text;
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (const QString& ins : inscriptions) {
        q.Close();
        q.ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(ins);
        q.Open();
        found += q.RecordCount();
    }
    q.Close();
    *rows = found;
    return ms(t) / inscriptions.size();
}

// Time to open a lookup over every client and reach its 50th row, against fetching every row.
void firstRowsAgainstAll(const QString& engineName, int clients, QSqlDatabase db, const QStringList& text,
                         const char* what, const char* key) {
    TADOIBQuery all;
    all.SetConnection(db, db::Dialect::InterBase);
    all.SQL_IB = text;
    if (text.join(QLatin1Char(' ')).contains(QLatin1String(":P_NRINSJURCLIE")))
        all.ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(QString());
    QElapsedTimer f;
    f.start();
    all.Open();
    all.MoveBy(49);
    const double first50 = ms(f);
    const int fetchedAfter50 = all.FetchedRowCount();
    all.Close();
    f.restart();
    all.Open();
    all.Last();
    const double full = ms(f);
    const int total = all.FetchedRowCount();
    all.Close();
    std::printf("%-8s %8d clients  %s: first 50 rows %9.3f ms (%d fetched)   all %d rows %9.1f ms   "
                "ratio %8.1fx (target >= 100x)\n",
                qPrintable(engineName), clients, what, first50, fetchedAfter50, total, full, full / first50);
    const QByteArray name =
        QStringLiteral("lookup_%1_%2_first50_vs_all_%3").arg(engineName, key).arg(clients).toUtf8();
    zul::bench::Result(name.constData(), full / first50, zul::bench::Goal::AtLeast, 100);
}

void run(const QString& engineName, ScratchDatabase::Engine engine, int clients, bool firstRows) {
    ScratchDatabase scratch(engine, QStringLiteral("bench"));
    const QString conn = QStringLiteral("bench-%1-%2").arg(engineName).arg(clients);
    {
        QSqlDatabase db = db::OpenDatabase(scratch.Settings(), conn);
        QElapsedTimer t;
        t.start();
        schema::SeedDemo(db, clients);
        std::printf("%-8s %8d clients  seeded in %9.1f ms\n", qPrintable(engineName), clients, ms(t));

        // Inscriptions of clients spread over the table (the shared one included).
        QStringList sample;
        const int lookups = clients >= 1000000 ? 3 : clients >= 100000 ? 10 : 40;
        for (int i = 0; i < lookups; ++i) {
            const auto c =
                schema::demo::ClientOf(1 + static_cast<int>((static_cast<qint64>(i) * 7919 * 131) % clients));
            sample << (c.inscription.isEmpty() ? QString::fromLatin1(schema::demo::SharedInscription)
                                               : c.inscription);
        }
        int rowsA = 0, rowsB = 0;
        const double optional = lookup(db, pesqClieIB(), sample, &rowsA);
        QStringList indexedSample;
        for (int r = 0; r < 20; ++r)
            indexedSample << sample;
        const double direct = lookup(db, indexed(), indexedSample, &rowsB);
        std::printf("%-8s %8d clients  optional-parameter lookup %9.3f ms   indexed lookup %7.3f ms   ratio "
                    "%8.1fx%s\n",
                    qPrintable(engineName), clients, optional, direct, optional / direct,
                    rowsA * 20 == rowsB ? "" : "   (ROW COUNTS DIFFER)");
        const QByteArray name =
            QStringLiteral("lookup_%1_optional_vs_indexed_%2").arg(engineName).arg(clients).toUtf8();
        zul::bench::Figure(name.constData(), optional / direct);

        if (firstRows) {
            firstRowsAgainstAll(engineName, clients, db, pesqClieIB(),
                                "all clients (optional-parameter text)", "optional");
            // The same without the optional parameter: what batching alone gives when the engine
            // streams rows in key order instead of sorting them first.
            firstRowsAgainstAll(engineName, clients, db,
                                {QStringLiteral("SELECT CDCLIENTE, NRINSJURCLIE, IDTPIJURCLIE, NMRAZSOCCLIE "
                                                "FROM CLIENTE ORDER BY CDCLIENTE")},
                                "all clients (plain ordered scan)      ", "scan");
        }
    }
    db::CloseDatabase(conn);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int maxClients = 1000000;
    if (argc > 1) {
        bool ok = false;
        maxClients = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || maxClients < 10 || maxClients > 1000000) {
            std::fprintf(stderr, "usage: db_lookup [max clients, 10..1000000]\n");
            return 2;
        }
    }
    // Firebird at a million clients takes minutes (seeding over the wire and full scans of the
    // optional-parameter text), so it runs only when asked for.
    int fbMax = std::min(maxClients, 100000);
    if (qEnvironmentVariableIsSet("ZUL_BENCH_FB_MAX"))
        fbMax = std::min(maxClients, qEnvironmentVariableIntValue("ZUL_BENCH_FB_MAX"));
    std::vector<int> sizes;
    for (int n : {10000, 100000, 1000000})
        if (n <= maxClients) sizes.push_back(n);
    if (sizes.empty()) sizes.push_back(maxClients);
    try {
        for (int n : sizes)
            run(QStringLiteral("sqlite"), ScratchDatabase::Engine::Sqlite, n, n == sizes.back());
        if (ScratchDatabase::FirebirdConfigured()) {
            std::vector<int> fbSizes;
            for (int n : sizes)
                if (n <= fbMax) fbSizes.push_back(n);
            for (int n : fbSizes)
                run(QStringLiteral("firebird"), ScratchDatabase::Engine::Firebird, n, n == fbSizes.back());
        } else {
            std::printf(
                "firebird: not measured (ZUL_FB_DATABASE not set; run under scripts/with-firebird.sh)\n");
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "db_lookup: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
