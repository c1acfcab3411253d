// Soak run of the application server: many desktop connections for a while, mixed reads and
// writes (insertions and deletions through setClieServ, CadastroAuto), against one zul-appserver.
// At the end the database must hold exactly the associations the clients believe committed, the
// server's resident memory must not have grown by more than 10 % since the first minute (a third
// of a short run), and no call may have failed except those the run provoked.
//
// Usage: bench_soak [--outage] [seconds, default 600] [connections, default 64]
// Firebird when ZUL_FB_DATABASE names a server (scripts/with-firebird.sh), SQLite otherwise.
// With --outage (Firebird, and ZUL_FB_CONTROL naming the script with-firebird exports), the
// database server is stopped at 40 % of the run and started again a few seconds later: calls made
// meanwhile must fail clearly, later calls must succeed again without restarting zul-appserver.
// Without such a server --outage exits 77 (skipped); without any Firebird server while
// ZUL_REQUIRE_FIREBIRD=1 it fails.
// ZUL_SOAK_NO_RSS=1 skips the memory check (sanitizer builds hold freed memory in quarantine).

#include "BenchSupport.h"
#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/TNetConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using namespace zul;

namespace {

constexpr const char* kCentral = "0001";
constexpr const char* kBranch = "0002";
struct Offering {
    const char* card;
    const char* service;
};
// What branch 0002 offers: CadastroAuto with "all" registers a client under each of them.
constexpr Offering kOfferings[] = {{"ALMOCO", "S01"}, {"CAFE", "S01"}, {"LANCHE", "S02"}};
constexpr int kClientsPerConnection = 12;
constexpr int kFirstClient = 1000; // far above the clients the demo data associates

QString clientCode(int number) {
    return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));
}

QString keyOf(const QString& client, const Offering& o) {
    return client + u'/' + QLatin1String(o.card) + u'/' + QLatin1String(o.service);
}

// The time window in which the run provokes failures; a failed call inside it is expected.
struct Outage {
    std::atomic<qint64> fromMs{-1};
    std::atomic<qint64> toMs{-1};
    bool Covers(qint64 startMs, qint64 endMs) const {
        const qint64 from = fromMs.load();
        const qint64 to = toMs.load();
        // A call that overlaps the outage, plus a grace period for connections to come back.
        return from >= 0 && startMs <= (to < 0 ? endMs : to + 5000) && endMs >= from;
    }
};

struct Counters {
    std::atomic<long> calls{0}, writes{0}, provoked{0}, unprovoked{0}, afterOutageOk{0};
};

// One desktop: owns its clients, so it knows exactly which of their associations it committed.
class Desktop {
public:
    Desktop(int index, quint16 port, const QElapsedTimer& clock, const Outage& outage, Counters& counters)
        : m_port(port)
        , m_clock(clock)
        , m_outage(outage)
        , m_counters(counters)
        , m_rng(quint32(1000 + index)) {
        for (int j = 0; j < kClientsPerConnection; ++j)
            m_clients.push_back(clientCode(kFirstClient + index * kClientsPerConnection + j));
    }

    void Run(const std::atomic<bool>& stop) {
        m_net = ServerProcess::ConnectTo(m_port);
        while (!stop.load())
            step();
        // Settle anything a failed call left unknown, now that the database is back.
        for (int tries = 0; tries < 50 && !m_unsure.empty(); ++tries) {
            settle();
            if (!m_unsure.empty()) QThread::msleep(200);
        }
    }

    const std::set<QString>& Believed() const { return m_believed; }
    std::size_t Unsure() const { return m_unsure.size(); }
    const QStringList& Errors() const { return m_errors; }

private:
    void step() {
        const Offering& o = kOfferings[m_rng.bounded(3)];
        const QString& client = m_clients[std::size_t(m_rng.bounded(quint32(m_clients.size())))];
        const quint32 dice = m_rng.bounded(100);
        const qint64 start = m_clock.elapsed();
        try {
            if (dice < 50)
                read(o, client);
            else if (dice < 95)
                toggle(o, client);
            else
                registerAll(client);
            if (m_outage.toMs.load() >= 0 && start > m_outage.toMs.load()) m_counters.afterOutageOk++;
        } catch (const Exception& e) {
            const qint64 end = m_clock.elapsed();
            if (m_outage.Covers(start, end)) {
                m_counters.provoked++;
            } else {
                m_counters.unprovoked++;
                if (m_errors.size() < 5) m_errors << e.Message();
            }
            // Whatever the write did is unknown until the server is asked again.
            if (dice >= 50) m_unsure.insert(client);
            QThread::msleep(20);
        }
        m_counters.calls++;
        if (!m_unsure.empty() && m_rng.bounded(10) == 0) settle();
    }

    DataPacket clientsOf(const Offering& o) {
        return CheckResultServ(
            m_net->Call(QStringLiteral("GetCliente"), {kCentral, kBranch, o.card, o.service}), true, 0);
    }

    void read(const Offering& o, const QString& client) {
        switch (m_rng.bounded(3)) {
        case 0:
            clientsOf(o);
            break;
        case 1:
            CheckResultServ(m_net->Call(QStringLiteral("GetTipoCardServ"), {kCentral}), true, 0);
            break;
        default:
            CheckResultServ(
                m_net->Call(QStringLiteral("GetValidaClie"), {kCentral, kBranch, o.card, o.service, client}),
                true, 0);
        }
    }

    // Inserts the association when the desktop believes it absent, deletes it otherwise, through
    // a client dataset's change log, as the screen does.
    void toggle(const Offering& o, const QString& client) {
        if (m_unsure.count(client)) return settle();
        ClientDataSet cds;
        cds.AddFields(domain::ClieServFields());
        cds.SetData(clientsOf(o));
        const QString key = keyOf(client, o);
        const bool present = m_believed.count(key) > 0;
        if (present) {
            if (!cds.Locate(QStringLiteral("CDCLIENTE"), client))
                throw Exception(QStringLiteral("associação %1 comprometida não está no servidor").arg(key));
            cds.Delete();
        } else {
            cds.Append();
            const QString values[] = {QLatin1String(kCentral), QLatin1String(kBranch), QLatin1String(o.card),
                                      QLatin1String(o.service), client};
            for (int i = 0; i < 5; ++i)
                cds.Fields(i)->SetAsString(values[i]);
            cds.Post();
        }
        m_unsure.insert(client);
        CheckResultServ(m_net->Call(QStringLiteral("setClieServ"), {cds.Delta()}), true, 0);
        m_unsure.erase(client);
        m_counters.writes++;
        if (present)
            m_believed.erase(key);
        else
            m_believed.insert(key);
    }

    void registerAll(const QString& client) {
        QString list;
        m_unsure.insert(client);
        CheckResultServ(m_net->Call(QStringLiteral("CadastroAuto"),
                                    {kCentral, kBranch, true, CallArg::ByRef(list), client}),
                        true, 0);
        m_unsure.erase(client);
        m_counters.writes++;
        for (const Offering& o : kOfferings)
            m_believed.insert(keyOf(client, o));
    }

    // Asks the server what it holds for the clients a failed write left unknown.
    void settle() {
        try {
            for (const Offering& o : kOfferings) {
                ClientDataSet cds;
                cds.AddFields(domain::ClieServFields());
                cds.SetData(clientsOf(o));
                for (const QString& client : m_unsure) {
                    if (cds.Locate(QStringLiteral("CDCLIENTE"), client))
                        m_believed.insert(keyOf(client, o));
                    else
                        m_believed.erase(keyOf(client, o));
                }
            }
            m_unsure.clear();
        } catch (const Exception&) {
            // Still unreachable; tried again later.
        }
    }

    quint16 m_port;
    const QElapsedTimer& m_clock;
    const Outage& m_outage;
    Counters& m_counters;
    QRandomGenerator m_rng;
    std::vector<QString> m_clients;
    std::set<QString> m_believed;
    std::set<QString> m_unsure;
    QStringList m_errors;
    std::unique_ptr<TNetConnection> m_net;
};

// Runs the database server's control script while the event loop goes on reading the server's
// standard error.
bool control(const QString& script, const QString& action) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(script, {action});
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        p.waitForFinished(50);
    }
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool outageWanted = args.removeAll(QStringLiteral("--outage")) > 0;
    const int seconds = args.size() > 0 ? std::max(5, args[0].toInt()) : 600;
    const int connections = args.size() > 1 ? std::clamp(args[1].toInt(), 1, 256) : 64;
    const QString controlScript = qEnvironmentVariable("ZUL_FB_CONTROL");
    try {
        const bool firebird = schema::ScratchDatabase::FirebirdConfigured();
        if (outageWanted && !firebird && schema::ScratchDatabase::FirebirdRequired())
            throw Exception(QStringLiteral("--outage precisa de um Firebird (scripts/with-firebird.sh)"));
        if (outageWanted && (!firebird || controlScript.isEmpty())) {
            // Only a server that scripts/with-firebird.sh started can be stopped and started again.
            std::printf(
                "soak: --outage skipped: no Firebird server of scripts/with-firebird.sh (ZUL_FB_CONTROL)\n");
            return 77;
        }
        schema::ScratchDatabase database(firebird ? schema::ScratchDatabase::Engine::Firebird
                                                  : schema::ScratchDatabase::Engine::Sqlite,
                                         QStringLiteral("soak"));
        std::vector<QString> owned;
        {
            QSqlDatabase db = db::OpenDatabase(database.Settings(), QStringLiteral("soak-seed"));
            schema::SeedDemo(db, kFirstClient + connections * kClientsPerConnection + 10);
            db.close();
        }
        db::CloseDatabase(QStringLiteral("soak-seed"));
        ServerProcess server(database.Settings(), {QStringLiteral("--workers"), QStringLiteral("8")});
        std::printf("soak: %d s, %d connections, %s, server pid %lld\n", seconds, connections,
                    firebird ? "Firebird" : "SQLite", server.Pid());
        std::fflush(stdout);

        QElapsedTimer clock;
        clock.start();
        Outage outage;
        Counters counters;
        std::atomic<bool> stop{false};
        std::vector<std::unique_ptr<Desktop>> desktops;
        for (int i = 0; i < connections; ++i)
            desktops.push_back(std::make_unique<Desktop>(i, server.Port(), clock, outage, counters));
        std::vector<std::thread> threads;
        std::atomic<int> finished{0};
        for (auto& d : desktops)
            threads.emplace_back([&d, &stop, &finished] {
                d->Run(stop);
                finished++;
            });
        // The server logs every failed call on its standard error: the pipe is read all along (the
        // event loop runs it), or a full pipe would stall the server.
        auto waitMs = [](int ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
            QThread::msleep(std::uint64_t(ms));
        };

        const qint64 totalMs = qint64(seconds) * 1000;
        const qint64 baselineAt = std::min<qint64>(60'000, totalMs / 3);
        qint64 baselineKiB = -1;
        bool outageDone = !outageWanted;
        while (clock.elapsed() < totalMs) {
            waitMs(100);
            if (baselineKiB < 0 && clock.elapsed() >= baselineAt)
                baselineKiB = bench::ProcStatus(server.Pid(), "VmRSS:");
            if (!outageDone && clock.elapsed() >= totalMs * 4 / 10) {
                outage.fromMs = clock.elapsed();
                std::printf("soak: stopping the database server at %.1f s\n", double(clock.elapsed()) / 1000);
                if (!control(controlScript, QStringLiteral("stop")))
                    throw Exception(QStringLiteral("não foi possível parar o servidor de banco"));
                for (int i = 0; i < 30; ++i)
                    waitMs(100);
                if (!control(controlScript, QStringLiteral("start")))
                    throw Exception(QStringLiteral("não foi possível iniciar o servidor de banco de novo"));
                outage.toMs = clock.elapsed();
                std::printf("soak: database server back at %.1f s\n", double(clock.elapsed()) / 1000);
                outageDone = true;
            }
        }
        const qint64 endKiB = bench::ProcStatus(server.Pid(), "VmRSS:");
        stop = true;
        while (finished.load() < int(threads.size()))
            waitMs(50);
        for (auto& t : threads)
            t.join();

        // What the database holds for the desktops' clients, against what they believe.
        std::set<QString> believed;
        std::size_t unsure = 0;
        QStringList errors;
        for (auto& d : desktops) {
            believed.insert(d->Believed().begin(), d->Believed().end());
            unsure += d->Unsure();
            errors << d->Errors();
        }
        std::set<QString> stored;
        {
            QSqlDatabase db = db::OpenDatabase(database.Settings(), QStringLiteral("soak-check"));
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT CDCLIENTE, CDTIPOCARD, CDSERVFILI FROM CLIESERV "
                                     "WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND CDCLIENTE >= ?"));
            q.addBindValue(QLatin1String(kCentral));
            q.addBindValue(QLatin1String(kBranch));
            q.addBindValue(clientCode(kFirstClient));
            if (!q.exec()) throw Exception(QStringLiteral("consulta final falhou"));
            while (q.next())
                stored.insert(q.value(0).toString() + u'/' + q.value(1).toString() + u'/' +
                              q.value(2).toString());
            db.close();
        }
        db::CloseDatabase(QStringLiteral("soak-check"));
        long lost = 0, phantom = 0;
        for (const QString& k : believed)
            lost += stored.count(k) ? 0 : 1;
        for (const QString& k : stored)
            phantom += believed.count(k) ? 0 : 1;

        const double growth = baselineKiB > 0 ? double(endKiB) / double(baselineKiB) : 0;
        std::printf("soak: %ld calls (%.0f/s), %ld writes committed, %zu associations held\n",
                    counters.calls.load(), double(counters.calls.load()) * 1000 / double(clock.elapsed()),
                    counters.writes.load(), stored.size());
        std::printf("soak: lost %ld, phantom %ld, unsettled %zu\n", lost, phantom, unsure);
        std::printf("soak: failed calls: %ld provoked, %ld not provoked\n", counters.provoked.load(),
                    counters.unprovoked.load());
        for (const QString& e : errors)
            std::printf("soak:   %s\n", qPrintable(e));
        std::printf("soak: server memory %lld KiB at %.0f s, %lld KiB at the end (%.3fx)\n", baselineKiB,
                    double(baselineAt) / 1000, endKiB, growth);
        bench::Result("soak_lost_associations", double(lost), bench::Goal::AtMost, 0);
        bench::Result("soak_phantom_associations", double(phantom), bench::Goal::AtMost, 0);
        bench::Result("soak_unsettled_clients", double(unsure), bench::Goal::AtMost, 0);
        bench::Result("soak_unprovoked_failures", double(counters.unprovoked.load()), bench::Goal::AtMost, 0);
        bench::Figure("soak_calls_per_s", double(counters.calls.load()) * 1000 / double(clock.elapsed()));
        bool memoryOk = true;
        if (qEnvironmentVariableIntValue("ZUL_SOAK_NO_RSS") != 1) {
            bench::Result("soak_server_rss_growth", growth, bench::Goal::AtMost, 1.10);
            memoryOk = growth > 0 && growth <= 1.10;
        }
        bool outageOk = true;
        if (outageWanted) {
            std::printf("soak: calls that succeeded after the database came back: %ld\n",
                        counters.afterOutageOk.load());
            bench::Result("soak_calls_ok_after_outage", double(counters.afterOutageOk.load()),
                          bench::Goal::AtLeast, 1);
            outageOk = counters.provoked.load() > 0 && counters.afterOutageOk.load() > 0;
        }
        server.Terminate();
        const bool ok = lost == 0 && phantom == 0 && unsure == 0 && counters.unprovoked.load() == 0 &&
                        memoryOk && outageOk;
        std::printf("soak: %s\n", ok ? "passed" : "FAILED");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_soak: %s\n", e.what());
        return 1;
    }
}
