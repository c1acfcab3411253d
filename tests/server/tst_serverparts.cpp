// Parts of the server that need no process: the selection list, the token check, the settings,
// and the listening side in this process with a module of its own.
#include "AccessToken.h"
#include "AppServer.h"
#include "CallGate.h"
#include "ModuleRegistry.h"
#include "ServerSettings.h"
#include "domain/Records.h"
#include "platform/net/TNetConnection.h"
#include "rdmClienteServ.h"

#include <QSize>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

using namespace zul;
using namespace zul::server;

namespace {

// A module whose methods fail in every way a handler or its reply can.
class FailingModule : public RemoteDataModule {
public:
    // Each entry pairs a name with a body; the wrapper drops the context and arguments, since no
    // body needs them. The list is filled here once and not changed later, so the reference
    // Methods returns stays valid while the module lives.
    FailingModule() {
        auto method = [this](const char* name, std::function<CallResult()> body) {
            m_methods.push_back({QLatin1String(name), {}, [body](CallContext&, Args&) { return body(); }});
        };
        method("ThrowsInt", []() -> CallResult { throw 42; });
        method("ThrowsBadAlloc", []() -> CallResult { throw std::bad_alloc(); });
        // The text holds a file path on purpose: everyFailureOfAJobIsAnswered checks that
        // "segredo" does not reach the caller.
        method("ThrowsStd",
               []() -> CallResult { throw std::runtime_error("/srv/zul/segredo.db: disk I/O error"); });
        // This body returns normally. The failure comes later, when the QSize in refs has to be
        // encoded for the reply, so it covers the path after the handler has finished.
        method("UnencodableRef", [] {
            CallResult r;
            r.refs[0] = QVariant(QSize(1, 1));
            return r;
        });
        // Called after each failing method to show that the server still answers.
        method("Ok", [] { return CallResult{}; });
    }
    // The caller in everyFailureOfAJobIsAnswered passes this same text to SetServerName, so the
    // two must change together.
    QString Name() const override { return QStringLiteral("Teste.rdmFalha"); }
    const std::vector<MethodDef>& Methods() const override { return m_methods; }

private:
    std::vector<MethodDef> m_methods;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH.
class tst_ServerParts : public QObject {
    Q_OBJECT
private slots:
    void selectionList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("keys"); // "|"-joined, or "error"
        // An empty list is valid and gives no keys, unlike a lone underscore, which is refused
        // below.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one key") << "_K_"
                                 << "K";
        QTest::newRow("two keys") << "_A_B_"
                                  << "A|B";
        // Keys are compared without regard to case: "a" repeats "A", so it is dropped, and the
        // first spelling and position stay.
        QTest::newRow("repeated key kept once") << "_A_B_a_"
                                                << "A|B";
        QTest::newRow("underscore alone") << "_"
                                          << "error";
        QTest::newRow("two underscores") << "__"
                                         << "error";
        QTest::newRow("no leading underscore") << "A_"
                                               << "error";
        QTest::newRow("no trailing underscore") << "_A"
                                                << "error";
        QTest::newRow("empty key inside") << "_A__B_"
                                          << "error";
        // With its two underscores this list has 2001 characters and is accepted; the next row has
        // one more and is refused.
        QTest::newRow("at the length limit")
            << QLatin1Char('_') + QString(1999, u'K') + QLatin1Char('_') << QString(1999, u'K');
        QTest::newRow("over the length limit")
            << QLatin1Char('_') + QString(2000, u'K') + QLatin1Char('_') << "error";
    }
    void selectionList() {
        QFETCH(QString, list);
        QFETCH(QString, keys);
        QString got;
        try {
            const QStringList k = rdmClienteServ::ParseSelectionList(list);
            got = k.join(QLatin1Char('|'));
            // The round trip holds only when no key was dropped. A list of n keys has n + 1
            // underscores: "_A_B_" has 5 characters, 5 - 2 - 1 = 2, the length of "AB", so it is
            // rebuilt and compared. "_A_B_a_" gives 7 - 2 - 1 = 4 against 2 and is skipped.
            if (!k.isEmpty() && k.join(QString()).size() == list.size() - k.size() - 1)
                QCOMPARE(rdmClienteServ::MakeSelectionList(k), list);
        } catch (const MethodError&) {
            // Only a MethodError counts as a refusal; an exception of an unrelated type is not
            // caught here.
            got = QStringLiteral("error");
        }
        QCOMPARE(got, keys);
    }

    void accessToken_data() {
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("matches");
        // With no token required, whatever the client offers matches.
        QTest::newRow("none required") << ""
                                       << "anything" << true;
        QTest::newRow("same") << "abc123"
                              << "abc123" << true;
        QTest::newRow("differs at the end") << "abc123"
                                            << "abc124" << false;
        // A correct beginning is not enough: the lengths must agree too.
        QTest::newRow("prefix") << "abc123"
                                << "abc" << false;
        QTest::newRow("empty offered") << "abc123"
                                       << "" << false;
    }
    void accessToken() {
        QFETCH(QString, required);
        QFETCH(QString, offered);
        QFETCH(bool, matches);
        QCOMPARE(AccessToken(required).Matches(offered), matches);
    }

    void iniFileThenCommandLine() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("server.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[server]\nport=5100\nworkers=3\nlisten=127.0.0.1\n[database]\ndriver=sqlite\ndatabase=/tmp/"
                "x.db\n");
        // Closing writes out what QFile still buffers, so Parse reads the whole file.
        f.close();
        const ServerSettings s = ServerSettings::Parse({"zul-appserver", "--config", ini, "--workers", "7"});
        QCOMPARE(s.port, quint16(5100));
        QCOMPARE(s.workers, 7);
        QCOMPARE(s.database.database, QStringLiteral("/tmp/x.db"));
        QVERIFY(s.accessToken.isEmpty());
    }

    void secretsNeverComeFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("token in clear")
            << QByteArray("[server]\ntoken=abc\n[database]\ndatabase=/tmp/x.db\n");
        QTest::newRow("database password in clear")
            << QByteArray("[database]\ndatabase=/tmp/x.db\npassword=abc\n");
    }
    void secretsNeverComeFromTheSettings() {
        // Both rows use "abc" as the secret, so one check below covers the token and the password.
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        try {
            ServerSettings::Parse({"zul-appserver", "--config", path});
            QFAIL("accepted");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("não pode ficar nas configurações")),
                     qPrintable(e.Message()));
            // The refusal must not repeat the secret, as the message may end up in a log or on a
            // screen.
            QVERIFY(!e.Message().contains(QStringLiteral("abc")));
        }
    }

    // Calls beyond the gate's size wait their turn in the order they came; one still waiting at its
    // deadline is late, and a closed gate refuses the waiting and the new while running ones end.
    void gateGivesTurnsInArrivalOrder() {
        CallGate gate(1);
        // This thread takes the only turn, so the three waiters have to queue.
        QCOMPARE(gate.Enter(QDeadlineTimer(QDeadlineTimer::Forever)), CallGate::Turn::Given);
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            // i is captured by value because the loop changes it while the thread runs.
            waiters.emplace_back([&, i] {
                if (gate.Enter(QDeadlineTimer(QDeadlineTimer::Forever)) != CallGate::Turn::Given) return;
                {
                    std::lock_guard lock(mutex);
                    // Recorded before Leave. With a single turn, no other waiter can get in
                    // between, so the vector shows the order in which turns were given.
                    order.push_back(i);
                }
                gate.Leave();
            });
            // The next thread starts only once this one is in the queue; otherwise the scheduler
            // would decide the arrival order and the check on order would mean nothing.
            QTRY_COMPARE(gate.Waiting(), i + 1);
        }
        // The turn is still held, so this call runs out its 30 ms. It must then leave the queue,
        // which is why the count is back at 3.
        QCOMPARE(gate.Enter(QDeadlineTimer(30)), CallGate::Turn::Late);
        QCOMPARE(gate.Waiting(), 3);
        // Starts the chain: the first waiter gets this turn, and each waiter's own Leave passes it
        // on.
        gate.Leave();
        for (auto& t : waiters)
            t.join();
        QCOMPARE(order, (std::vector<int>{0, 1, 2}));

        QCOMPARE(gate.Enter(QDeadlineTimer(QDeadlineTimer::Forever)), CallGate::Turn::Given);
        std::atomic<int> refused{-1};
        std::thread waiting([&] { refused = int(gate.Enter(QDeadlineTimer(QDeadlineTimer::Forever))); });
        // Close must find the thread already queued, or the test would cover only the refusal of
        // new calls.
        QTRY_COMPARE(gate.Waiting(), 1);
        gate.Close();
        waiting.join();
        QCOMPARE(refused.load(), int(CallGate::Turn::Closed));
        QCOMPARE(gate.Enter(QDeadlineTimer(QDeadlineTimer::Forever)), CallGate::Turn::Closed);
        // The turn taken before Close is still given back after it. The two refused calls got no
        // turn, so they owe no Leave.
        gate.Leave();
    }

    // A job that fails in any way answers an internal error, and the server goes on.
    void everyFailureOfAJobIsAnswered_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("non-standard exception") << "ThrowsInt";
        QTest::newRow("out of memory") << "ThrowsBadAlloc";
        QTest::newRow("standard exception with a path") << "ThrowsStd";
        QTest::newRow("reply that cannot be encoded") << "UnencodableRef";
    }
    void everyFailureOfAJobIsAnswered() {
        QFETCH(QString, method);
        QTemporaryDir dir;
        ServerSettings settings;
        // With a single worker, one lost to the failing method would leave none to run the Ok
        // call.
        settings.workers = 1;
        settings.database.database = dir.filePath(QStringLiteral("empty.db"));
        ModuleRegistry modules;
        modules.Add(std::make_unique<FailingModule>());
        AppServer server(settings, modules);
        server.Listen();
        const quint16 port = server.Port();
        std::atomic<bool> done{false};
        QStringList outcomes;
        // Call waits for its reply, so it runs in a second thread while this one goes on
        // processing events in the QTRY loop below.
        std::thread caller([&] {
            TNetConnection c;
            c.SetServerName(QStringLiteral("Teste.rdmFalha"));
            c.SetPort(port);
            // Both calls use one connection, so the failure must not spoil it for the next call.
            for (const QString& m : {method, QStringLiteral("Ok")}) {
                try {
                    const Reply r = c.Call(m, {});
                    outcomes << (r.Ok ? QStringLiteral("ok")
                                      : QStringLiteral("error %1: %2").arg(r.ErrorCode).arg(r.ErrorMessage));
                } catch (const Exception& e) {
                    // The prefix keeps an exception on the client side from passing for an error
                    // reply sent by the server.
                    outcomes << QStringLiteral("raised: ") + e.Message();
                }
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        // outcomes has no lock of its own; it is read only after the join.
        caller.join();
        QCOMPARE(outcomes.size(), 2);
        QVERIFY2(
            outcomes[0].startsWith(QStringLiteral("error -32603: Erro interno do servidor de aplicação")),
            qPrintable(outcomes[0]));
        QVERIFY2(!outcomes[0].contains(QStringLiteral("segredo")), qPrintable(outcomes[0]));
        QCOMPARE(outcomes[1], QStringLiteral("ok"));
        // Retried because the reply may reach the caller before the server has counted the call as
        // ended.
        QTRY_COMPARE(server.CallsInProgress(), 0);
    }

    // A column the server fills is found by name, or the module says which is missing.
    void filledColumnsAreResolvedByName_data() {
        QTest::addColumn<QString>("rename"); // field of TipoCardServAux renamed before the lookup
        QTest::addColumn<QString>("outcome");
        QTest::newRow("all present") << ""
                                     << "1";
        QTest::newRow("description renamed")
            << "DSTIPOSERV"
            << "O registro TipoCardServAux não tem o campo DSTIPOSERV, que o "
               "servidor de aplicação preenche.";
    }
    void filledColumnsAreResolvedByName() {
        QFETCH(QString, rename);
        QFETCH(QString, outcome);
        auto fields = domain::PacketFieldsOf(domain::TipoCardServAuxFields());
        // The list is a copy, so the shared definition stays intact. An empty rename matches no
        // field; "DSTIPOSERV" becomes "DSTIPOSERV_X" and the lookup by the old name fails.
        for (auto& f : fields)
            if (f.name == rename) f.name += QStringLiteral("_X");
        QString got;
        try {
            got = QString::number(rdmClienteServ::RequireField(fields, QStringLiteral("DSTIPOSERV"),
                                                               QStringLiteral("TipoCardServAux")));
        } catch (const Exception& e) {
            got = e.Message();
        }
        QCOMPARE(got, outcome);
        // The module itself is made from the records as they are.
        QCOMPARE(rdmClienteServ().Methods().size(), std::size_t(6));
    }

    // The server's deadline stays a sixth under the desktops', by default and when set.
    void callDeadlineIsShorterThanTheClients_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("outcome"); // "server/client" or the refusal
        QTest::newRow("defaults") << QStringList{} << "25000/30000";
        // Setting only the clients' deadline moves the server's default with it: 60000 - 60000 / 6
        // = 50000.
        QTest::newRow("longer clients") << QStringList{"--client-deadline-ms", "60000"} << "50000/60000";
        QTest::newRow("shorter deadline") << QStringList{"--deadline-ms", "1000"} << "1000/30000";
        QTest::newRow("at the margin") << QStringList{"--deadline-ms", "25000"} << "25000/30000";
        // The upper bound is inclusive: 25000 passes in the row above, and one millisecond more is
        // refused.
        QTest::newRow("inside the margin")
            << QStringList{"--deadline-ms", "25001"}
            << "Valor inválido para o prazo da chamada: \"25001\" (esperado um inteiro de 100 a 25000).";
        // The bound comes from the clients' value even though that option stands later on the
        // command line: 300 - 300 / 6 = 250. The deadline can therefore be checked only after both
        // are read.
        QTest::newRow("equal to the clients'")
            << QStringList{"--deadline-ms", "300", "--client-deadline-ms", "300"}
            << "Valor inválido para o prazo da chamada: \"300\" (esperado um inteiro de 100 a 250).";
    }
    void callDeadlineIsShorterThanTheClients() {
        QFETCH(QStringList, args);
        QFETCH(QString, outcome);
        QString got;
        try {
            const ServerSettings s =
                ServerSettings::Parse(QStringList{"s", "--database", "/tmp/x.db"} + args);
            got = QStringLiteral("%1/%2").arg(s.callDeadlineMs).arg(s.clientDeadlineMs);
            // The database's busy timeout follows the call deadline, whether that is the default
            // or set.
            QCOMPARE(s.database.busyTimeoutMs, s.callDeadlineMs);
        } catch (const Exception& e) {
            got = e.Message();
        }
        QCOMPARE(got, outcome);
    }

    void seedDemoTakesAnOptionalCount() {
        // Without a number the option means 200 records; -1 marks that the option was not given at
        // all.
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db", "--seed-demo"}).seedDemo, 200);
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db", "--seed-demo", "50"}).seedDemo, 50);
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db"}).seedDemo, -1);
    }
};

// Runs the tests with a QCoreApplication, which gives the QTRY macros an event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_ServerParts)
#include "tst_serverparts.moc"
