// The application server as the desktops meet it: the real zul-appserver process on a free loopback
// port, called through TNetConnection (or raw frames for hostile input), on SQLite and on Firebird.
#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetState.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/Message.h"
#include "platform/net/TNetConnection.h"

#include <QCborStreamWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <sys/socket.h>
#include <thread>

using namespace zul;
using zul::schema::ScratchDatabase;
namespace demo = zul::schema::demo;

namespace {

// Number of clients the seed is asked for in each engine's scratch database. The tests insert
// associations for codes 41 to 48 and 100 to 1099 and count on those clients being registered, so
// the number has to stay above the highest code in use.
constexpr int kSeededClients = 1200;
constexpr const char* kModule = "ZUL02400.rdmClienteServ";
constexpr const char* kCentral = "0001";
constexpr const char* kBranch = "0002";

// An association as "central/branch/card/service/client".
QString keyText(const QStringList& k) {
    return k.join(QLatin1Char('/'));
}

QVariantList keyValues(const QString& key) {
    // The parts come out in the column order of associations() and of the two statements in
    // restore(), which bind by position. Empty parts are kept: "0001/0002/ALMOCO//X" gives five
    // values, the fourth of them empty.
    QVariantList out;
    for (const QString& part : key.split(QLatin1Char('/')))
        out << part;
    return out;
}

QString clientCode(int n) {
    // Pads to ten digits with zeros, the form in which the seeded clients are looked up: 41
    // becomes "0000000041".
    return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
}

QByteArray frameOf(const QByteArray& body) {
    return net::EncodeFrame(body);
}

QByteArray requestBody(const QString& method, const QVariantList& params, qint64 id = 1) {
    // Builds an encoded body without its frame, so raw sockets can send requests whose methods and
    // parameters a TNetConnection caller would not normally produce. Callers wrap the result in
    // frameOf() before writing it.
    net::Request r;
    r.id = id;
    r.method = method;
    for (const auto& p : params)
        r.params.push_back(p);
    return net::EncodeRequest(r);
}

QByteArray nestedParams(int depth) {
    // Writes the request by hand with depth arrays around a single text. The outermost array is
    // params itself, so a depth of 1 would be an ordinary call and a depth of 2 puts an array
    // where a code belongs. With the surrounding map, the message nests depth + 1 containers.
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(3);
    w.append(QLatin1String("id"));
    w.append(9);
    w.append(QLatin1String("method"));
    w.append(QLatin1String("ZUL02400.rdmClienteServ.GetTipoCardServ"));
    w.append(QLatin1String("params"));
    for (int i = 0; i < depth; ++i)
        w.startArray(1);
    w.append(QLatin1String("0001"));
    for (int i = 0; i < depth; ++i)
        w.endArray();
    w.endMap();
    return out;
}

// A delta of association rows: each change is "I", "D", "O" or "M" and a key "c/b/t/s/client".
DataPacket deltaOf(const QStringList& changes) {
    std::vector<PacketField> fields = domain::PacketFieldsOf(domain::ClieServFields());
    // The row-change column goes last, so row.back() below reaches it however many fields the
    // association record has.
    fields.push_back({QString::fromLatin1(DataPacket::RowChangeColumn), FieldType::Integer, 0});
    DataPacket p(fields);
    for (const QString& c : changes) {
        // The part before the first colon is the kind, the rest is the key:
        // "I:0001/0002/ALMOCO/S01/0000000041" gives "I" and five codes. Any letter other than I, D
        // or M becomes an Original row.
        const QString kind = c.section(QLatin1Char(':'), 0, 0);
        const QStringList k = c.section(QLatin1Char(':'), 1).split(QLatin1Char('/'));
        const RowChange rc = kind == QLatin1String("I")   ? RowChange::Inserted
                             : kind == QLatin1String("D") ? RowChange::Deleted
                             : kind == QLatin1String("M") ? RowChange::Modified
                                                          : RowChange::Original;
        std::vector<QVariant> row(fields.size());
        // Fills the five key columns only; the other association fields stay null. A key with
        // fewer parts leaves the missing ones null too, and parts after the fifth are dropped.
        for (int i = 0; i < 5 && i < k.size(); ++i)
            row[std::size_t(i)] = k[i];
        row.back() = qint64(rc);
        p.AppendRow(row);
    }
    return p;
}

QString outcomeOf(const Reply& r) {
    // Gives one text for both results, so that a failed comparison prints the server's code and
    // message instead of just "not ok".
    return r.Ok ? QStringLiteral("ok") : QStringLiteral("error %1: %2").arg(r.ErrorCode).arg(r.ErrorMessage);
}

} // namespace

// One object is one run of the suite on one engine. Qt Test calls initTestCase() first, then
// init(), the test and cleanup() for each data row, and cleanupTestCase() last. The scratch
// database and one server are shared by the whole run, so a test that writes has to put CLIESERV
// back before it returns. Tests that need other options, or that kill or overload the server,
// start a ServerProcess of their own, mostly on the same database.
class tst_AppServer : public QObject {
    Q_OBJECT
public:
    explicit tst_AppServer(ScratchDatabase::Engine engine)
        : m_engine(engine) {}

private:
    bool sqlite() const { return m_engine == ScratchDatabase::Engine::Sqlite; }
    // Gives a handle on the connection opened in initTestCase(); false keeps Qt from opening it
    // here. Qt ties a connection to the thread that made it, so the racing threads must not call
    // this or the helpers built on it.
    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("tst-appserver"), false); }

    // Returns a connection that is set up but not yet connected: the first Call() connects it,
    // which lets tests still change the host, the token or the deadlines. Port 0 stands for the
    // shared server.
    std::unique_ptr<TNetConnection> client(quint16 port = 0) {
        auto c = std::make_unique<TNetConnection>();
        c->setObjectName(QStringLiteral("netClienteServ"));
        c->SetServerName(QString::fromLatin1(kModule));
        c->SetHost(QStringLiteral("127.0.0.1"));
        c->SetPort(port ? port : m_server->Port());
        return c;
    }

    // Every association, sorted: the whole table in one comparable value.
    QStringList associations() {
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral(
                "SELECT CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE FROM CLIESERV")))
            qFatal("%s", qPrintable(q.lastError().text()));
        QStringList out;
        while (q.next())
            out << keyText({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()});
        // Sorted here and not in the SQL, because expected lists are sorted with the same
        // QStringList::sort(). An engine's own collation could order the rows differently and make
        // equal tables compare as different.
        out.sort();
        return out;
    }

    // Binds the values by position and ends the whole run when the statement fails. A table that
    // could not be put back would make the comparisons of later tests meaningless.
    void sqlExec(const QString& sql, const QVariantList& values) {
        QSqlQuery q(db());
        q.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
    }

    // Puts the table back as it was.
    void restore(const QStringList& before) {
        // Works on the difference in both directions: rows that were not there before are deleted,
        // rows that have gone are inserted again, the rest is not touched. Only the five key
        // columns are written, the same ones associations() compares.
        const QStringList now = associations();
        for (const QString& k : now)
            if (!before.contains(k))
                sqlExec(QStringLiteral(
                            "DELETE FROM CLIESERV WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND CDTIPOCARD = ? "
                            "AND CDSERVFILI = ? AND CDCLIENTE = ?"),
                        keyValues(k));
        for (const QString& k : before)
            if (!now.contains(k))
                sqlExec(
                    QStringLiteral(
                        "INSERT INTO CLIESERV (CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE) "
                        "VALUES (?, ?, ?, ?, ?)"),
                    keyValues(k));
        // Proves that the two loops did restore the table. A failed QCOMPARE marks the running
        // test as failed but returns only from this helper, so the caller goes on.
        QCOMPARE(associations(), before);
    }

    // Reads one reply frame from a raw socket: "code N", "ok", or "closed".
    static QString rawOutcome(QTcpSocket& s) {
        QDeadlineTimer deadline(20000);
        for (;;) {
            // The buffer is tried before the socket's state is looked at. A reply can arrive
            // together with the close, and it has to be returned first; "closed" is given only
            // when no whole frame is left to read.
            try {
                if (auto body = net::TryReadFrame(s, net::FrameLimits{})) {
                    const Reply m = net::DecodeReply(*body, net::FrameLimits{});
                    return m.Ok ? QStringLiteral("ok") : QStringLiteral("code %1").arg(m.ErrorCode);
                }
            } catch (const Exception& e) {
                return QStringLiteral("unreadable reply: ") + e.Message();
            }
            if (s.state() != QAbstractSocket::ConnectedState) return QStringLiteral("closed");
            if (deadline.hasExpired()) return QStringLiteral("no reply");
            // Sleeps until more bytes come or the deadline passes. The lower bound of 1 ms matters
            // because a negative time would make Qt wait without limit.
            s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    // Calls the server is still running (rpc.status), through a connection of its own.
    static int callsInProgress(quint16 port) {
        // A fresh connection is used so that the count can be asked while the connection under
        // test is blocked, closed or being held by a worker. The server name "rpc" and the method
        // "status" together form the name rpc.status. waitIdle() compares the result with 0, so it
        // relies on the status call not counting itself.
        TNetConnection c;
        c.SetServerName(QStringLiteral("rpc"));
        c.SetHost(QStringLiteral("127.0.0.1"));
        c.SetPort(port);
        const DataPacket p = CheckResultServ(c.Call(QStringLiteral("status"), {}), true, 0);
        return p.Value(0, p.FieldIndex(QStringLiteral("CHAMADAS"))).toInt();
    }

    // Waits until the server has delivered every call it took (or 60 s pass): false when not.
    static bool waitIdle(quint16 port) {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (callsInProgress(port) == 0) return true;
            // The pause keeps the polling from loading the server whose calls it is waiting for.
            QThread::msleep(20);
        }
        return false;
    }

    // A file holding the token the guarded servers of these tests require.
    static QString tokenFile(const QTemporaryDir& dir) {
        // The file lies in the caller's directory, so that directory has to outlive the start of
        // the server that reads it. The QFile is closed when the function returns, which flushes
        // the content before any server is started. The line break written after the token is not
        // part of what clients offer.
        QFile f(dir.filePath(QStringLiteral("token")));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the token file");
        f.write("s3cret-token-77\n");
        return f.fileName();
    }

    // Runs the server binary to its end: "EXITCODE OUTPUT".
    static QString runServer(const QStringList& args) {
        QProcess p;
        p.start(ServerProcess::Binary(), args);
        // A server that starts serving instead of exiting would never finish by itself. After 60
        // seconds it is killed and "timeout" is returned, which begins with no exit code and so
        // fails the callers' startsWith() checks.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("timeout");
        }
        // The exit code comes first, followed by a space, so callers can test for a start of "2 ".
        // The output is put in with the last arg(), so a "%1" in the server's text is not taken
        // for a place marker. Standard output stands before standard error, whatever order they
        // were written in.
        return QStringLiteral("%1 %2")
            .arg(p.exitCode())
            .arg(QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    }

    void checkStillServing() {
        // Uses a connection of its own, since the one a test has just misused may be closed. A
        // real read with rows shows that a worker and the database answer, not merely that the
        // port accepts connections.
        auto c = client();
        const DataPacket p = CheckResultServ(
            c->Call(QStringLiteral("GetTipoCardServ"), {QString::fromLatin1(kCentral)}), true, 0);
        QVERIFY(p.RowCount() > 0);
    }

    ScratchDatabase::Engine m_engine;
    // Declared before the server so that, should cleanupTestCase() not get to run its resets,
    // members are destroyed in reverse order and the server ends before its database goes.
    std::unique_ptr<ScratchDatabase> m_database;
    std::unique_ptr<ServerProcess> m_server;
    // The table right after the seed. cadastroAuto_data() works out from it which offerings a
    // client still lacks.
    QStringList m_initial;
    QStringList m_before;    // the table as each test found it
    QString m_existing;      // one association of branch 0002
    QStringList m_offerings; // CDTIPOSERV of branch 0002

private slots:
    // Runs before each data row, not just once per test function, so every row is measured against
    // the table as that row found it.
    void init() { m_before = associations(); }

    // No test leaves a change behind, not even one a late call makes after the test has ended.
    void cleanup() {
        // Waits first, because a call whose client has gone can still be in a worker. Only the
        // shared server is asked here: a test with a server of its own has to stop it or wait for
        // it itself, as noCommitPastTheDeadline() does.
        QVERIFY2(waitIdle(m_server->Port()), "the server is still running calls");
        QCOMPARE(associations(), m_before);
    }

    void initTestCase() {
        // The order matters: the database is made and seeded before the server starts, because the
        // server checks its tables at start and refuses to listen on a database it cannot use.
        m_database = std::make_unique<ScratchDatabase>(m_engine, QStringLiteral("srv"));
        QSqlDatabase c = db::OpenDatabase(m_database->Settings(), QStringLiteral("tst-appserver"));
        schema::SeedDemo(c, kSeededClients);
        // More than one worker is needed: slowCallDoesNotHoldUpOthers() parks a write in one of
        // them and expects reads to be answered meanwhile.
        m_server = std::make_unique<ServerProcess>(
            m_database->Settings(), QStringList{QStringLiteral("--workers"), QStringLiteral("4")});
        m_initial = associations();
        // Takes the first association of branch 0002 in sorted order, so the choice is the same on
        // each run with the same seed. The _data functions split this key and use its parts.
        for (const QString& k : m_initial)
            if (k.startsWith(QStringLiteral("0001/0002/"))) {
                m_existing = k;
                break;
            }
        // A failure here stops the whole run, which is wanted: without an existing association the
        // data rows below would be built from an empty key.
        QVERIFY(!m_existing.isEmpty());
        // Each entry has the form menu type, hyphen, service, such as "CAFE-S01". Their order
        // counts, because the reads are compared with this list without sorting.
        for (const char* o : demo::Branch0002Offerings)
            m_offerings << QString::fromLatin1(o);
    }

    void cleanupTestCase() {
        // The log of everything above: every failed call has its line, and client text forged none.
        QCOMPARE(m_server->Terminate(), 0);
        // Read after Terminate(), so that the last lines written during the shutdown are included.
        // The ServerProcess object still exists at this point, only the process has ended.
        const QByteArray log = m_server->Stderr();
        // The name comes from the "line break in the method name" row of hostileRequests(). Its
        // line break has to show up as "?", so that the rest of the name cannot begin a log line
        // of its own. The check therefore needs that row to have run earlier on this server.
        QVERIFY(log.contains("x.y?FORJADO") && !log.contains("\nFORJADO"));
        QVERIFY(log.contains("falha de 127.0.0.1:"));
        // The server is let go first, then the test's own connection, then the scratch database
        // they both used.
        m_server.reset();
        db::CloseDatabase(QStringLiteral("tst-appserver"));
        m_database.reset();
    }

    // ---- reads -------------------------------------------------------------------------

    void readsCarryExactlyTheRecords() {
        auto c = client();
        const DataPacket tcs =
            CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {QStringLiteral("0001")}), true, 0);
        // Compares names, types, widths and order with the domain's own field list, so a change to
        // a record on one side only shows up here.
        QCOMPARE(tcs.Fields(), domain::PacketFieldsOf(domain::TipoCardServFields()));
        QStringList branch0002;
        QSet<QString> branches;
        for (int r = 0; r < tcs.RowCount(); ++r) {
            // Looks a column up by name in the current row, which keeps the checks below
            // independent of the column order.
            auto v = [&](const char* f) { return tcs.Value(r, tcs.FieldIndex(QLatin1String(f))).toString(); };
            QCOMPARE(v("CDFILCENTZUL"), QStringLiteral("0001"));
            // Both columns are composed by the server: menu type "CAFE" and service "S01" give the
            // key "CAFE-S01", and the two names are joined with " / ".
            QCOMPARE(v("DSTIPOSERV"), v("NMTIPOCARD") + QStringLiteral(" / ") + v("NMSERVICO"));
            QCOMPARE(v("CDTIPOSERV"), v("CDTIPOCARD") + QStringLiteral("-") + v("CDSERVFILI"));
            // The underscore separates keys in the list CadastroAuto takes, as in
            // "_CAFE-S01_LANCHE-S02_". A key holding one would be cut in two there.
            QVERIFY(!v("CDTIPOSERV").contains(QLatin1Char('_')));
            branches.insert(v("CDFILIAL"));
            if (v("CDFILIAL") == QLatin1String(kBranch)) branch0002 << v("CDTIPOSERV");
        }
        QCOMPARE(branch0002, m_offerings);
        // A branch that offers nothing must not turn up with an empty row. Finding 0003 as well
        // shows that the read covers the central's other branches and not just 0002.
        QVERIFY(!branches.contains(QString::fromLatin1(demo::BranchWithoutOfferings)));
        QVERIFY(branches.contains(QStringLiteral("0003")));

        const DataPacket aux = CheckResultServ(
            c->Call(QStringLiteral("GetTipoCardServAux"), {QStringLiteral("0001"), QStringLiteral("0002")}),
            true, 0);
        QCOMPARE(aux.Fields(), domain::PacketFieldsOf(domain::TipoCardServAuxFields()));
        QStringList auxKeys;
        for (int r = 0; r < aux.RowCount(); ++r) {
            auxKeys << aux.Value(r, aux.FieldIndex(QStringLiteral("CDTIPOSERV"))).toString();
            // The rows arrive unmarked, so nothing is selected until the user chooses it.
            QCOMPARE(aux.Value(r, aux.FieldIndex(QStringLiteral("IDMARCADO"))).toString(),
                     QStringLiteral("N"));
        }
        QCOMPARE(auxKeys, m_offerings);

        // The clients of the existing association's menu type/service, as the table holds them.
        const QStringList k = m_existing.split(QLatin1Char('/'));
        const DataPacket cli =
            CheckResultServ(c->Call(QStringLiteral("GetCliente"), {k[0], k[1], k[2], k[3]}), true, 0);
        QCOMPARE(cli.Fields(), domain::PacketFieldsOf(domain::ClieServFields()));
        QStringList got, want;
        // Columns 4 and 6 are read by position: the client's code and name, matching the two
        // columns of the query below. Joining them with "|" makes one comparable text per row.
        for (int r = 0; r < cli.RowCount(); ++r)
            got << cli.Value(r, 4).toString() + QLatin1Char('|') + cli.Value(r, 6).toString();
        QSqlQuery q(db());
        // Fetches the same rows straight from the tables with a join of its own, so the server's
        // query is checked against the data and not against itself. The ORDER BY also makes the
        // order of the reply part of the check.
        q.prepare(QStringLiteral("SELECT CS.CDCLIENTE, C.NMRAZSOCCLIE FROM CLIESERV CS JOIN CLIENTE C ON "
                                 "C.CDCLIENTE = CS.CDCLIENTE "
                                 "WHERE CS.CDFILCENTZUL = ? AND CS.CDFILIAL = ? AND CS.CDTIPOCARD = ? AND "
                                 "CS.CDSERVFILI = ? ORDER BY CS.CDCLIENTE"));
        for (int i = 0; i < 4; ++i)
            q.bindValue(i, k[i]);
        QVERIFY(q.exec());
        while (q.next())
            want << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        // Keeps the comparison from passing on two empty lists.
        QVERIFY(!want.isEmpty());
        QCOMPARE(got, want);

        const DataPacket valida = CheckResultServ(
            c->Call(QStringLiteral("GetValidaClie"), {k[0], k[1], k[2], k[3], k[4]}), true, 0);
        QCOMPARE(valida.Fields(), domain::PacketFieldsOf(domain::ValidaClieFields()));
        // All five codes together identify one association, so exactly one row may come back,
        // carrying the client that was asked for.
        QCOMPARE(valida.RowCount(), 1);
        QCOMPARE(valida.Value(0, 4).toString(), k[4]);
    }

    void unmatchedCodesGiveAnEmptyPacket_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("args");
        // initTestCase() has already run when Qt Test calls a _data function, so the existing key
        // can be split here into central, branch, menu type, service and client.
        const QStringList k = m_existing.split(QLatin1Char('/'));
        QTest::newRow("GetTipoCardServ empty central") << "GetTipoCardServ" << QStringList{""};
        QTest::newRow("GetTipoCardServ unknown central") << "GetTipoCardServ" << QStringList{"9999"};
        QTest::newRow("GetTipoCardServ of a branch, not a central")
            << "GetTipoCardServ" << QStringList{"0002"};
        QTest::newRow("GetCliente empty branch") << "GetCliente" << QStringList{k[0], "", k[2], k[3]};
        QTest::newRow("GetCliente central and branch swapped")
            << "GetCliente" << QStringList{k[1], k[0], k[2], k[3]};
        QTest::newRow("GetCliente unknown menu type")
            << "GetCliente" << QStringList{k[0], k[1], "NADA", k[3]};
        QTest::newRow("GetValidaClie all empty") << "GetValidaClie" << QStringList{"", "", "", "", ""};
        // Uses the last seeded client with an otherwise existing key, so only the client part
        // fails to match. It depends on the seed leaving this client without that association.
        QTest::newRow("GetValidaClie client not associated")
            << "GetValidaClie" << QStringList{k[0], k[1], k[2], k[3], clientCode(kSeededClients)};
        // If the text were pasted into the SQL, the quote would close the literal and the
        // condition would hold for other rows. As a bound value it is simply a client code that
        // matches nothing.
        QTest::newRow("GetValidaClie SQL metacharacters")
            << "GetValidaClie" << QStringList{k[0], k[1], k[2], k[3], "x' OR '1'='1"};
        // Branch 0006 exists but belongs to another central, so the pair has to be matched as a
        // whole and not by branch alone.
        QTest::newRow("GetTipoCardServAux branch of another central")
            << "GetTipoCardServAux" << QStringList{"0001", "0006"};
        QTest::newRow("GetTipoCardServAux central and branch swapped")
            << "GetTipoCardServAux" << QStringList{"0002", "0001"};
        QTest::newRow("GetTipoCardServAux empty central") << "GetTipoCardServAux" << QStringList{"", "0002"};
    }
    void unmatchedCodesGiveAnEmptyPacket() {
        QFETCH(QString, method);
        QFETCH(QStringList, args);
        auto c = client();
        QList<CallArg> callArgs;
        for (const QString& a : args)
            callArgs << CallArg(a);
        const Reply r = c->Call(method, callArgs);
        // A code that matches nothing is not an error: the reply succeeds and still carries a
        // packet. It has no rows but does have its columns, which a client dataset needs to open.
        QCOMPARE(outcomeOf(r), QStringLiteral("ok"));
        QVERIFY(r.Packet.has_value());
        QCOMPARE(r.Packet->RowCount(), 0);
        QVERIFY(r.Packet->FieldCount() > 0);
    }

    // ---- writes --------------------------------------------------------------------------

    void deltaRules_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        // The seed must leave clients 41 and 42 without the associations built below, otherwise
        // the inserts would be refused as already there.
        const QString c41 = clientCode(41), c42 = clientCode(42);
        const QString ins41 = QStringLiteral("0001/0002/ALMOCO/S01/") + c41;
        const QString ins42 = QStringLiteral("0001/0002/CAFE/S01/") + c42;
        QTest::newRow("insert") << QStringList{"I:" + ins41} << "" << QStringList{ins41} << QStringList{};
        QTest::newRow("delete") << QStringList{"D:" + m_existing} << "" << QStringList{}
                                << QStringList{m_existing};
        QTest::newRow("two changes in one delta") << QStringList{"I:" + ins41, "D:" + m_existing} << ""
                                                  << QStringList{ins41} << QStringList{m_existing};
        QTest::newRow("modified row refused")
            << QStringList{"O:" + m_existing, "M:" + ins41} << "Linha 1 do pacote: alterar" << QStringList{}
            << QStringList{};
        QTest::newRow("second row fails, nothing applied")
            << QStringList{"I:" + ins41, "I:0001/0002/ALMOCO/S01/9999999999"}
            << "Linha 2 do pacote: o cliente 9999999999 não está cadastrado" << QStringList{}
            << QStringList{};
        QTest::newRow("branch of another central")
            << QStringList{"I:" + ins42, "I:0001/0006/ALMOCO/S01/" + c41}
            << "Linha 2 do pacote: a filial 0006 não está agregada à central 0001" << QStringList{}
            << QStringList{};
        QTest::newRow("menu type/service the branch does not offer")
            << QStringList{"I:0001/0002/ALMOCO/S99/" + c41}
            << "não oferece o tipo de cardápio ALMOCO com o serviço S99" << QStringList{} << QStringList{};
        QTest::newRow("already associated")
            << QStringList{"I:" + m_existing} << "já está cadastrado" << QStringList{} << QStringList{};
        // The first insert is not committed when the second one is checked, so the duplicate has
        // to be noticed within the same delta. Neither of them may remain.
        QTest::newRow("same insert twice in one delta")
            << QStringList{"I:" + ins41, "I:" + ins41} << "Linha 2 do pacote" << QStringList{}
            << QStringList{};
        QTest::newRow("delete of a missing association")
            << QStringList{"I:" + ins41, "D:0001/0002/CAFE/S01/" + c41} << "Linha 2 do pacote: cliente " + c41
            << QStringList{} << QStringList{};
        // The two slashes in a row give an empty fourth part, which is the service, so the refusal
        // must name CDSERVFILI.
        QTest::newRow("empty key") << QStringList{"I:0001/0002/ALMOCO//" + c41} << "CDSERVFILI não informado"
                                   << QStringList{} << QStringList{};
        QTest::newRow("SQL metacharacters in a key")
            << QStringList{"I:0001/0002/ALMOCO/S01/';DROP TABLE CLIESERV"} << "não está cadastrado"
            << QStringList{} << QStringList{};
        // "00001" has five characters, and the refusal states that count together with the
        // column's name. The value has to be refused before an engine could cut it or fail on it.
        QTest::newRow("over-wide key") << QStringList{"I:00001/0002/ALMOCO/S01/" + c41}
                                       << "CDFILCENTZUL tem 5 caracteres" << QStringList{} << QStringList{};
        QTest::newRow("control character in a key")
            << QStringList{"I:0001/0002/ALM\tCO/S01/" + c41} << "CDTIPOCARD tem caracteres não permitidos"
            << QStringList{} << QStringList{};
        // A delta without rows is accepted and changes nothing.
        QTest::newRow("empty delta") << QStringList{} << "" << QStringList{} << QStringList{};
    }
    void deltaRules() {
        QFETCH(QStringList, changes);
        QFETCH(QString, refusal);
        QFETCH(QStringList, added);
        QFETCH(QStringList, removed);
        const QStringList before = associations();
        auto c = client();
        const Reply r = c->Call(QStringLiteral("setClieServ"), {deltaOf(changes)});
        if (refusal.isEmpty()) {
            QCOMPARE(outcomeOf(r), QStringLiteral("ok"));
        } else {
            // Only a part of the message is compared, but the code must be Refused. A database
            // error that happened to mention the same words would not pass.
            QVERIFY2(r.Failed() && r.ErrorCode == net::Refused && r.ErrorMessage.contains(refusal),
                     qPrintable(outcomeOf(r)));
        }
        // The expected table is worked out from the snapshot: added keys go in, removed ones come
        // out, and the result is sorted like associations(). For a refused delta both lists are
        // empty, so the table must be exactly as before.
        QStringList expected = before;
        expected << added;
        for (const QString& k : removed)
            expected.removeAll(k);
        expected.sort();
        QCOMPARE(associations(), expected);
        restore(before);
    }

    void deltaOfAnotherShapeIsRefused_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("menu types/services with a row-change column") << "TipoCardServ";
        QTest::newRow("associations without a row-change column") << "NoRowChange";
    }
    void deltaOfAnotherShapeIsRefused() {
        QFETCH(QString, shape);
        // Each row gets one thing right and one wrong: either the row-change column is there but
        // the record is another one, or the record fits and the row-change column is missing. So
        // both checks are needed to refuse the two.
        std::vector<PacketField> fields = domain::PacketFieldsOf(
            shape == QLatin1String("TipoCardServ") ? domain::TipoCardServFields() : domain::ClieServFields());
        if (shape == QLatin1String("TipoCardServ"))
            fields.push_back({QString::fromLatin1(DataPacket::RowChangeColumn), FieldType::Integer, 0});
        DataPacket p(fields);
        p.AppendRow({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("ALMOCO"),
                     QStringLiteral("S01"), clientCode(41)});
        const QStringList before = associations();
        // The temporary connection lives until the end of this statement. That is long enough,
        // because the reply is held by value.
        const Reply r = client()->Call(QStringLiteral("setClieServ"), {p});
        QVERIFY2(r.Failed() && r.ErrorMessage.startsWith(QStringLiteral("Alterações não gravadas")),
                 qPrintable(outcomeOf(r)));
        QCOMPARE(associations(), before);
    }

    void clientDataSetDeltaRoundTrip() {
        const QStringList before = associations();
        auto c = client();
        ClientDataSet cds;
        cds.setObjectName(QStringLiteral("cdsClieServ"));
        cds.AddFields(domain::ClieServFields());
        // Follows the path a desktop form takes: load the packet, append and post a record, send
        // the delta, then fold the change log in. Menu type LANCHE with service S02 is one that
        // branch 0002 offers, so the server accepts the new key.
        cds.SetData(CheckResultServ(c->Call(QStringLiteral("GetCliente"), {"0001", "0002", "LANCHE", "S02"}),
                                    true, 0));
        const int rows = cds.RecordCount();
        cds.Append();
        const QStringList values{"0001", "0002", "LANCHE", "S02", clientCode(43)};
        for (int i = 0; i < 5; ++i)
            cds.Fields(i)->SetAsString(values[i]);
        cds.Post();
        CheckResultServ(c->Call(QStringLiteral("setClieServ"), {cds.Delta()}), true, 0);
        // Done only after CheckResultServ() has passed the reply. The posted row then counts as
        // stored, where an earlier merge would lose the pending change if the server refused it.
        cds.MergeChangeLog();
        QVERIFY(associations().contains(keyText(values)));

        // Loads the rows again from the server, so the count and the search below look at what was
        // stored and not at the dataset's own copy.
        cds.SetData(CheckResultServ(c->Call(QStringLiteral("GetCliente"), {"0001", "0002", "LANCHE", "S02"}),
                                    true, 0));
        QCOMPARE(cds.RecordCount(), rows + 1);
        // Locate() also makes the found record the current one, and Delete() acts on that. Sending
        // this second delta removes the inserted row, which is why the test needs no restore().
        QVERIFY(cds.Locate(QStringLiteral("CDCLIENTE"), clientCode(43)));
        cds.Delete();
        CheckResultServ(c->Call(QStringLiteral("setClieServ"), {cds.Delta()}), true, 0);
        QCOMPARE(associations(), before);
    }

    void racingInsertsExactlyOneSucceeds() {
        const QStringList before = associations();
        const QString key = QStringLiteral("0001/0002/CAFE/S01/") + clientCode(44);
        constexpr int racers = 6;
        // Counts the threads that have connected. Each one waits until all six are there, so the
        // calls start close together and the time for connecting does not spread them out.
        std::atomic<int> ready{0};
        // Sized before the threads start, with one element per thread. No element is shared, so no
        // lock is needed, and the vector must not grow while they run.
        std::vector<QString> outcomes(racers);
        std::vector<std::thread> threads;
        const DataPacket delta = deltaOf({QStringLiteral("I:") + key});
        const quint16 port = m_server->Port();
        for (int i = 0; i < racers; ++i) {
            threads.emplace_back([&, i] {
                // Each desktop has its own connection, made in its own thread.
                auto c = client(port);
                try {
                    c->SetConnected(true);
                    ++ready;
                    while (ready.load() < racers)
                        std::this_thread::yield();
                    outcomes[std::size_t(i)] = outcomeOf(c->Call(QStringLiteral("setClieServ"), {delta}));
                } catch (const Exception& e) {
                    // A thread that could not connect still counts itself, otherwise the others
                    // would spin for ever waiting for the sixth. Coming here after the barrier
                    // raises the count once more, which does no harm as the others have already
                    // passed it.
                    ++ready;
                    outcomes[std::size_t(i)] = QStringLiteral("raised: ") + e.Message();
                }
            });
        }
        // Joined before the outcomes are read, and before the local variables the threads hold by
        // reference go away.
        for (auto& t : threads)
            t.join();
        const int wins = int(std::count(outcomes.begin(), outcomes.end(), QStringLiteral("ok")));
        QCOMPARE(wins, 1);
        // The losers must get the ordinary refusal that names the client, not a bare database
        // error, a deadlock or a dropped connection.
        for (const QString& o : outcomes)
            QVERIFY2(o == QLatin1String("ok") ||
                         (o.startsWith(QStringLiteral("error -32000")) && o.contains(clientCode(44))),
                     qPrintable(o));
        QCOMPARE(associations().count(key), 1);
        restore(before);
    }

    void cadastroAuto_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("refusal");   // empty: accepted
        QTest::addColumn<QString>("listAfter"); // what the caller reads back
        QTest::addColumn<QStringList>("addedKeys");
        const QString c45 = clientCode(45);
        const QString existingClient = m_existing.section(QLatin1Char('/'), 4);
        // Starts from all offerings of the branch and takes away those the client already has. The
        // key "0001/0002/CAFE/S01/..." has "CAFE" and "S01" as parts 2 and 3, which gives the
        // entry "CAFE-S01" to remove.
        QStringList existingFree = m_offerings; // offerings of 0002 the existing client has not yet
        for (const QString& k : m_initial)
            if (k.startsWith(QStringLiteral("0001/0002/")) && k.endsWith(QLatin1Char('/') + existingClient))
                existingFree.removeAll(k.section(QLatin1Char('/'), 2, 2) + QLatin1Char('-') +
                                       k.section(QLatin1Char('/'), 3, 3));
        // The list the server hands back when asked for everything: the branch's three offerings
        // in their own order, with an underscore before, between and after them.
        const QString all3 = QStringLiteral("_ALMOCO-S01_CAFE-S01_LANCHE-S02_");
        QTest::newRow("all") << true << "" << c45 << "0002"
                             << "" << all3 << m_offerings;
        QTest::newRow("list of one") << false << "_CAFE-S01_" << c45 << "0002"
                                     << ""
                                     << "_CAFE-S01_" << QStringList{"CAFE-S01"};
        QTest::newRow("list keeps its order")
            << false << "_LANCHE-S02_ALMOCO-S01_" << c45 << "0002"
            << ""
            << "_LANCHE-S02_ALMOCO-S01_" << QStringList{"LANCHE-S02", "ALMOCO-S01"};
        // The list handed back names only what was newly added. If the client already had every
        // offering it would be empty, without even the underscores, so that case is worked out
        // separately.
        QTest::newRow("all skips existing associations")
            << true << "" << existingClient << "0002"
            << ""
            << (existingFree.isEmpty()
                    ? QString()
                    : QLatin1Char('_') + existingFree.join(QLatin1Char('_')) + QLatin1Char('_'))
            << existingFree;
        // With "all" off, an empty list selects nothing. It is refused instead of being accepted
        // as a call that does nothing.
        QTest::newRow("empty list") << false << "" << c45 << "0002"
                                    << "nenhum tipo de cardápio"
                                    << "" << QStringList{};
        QTest::newRow("list of one underscore") << false << "_" << c45 << "0002"
                                                << "malformada"
                                                << "_" << QStringList{};
        QTest::newRow("list without leading underscore") << false << "CAFE-S01_" << c45 << "0002"
                                                         << "malformada"
                                                         << "CAFE-S01_" << QStringList{};
        // The double underscore encloses an empty key. The whole list is refused, so the valid
        // keys around it are not added either.
        QTest::newRow("list with an empty key") << false << "_CAFE-S01__ALMOCO-S01_" << c45 << "0002"
                                                << "malformada"
                                                << "_CAFE-S01__ALMOCO-S01_" << QStringList{};
        QTest::newRow("unknown key") << false << "_CAFE-S01_NADA-S01_" << c45 << "0002"
                                     << "não oferece o tipo de cardápio / serviço \"NADA-S01\""
                                     << "_CAFE-S01_NADA-S01_" << QStringList{};
        QTest::newRow("unknown client") << true << ""
                                        << "9999999999"
                                        << "0002"
                                        << "cliente 9999999999 não está cadastrado"
                                        << "" << QStringList{};
        QTest::newRow("branch of another central") << true << "" << c45 << "0006"
                                                   << "não está agregada"
                                                   << "" << QStringList{};
        // Positions count from 1: the underscore is 1, "CAFE" 2 to 5, the hyphen 6, "S" 7, "0" 8,
        // and the control character 9.
        QTest::newRow("list holding a control character")
            << false << QStringLiteral("_CAFE-S0\x01_") << c45 << "0002"
            << "caractere não permitido na posição 9" << QStringLiteral("_CAFE-S0\x01_") << QStringList{};
        // The 2000 letters and the two underscores make 2002 characters, one more than is allowed,
        // and the message states the count it found.
        QTest::newRow("list over 2001 characters")
            << false << QLatin1Char('_') + QString(2000, u'A') + QLatin1Char('_') << c45 << "0002"
            << "2002 caracteres" << QLatin1Char('_') + QString(2000, u'A') + QLatin1Char('_')
            << QStringList{};
    }
    void cadastroAuto() {
        QFETCH(bool, all);
        QFETCH(QString, list);
        QFETCH(QString, client);
        QFETCH(QString, branch);
        QFETCH(QString, refusal);
        QFETCH(QString, listAfter);
        QFETCH(QStringList, addedKeys);
        const QStringList before = associations();
        // ByRef() lets the call write the server's list back into this variable, so it holds
        // either the keys that were added or, in the refused rows, the text as it was sent.
        QString selection = list;
        // this-> is needed because the fetched column named client hides the method of the same
        // name.
        const Reply r = this->client()->Call(QStringLiteral("CadastroAuto"),
                                             {QStringLiteral("0001"), branch, all, ByRef(selection), client});
        if (refusal.isEmpty())
            QCOMPARE(outcomeOf(r), QStringLiteral("ok"));
        else
            QVERIFY2(r.Failed() && r.ErrorMessage.contains(refusal), qPrintable(outcomeOf(r)));
        QCOMPARE(selection, listAfter);
        QStringList expected = before;
        // Turns an entry such as "CAFE-S01" into a full key by splitting it at the hyphen:
        // "0001/0002/CAFE/S01/" followed by the client.
        for (const QString& k : addedKeys)
            expected << QStringLiteral("0001/%1/%2/%3/%4")
                            .arg(branch, k.section(QLatin1Char('-'), 0, 0), k.section(QLatin1Char('-'), 1),
                                 client);
        expected.sort();
        QCOMPARE(associations(), expected);
        restore(before);
    }

    // ---- hostile input -------------------------------------------------------------------

    void hostileRequests_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thenClose"); // the client goes away without waiting
        QTest::addColumn<QString>("outcome");
        const QString m = QString::fromLatin1(kModule) + QLatin1Char('.');
        // Wraps a well-formed request in a proper frame, so the rows that use it are refused for
        // their content and not for their encoding.
        auto req = [&](const QString& method, const QVariantList& params) {
            return frameOf(requestBody(method, params));
        };
        QTest::newRow("garbage bytes")
            << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << false << "code -32700";
        // The prefix announces about two gigabytes and only 64 bytes follow. The refusal has to
        // come from the announced length alone; waiting for the rest would hold the connection,
        // and reserving the space would cost the server its memory.
        QTest::newRow("huge length prefix")
            << QByteArray::fromHex("7fffffff") + QByteArray(64, 'x') << false << "code -32700";
        // Announces more than the ten bytes it sends, and then the client goes away. No outcome is
        // read: what counts is that the server still answers others afterwards.
        QTest::newRow("truncated frame")
            << QByteArray::fromHex("00000100") + QByteArray(10, '\xa3') << true << "";
        QTest::newRow("frame of no CBOR") << frameOf(QByteArray::fromHex("ffffff")) << false << "code -32700";
        // The byte 01 is a complete CBOR value, the number 1, so decoding succeeds. It is not a
        // request, which gives -32600 and not the -32700 of unreadable bytes.
        QTest::newRow("frame holding a number")
            << frameOf(QByteArray::fromHex("01")) << false << "code -32600";
        QTest::newRow("nesting over the limit") << frameOf(nestedParams(40)) << false << "code -32700";
        // The request's map and params are two of the 16 containers a message may nest.
        QTest::newRow("16 nested containers") << frameOf(nestedParams(15)) << false << "code -32602";
        // Sixteen arrays and the map make 17 containers, so the message is refused while it is
        // being decoded. With 15 arrays it is decoded, and fails later because an array stands
        // where a code belongs, hence the different code.
        QTest::newRow("17 nested containers") << frameOf(nestedParams(16)) << false << "code -32700";
        QTest::newRow("array in params") << frameOf(nestedParams(2)) << false << "code -32602";
        QTest::newRow("integer for a code") << req(m + "GetTipoCardServ", {1}) << false << "code -32602";
        QTest::newRow("boolean for a code")
            << req(m + "GetCliente", {"0001", true, "ALMOCO", "S01"}) << false << "code -32602";
        QTest::newRow("text for the delta") << req(m + "setClieServ", {"delta"}) << false << "code -32602";
        // The third parameter must be a boolean. The text "S" must not be taken for a yes.
        QTest::newRow("text for all")
            << req(m + "CadastroAuto", {"0001", "0002", "S", "", "0000000041"}) << false << "code -32602";
        QTest::newRow("missing argument")
            << req(m + "GetCliente", {"0001", "0002", "ALMOCO"}) << false << "code -32602";
        QTest::newRow("extra argument")
            << req(m + "GetTipoCardServ", {"0001", "0002"}) << false << "code -32602";
        QTest::newRow("no arguments") << req(m + "setClieServ", {}) << false << "code -32602";
        QTest::newRow("unknown module")
            << req("ZUL09999.rdmOutro.GetTipoCardServ", {"0001"}) << false << "code -32601";
        QTest::newRow("unknown method") << req(m + "DropTables", {"0001"}) << false << "code -32601";
        QTest::newRow("method without module") << req("GetTipoCardServ", {"0001"}) << false << "code -32601";
        // Also feeds the check of the log in cleanupTestCase(), which looks for this name with its
        // line break replaced.
        QTest::newRow("line break in the method name") << req("x.y\nFORJADO", {}) << false << "code -32601";
        // A code of five characters is refused as a bad parameter in a direct argument. The same
        // mistake inside a delta is a refusal of that row, as deltaRules() shows.
        QTest::newRow("over-wide central") << req(m + "GetTipoCardServ", {"00001"}) << false << "code -32602";
        QTest::newRow("over-wide client")
            << req(m + "GetValidaClie", {"0001", "0002", "ALMOCO", "S01", QString(22, u'0')}) << false
            << "code -32602";
        QTest::newRow("control character")
            << req(m + "GetTipoCardServ", {QStringLiteral("00\n1")}) << false << "code -32602";
        // The euro sign has no place in Latin-1, so it is refused instead of being replaced by
        // another character that might match a different code.
        QTest::newRow("character outside Latin-1")
            << req(m + "GetTipoCardServ", {QStringLiteral("00\u20ac1")}) << false << "code -32602";
        // The parameters have the right types and the list has its underscores, so the call gets
        // as far as the module. There the text is simply a key the branch does not offer, which
        // gives the module's own code -32000.
        QTest::newRow("SQL metacharacters in the list")
            << req(m + "CadastroAuto", {"0001", "0002", false, "_x';DELETE FROM CLIESERV;--_", "0000000041"})
            << false << "code -32000";
        // Four characters are no wider than a central's code, so the value passes the width check
        // and reaches the query. The quote has no effect there, and the read succeeds.
        QTest::newRow("SQL metacharacters in a code")
            << req(m + "GetTipoCardServ", {"' OR"}) << false << "ok";
    }
    void hostileRequests() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thenClose);
        QFETCH(QString, outcome);
        const QStringList before = associations();
        {
            // The block closes the socket before the server is asked again, so the checks after it
            // also cover a client that left in the middle of a frame.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_server->Port());
            QVERIFY(s.waitForConnected(10000));
            s.write(bytes);
            // waitForBytesWritten() returns false when there is nothing left to write, so an empty
            // buffer counts as success as well.
            QVERIFY(s.waitForBytesWritten(10000) || s.bytesToWrite() == 0);
            if (!thenClose) QCOMPARE(rawOutcome(s), outcome);
        }
        // Each hostile message is followed by an ordinary read on a new connection and a
        // comparison of the table. Answering with the right code is not enough if the server stops
        // serving or has written something.
        checkStillServing();
        QCOMPARE(associations(), before);
    }

    void unreadableStreamIsAnsweredThenClosed() {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_server->Port());
        QVERIFY(s.waitForConnected(10000));
        // Only the length prefix is sent. After it the server cannot tell where the next message
        // would begin, so it answers once and closes instead of reading on.
        s.write(QByteArray::fromHex("7fffffff"));
        QCOMPARE(rawOutcome(s), QStringLiteral("code -32700"));
        // The second read on the same socket finds no further frame, which shows that the error
        // reply was the last thing sent.
        QCOMPARE(rawOutcome(s), QStringLiteral("closed"));
    }

    // A client that writes its requests and closes its side still gets every reply, then the end.
    void halfCloseGetsTheRepliesOfWhatWasSent_data() {
        QTest::addColumn<QStringList>("requests"); // "write" or "read" or "partial"
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<bool>("written");
        // The last outcome is "closed" in each row, so the end of the connection is checked as
        // well as the replies. The write row also shows that a change whose client has stopped
        // sending is still committed.
        QTest::newRow("one write") << QStringList{"write"} << QStringList{"ok", "closed"} << true;
        QTest::newRow("write then read")
            << QStringList{"write", "read"} << QStringList{"ok", "ok", "closed"} << true;
        // The complete request is answered although an unfinished frame follows it. The remainder
        // can never be completed, so the connection is closed without a reply to it.
        QTest::newRow("read then a partial frame")
            << QStringList{"read", "partial"} << QStringList{"ok", "closed"} << false;
    }
    void halfCloseGetsTheRepliesOfWhatWasSent() {
        QFETCH(QStringList, requests);
        QFETCH(QStringList, outcomes);
        QFETCH(bool, written);
        // The key must not be in the seed, because its presence afterwards is what tells whether
        // the write was carried out.
        const QString key = QStringLiteral("0001/0002/CAFE/S01/") + clientCode(48);
        const QString m = QString::fromLatin1(kModule) + QLatin1Char('.');
        QByteArray bytes;
        for (const QString& r : requests) {
            if (r == QLatin1String("write"))
                bytes += frameOf(requestBody(m + QStringLiteral("setClieServ"),
                                             {QVariant::fromValue(deltaOf({QStringLiteral("I:") + key}))}));
            else if (r == QLatin1String("read"))
                bytes +=
                    frameOf(requestBody(m + QStringLiteral("GetTipoCardServ"), {QStringLiteral("0001")}));
            else
                bytes += QByteArray::fromHex("00000100a3");
        }
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_server->Port());
        QVERIFY(s.waitForConnected(10000));
        s.write(bytes);
        // shutdown() below acts on the system's socket and knows nothing of Qt's own buffer. Bytes
        // still waiting there would be cut off, so the loop runs until the buffer is empty.
        while (s.bytesToWrite() > 0)
            QVERIFY(s.waitForBytesWritten(10000));
        // Closes the sending side only, so replies can still be read. Disconnecting through
        // QTcpSocket would end both directions.
        QCOMPARE(::shutdown(int(s.socketDescriptor()), SHUT_WR), 0);
        QStringList got;
        // Reads as many outcomes as are expected, on one socket and in order, so a missing,
        // additional or misplaced reply changes the list.
        for (qsizetype i = 0; i < outcomes.size(); ++i)
            got << rawOutcome(s);
        QCOMPARE(got, outcomes);
        QCOMPARE(associations().contains(key), written);
        restore(m_before);
    }

    // Database errors reach the client in Portuguese, with no path or file of the server; the
    // server's log keeps the engine's text.
    void databaseErrorsReachTheClientWithoutTheEnginesText_data() {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("logged");
        // In this row the database opens but the query fails; in the other one it cannot even be
        // opened. The two go wrong at different steps and must look alike to the client.
        QTest::newRow("table dropped after start") << "drop"
                                                   << "no such table";
        QTest::newRow("folder removed after start") << "folder"
                                                    << "unable to open database file";
    }
    void databaseErrorsReachTheClientWithoutTheEnginesText() {
        QFETCH(QString, breakage);
        QFETCH(QString, logged);
        if (!sqlite()) QSKIP("the database is broken through its SQLite file");
        QTemporaryDir dir;
        db::ConnectionSettings own;
        own.database = dir.filePath(QStringLiteral("own-db-file.db"));
        {
            // The handle lives in a block of its own because Qt wants no handle left on a
            // connection when that connection is removed.
            QSqlDatabase d = db::OpenDatabase(own, QStringLiteral("tst-own"));
            schema::CreateSchema(d);
            schema::SeedDemo(d, 10);
        }
        db::CloseDatabase(QStringLiteral("tst-own"));
        // Started while the database is still whole, since the server would refuse to start on a
        // broken one. The damage is done afterwards, before the first call makes the server open a
        // database connection for this client.
        ServerProcess server(own);
        if (breakage == QLatin1String("drop")) {
            {
                QSqlDatabase d = db::OpenDatabase(own, QStringLiteral("tst-own"));
                QSqlQuery q(d);
                QVERIFY(q.exec(QStringLiteral("DROP TABLE CLIESERV")));
            }
            db::CloseDatabase(QStringLiteral("tst-own"));
        } else {
            QVERIFY(QDir(dir.path()).removeRecursively());
        }
        auto c = client(server.Port());
        const Reply r = c->Call(QStringLiteral("GetCliente"), {"0001", "0002", "ALMOCO", "S01"});
        QVERIFY2(r.Failed() && r.ErrorCode == net::InternalError, qPrintable(outcomeOf(r)));
        QVERIFY2(r.ErrorMessage.contains(QStringLiteral("banco de dados do servidor de aplicação")),
                 qPrintable(r.ErrorMessage));
        // None of the three may reach the client: the folder, the file's name or the engine's own
        // message. The last check of the test then finds that same message in the server's log.
        for (const QString& secret : {dir.path(), QStringLiteral("own-db-file"), logged})
            QVERIFY2(!r.ErrorMessage.contains(secret), qPrintable(r.ErrorMessage));
        QCOMPARE(server.Terminate(), 0);
        QVERIFY2(server.Stderr().contains(logged.toUtf8()), server.Stderr().constData());
    }

    // Before the token, a connection can make the server hold a few KiB only; after it, the
    // whole frame limit applies.
    void frameLimitBeforeTheToken_data() {
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("small request before the token")
            << false << 1000 << QStringList{"code -32001", "closed"};
        // The 1000-byte request is read and refused for want of a token. This one is refused as
        // unreadable, by its announced size and before anything looks at the token. Both
        // connections are closed after the reply.
        QTest::newRow("9 KiB announced before the token")
            << false << 9000 << QStringList{"code -32700", "closed"};
        QTest::newRow("100 KiB after the token") << true << 100000 << QStringList{"ok"};
    }
    void frameLimitBeforeTheToken() {
        QFETCH(bool, authenticated);
        QFETCH(int, padding);
        QFETCH(QStringList, outcomes);
        if (!sqlite()) QSKIP("engine-independent");
        QTemporaryDir dir;
        // The token makes the server treat a new connection as unknown until it has sent the
        // authentication call.
        ServerProcess guarded(m_database->Settings(), {QStringLiteral("--token-file"), tokenFile(dir)});
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, guarded.Port());
        QVERIFY(s.waitForConnected(10000));
        if (authenticated) {
            // Sent as an ordinary frame and answered with "ok" before the large one goes out, so
            // that frame is measured against the higher limit.
            s.write(frameOf(
                requestBody(QString::fromLatin1(net::AuthMethod), {QStringLiteral("s3cret-token-77")})));
            QCOMPARE(rawOutcome(s), QStringLiteral("ok"));
        }
        QByteArray body;
        {
            // Written by hand because the encoder makes no member for padding. The map announces
            // four pairs, so exactly four have to follow: id, method, params and padding.
            QCborStreamWriter w(&body);
            w.startMap(4);
            w.append(QLatin1String("id"));
            w.append(1);
            w.append(QLatin1String("method"));
            w.append(QLatin1String("ZUL02400.rdmClienteServ.GetTipoCardServ"));
            w.append(QLatin1String("params"));
            w.startArray(1);
            w.append(QLatin1String("0001"));
            w.endArray();
            w.append(QLatin1String("padding")); // unknown members are ignored
            w.append(QString(padding, u'p'));
            w.endMap();
        }
        s.write(frameOf(body));
        QStringList got;
        for (qsizetype i = 0; i < outcomes.size(); ++i)
            got << rawOutcome(s);
        QCOMPARE(got, outcomes);
    }

    // Over the connection cap a client is told why, and the server goes on serving the others.
    void connectionCapIsRefusedClearly() {
        if (!sqlite()) QSKIP("engine-independent");
        ServerProcess capped(m_database->Settings(),
                             {QStringLiteral("--max-connections"), QStringLiteral("2")});
        // Nothing connects here yet. The order of the first calls below decides which two clients
        // take the places and which one is refused.
        auto first = client(capped.Port()), second = client(capped.Port()), third = client(capped.Port());
        QCOMPARE(outcomeOf(first->Call(QStringLiteral("GetTipoCardServ"), {"0001"})).left(2),
                 QStringLiteral("ok"));
        QCOMPARE(outcomeOf(second->Call(QStringLiteral("GetTipoCardServ"), {"0001"})).left(2),
                 QStringLiteral("ok"));
        const Reply refused = third->Call(QStringLiteral("GetTipoCardServ"), {"0001"});
        QCOMPARE(
            outcomeOf(refused),
            QStringLiteral("error -32003: O servidor de aplicação está no limite de 2 conexões; tente de "
                           "novo mais tarde."));
        // The refusal ends the third client's connection. Its next Call() connects anew, which is
        // what the retry loop below depends on.
        QVERIFY(!third->Connected());
        QCOMPARE(outcomeOf(first->Call(QStringLiteral("GetTipoCardServ"), {"0001"})).left(2),
                 QStringLiteral("ok"));
        // A place freed is taken by the next client (once the server has seen the close).
        second->Disconnect();
        // The server notices the disconnect in its own time, so the third client tries up to 200
        // times, 20 ms apart, which is about four seconds. A refusal comes back as a reply and not
        // as an exception, so the loop needs no try.
        QString again;
        for (int attempt = 0; attempt < 200 && again != QLatin1String("ok"); ++attempt) {
            again = outcomeOf(third->Call(QStringLiteral("GetTipoCardServ"), {"0001"})).left(2);
            if (again != QLatin1String("ok")) QThread::msleep(20);
        }
        QCOMPARE(again, QStringLiteral("ok"));
        // A connection holds a database connection from its first call to its end, and no longer.
        const QString file = m_database->Settings().database;
        // The first and the third client are connected now and hold one descriptor each on the
        // database file. QTRY_COMPARE repeats the count for a while, since the server may still be
        // closing the one that belonged to the second client.
        QTRY_COMPARE(capped.DescriptorsOn(file), 2);
        first.reset();
        third.reset();
        QTRY_COMPARE(capped.DescriptorsOn(file), 0);
        // A connection that asks only the server itself opens none.
        TNetConnection status;
        status.SetServerName(QStringLiteral("rpc"));
        status.SetHost(QStringLiteral("127.0.0.1"));
        status.SetPort(capped.Port());
        const DataPacket p = CheckResultServ(status.Call(QStringLiteral("status"), {}), true, 0);
        // CONEXOES counts the asking connection itself, so 1 means that the places of the two
        // closed clients are free again.
        QCOMPARE(p.Value(0, p.FieldIndex(QStringLiteral("CONEXOES"))).toInt(), 1);
        QCOMPARE(capped.DescriptorsOn(file), 0);
        QCOMPARE(capped.Terminate(), 0);
        QVERIFY(capped.Stderr().contains("recusada: limite de 2 conexões"));
    }

    // Under a descriptor limit too low for the cap, the cap comes down to what the limit holds: the
    // connections beyond it are refused clearly, not left to fail on a missing descriptor.
    void descriptorLimitLowersTheCap() {
        if (!sqlite()) QSKIP("engine-independent");
        // The last argument limits the server process to 100 descriptors, far too few for the 500
        // connections it is told to allow.
        ServerProcess limited(m_database->Settings(),
                              {QStringLiteral("--max-connections"), QStringLiteral("500")}, 100);
        std::vector<std::unique_ptr<TNetConnection>> served;
        // The connections are kept in the vector so that all six stay open at once; one that went
        // out of scope would free its place. Six is what the server works out from 100
        // descriptors, so the loop and the two texts below have to change together if it comes to
        // need more or fewer per connection.
        for (int i = 0; i < 6; ++i) {
            served.push_back(client(limited.Port()));
            QCOMPARE(outcomeOf(served.back()->Call(QStringLiteral("GetTipoCardServ"), {"0001"})).left(2),
                     QStringLiteral("ok"));
        }
        auto refused = client(limited.Port());
        QCOMPARE(
            outcomeOf(refused->Call(QStringLiteral("GetTipoCardServ"), {"0001"})),
            QStringLiteral("error -32003: O servidor de aplicação está no limite de 6 conexões; tente de "
                           "novo mais tarde."));
        QCOMPARE(limited.Terminate(), 0);
        QVERIFY2(limited.Stderr().contains("o limite de 100 descritores abertos comporta 6 conexões"),
                 limited.Stderr().constData());
    }

    // A read honours the call deadline as a write does: 100,000 rows under 100 ms are refused.
    void readPastTheDeadlineIsRefused() {
        if (!sqlite()) QSKIP("engine-independent");
        QTemporaryDir dir;
        db::ConnectionSettings big;
        big.database = dir.filePath(QStringLiteral("big.db"));
        {
            QSqlDatabase d = db::OpenDatabase(big, QStringLiteral("tst-big"));
            schema::CreateSchema(d);
            schema::SeedDemo(d, 10);
            QSqlQuery q(d);
            // One transaction around all 200,000 inserts. With a commit for each row, SQLite would
            // sync the file each time and the preparation would take far longer than the test.
            QVERIFY(q.exec(QStringLiteral("BEGIN")));
            QSqlQuery client(d), association(d);
            client.prepare(QStringLiteral(
                "INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NMRAZSOCCLIE) VALUES (?, 'J', ?)"));
            association.prepare(
                QStringLiteral("INSERT INTO CLIESERV (CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, "
                               "CDCLIENTE) VALUES ('0001', '0002', 'LANCHE', 'S02', ?)"));
            for (int n = 0; n < 100000; ++n) {
                // The code is "B" and nine digits, so row 42 is "B000000042". That keeps the ten
                // characters of a client code and cannot meet the all-digit codes used elsewhere.
                const QString code = QStringLiteral("B%1").arg(n, 9, 10, QLatin1Char('0'));
                client.bindValue(0, code);
                client.bindValue(1, QStringLiteral("Cliente de carga %1").arg(n));
                QVERIFY(client.exec());
                association.bindValue(0, code);
                QVERIFY(association.exec());
            }
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        db::CloseDatabase(QStringLiteral("tst-big"));
        // The server opens the large database only after the rows are committed and the test's own
        // connection is closed. Its limit of 100 ms is meant to be too short for the 100,000 rows
        // and ample for a small read.
        ServerProcess strict(big, {QStringLiteral("--deadline-ms"), QStringLiteral("100")});
        auto c = client(strict.Port());
        const Reply r = c->Call(QStringLiteral("GetCliente"), {"0001", "0002", "LANCHE", "S02"});
        // The refusal has to be the server's own reply, with its code and the limit it applied,
        // and not the client losing patience. The connection is still usable afterwards, as the
        // next call on it shows.
        QVERIFY2(
            r.Failed() && r.ErrorCode == net::DeadlineExceeded &&
                r.ErrorMessage.contains(QStringLiteral("GetCliente não terminou dentro do prazo de 100 ms")),
            qPrintable(outcomeOf(r)));
        // A small read on the same server is answered.
        CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
    }

    void stalledFrameIsClosedAfterTheDeadline() {
        if (!sqlite()) QSKIP("engine-independent");
        ServerProcess strict(m_database->Settings(),
                             {QStringLiteral("--deadline-ms"), QStringLiteral("200")});
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, strict.Port());
        QVERIFY(s.waitForConnected(10000));
        // The frame announces more than the ten bytes that follow, and the socket stays open and
        // silent. With nothing to answer, the server closes without a reply, and only its log
        // names the reason.
        s.write(QByteArray::fromHex("00000100") + QByteArray(10, '\xa3'));
        QCOMPARE(rawOutcome(s), QStringLiteral("closed"));
        QCOMPARE(strict.Terminate(), 0);
        QVERIFY(strict.Stderr().contains("mensagem incompleta"));
    }

    // ---- process life ------------------------------------------------------------------

    void killedMidDeltaLeavesAllOrNothing() {
        const QStringList before = associations();
        // A server of its own on the shared database, so that killing it leaves the one the other
        // tests use running.
        ServerProcess victim(m_database->Settings());
        QStringList changes;
        // A thousand clients times the three offerings give 3000 inserts in one delta. The size
        // keeps the transaction open long enough for the loops below to catch it before it
        // commits.
        for (int n = 100; n < 100 + 1000; ++n)
            for (const QString& o : m_offerings)
                changes << QStringLiteral("I:0001/0002/%1/%2/%3")
                               .arg(o.section(QLatin1Char('-'), 0, 0), o.section(QLatin1Char('-'), 1),
                                    clientCode(n));
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, victim.Port());
        QVERIFY(s.waitForConnected(10000));
        s.write(frameOf(requestBody(QString::fromLatin1(kModule) + QStringLiteral(".setClieServ"),
                                    {QVariant::fromValue(deltaOf(changes))})));
        while (s.bytesToWrite() > 0)
            QVERIFY(s.waitForBytesWritten(10000));
        // The kill waits until the server is inside the transaction (unless the reply comes
        // first): on SQLite it then holds the write lock; on Firebird its transaction has
        // inserted rows that no one else sees yet.
        bool insideTransaction = false;
        const QDeadlineTimer deadline(20000);
        if (sqlite()) {
            db::ConnectionSettings noWait = m_database->Settings();
            // Without a busy timeout the probe fails at once when the write lock is taken. With
            // one it would wait until the server had finished, and the moment to kill it would be
            // gone.
            noWait.busyTimeoutMs = 0;
            {
                QSqlDatabase probe = db::OpenDatabase(noWait, QStringLiteral("tst-probe"));
                QSqlQuery q(probe);
                while (!insideTransaction && !deadline.hasExpired()) {
                    // Only one connection can hold SQLite's write lock, so a failing BEGIN
                    // IMMEDIATE means that the server has it. When the statement succeeds, the
                    // lock is given back at once, or the probe itself would keep the server from
                    // starting its transaction.
                    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                        insideTransaction = true;
                        break;
                    }
                    q.exec(QStringLiteral("ROLLBACK"));
                    // Serves as the pause between two probes as well: it waits at most 1 ms and
                    // leaves the loop early when a reply has arrived.
                    if (s.waitForReadyRead(1)) break; // already answered
                }
            }
            db::CloseDatabase(QStringLiteral("tst-probe"));
        } else {
            while (!insideTransaction && !deadline.hasExpired()) {
                // A query of its own each time: the monitoring tables are a snapshot per transaction.
                QSqlQuery q(db());
                // Adds up the records inserted by the open transactions of the victim's process.
                // Firebird records the process id of each attachment's client, which for these
                // connections is the server. A sum above zero shows that rows are written but not
                // yet committed.
                QVERIFY(q.prepare(QStringLiteral(
                    "SELECT COALESCE(SUM(R.MON$RECORD_INSERTS), 0) FROM MON$TRANSACTIONS T "
                    "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID "
                    "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$STAT_ID WHERE A.MON$REMOTE_PID = ?")));
                q.bindValue(0, victim.Pid());
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                insideTransaction = q.next() && q.value(0).toLongLong() > 0;
                if (!insideTransaction && s.waitForReadyRead(1)) break; // already answered
            }
        }
        // If the reply came first, the kill would hit an idle server and the comparison would
        // prove nothing, so the test fails instead of passing by luck.
        QVERIFY2(insideTransaction, "the server answered before the kill could reach its transaction");
        // Kill() also waits for the process to end, so the server can write nothing more while the
        // rows are counted. An engine discards a transaction whose process has died, which is why
        // none of the 3000 rows may be visible.
        victim.Kill();
        const int added = int(associations().size() - before.size());
        QCOMPARE(added, 0);
        restore(before);
    }

    void serverDownThenBackOnTheSamePort() {
        auto victim = std::make_unique<ServerProcess>(m_database->Settings());
        const quint16 port = victim->Port();
        auto c = client(port);
        int connects = 0;
        // Called ahead of each connection attempt, whether or not it succeeds, so the count also
        // includes the attempt that finds no server.
        c->BeforeConnect = [&](TNetConnection&) { ++connects; };
        CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
        victim->Kill();
        try {
            // The client still believes it is connected when this call begins. It has to notice
            // the dead connection, try once to connect again, and report in its own words that the
            // application server cannot be reached.
            c->Call(QStringLiteral("GetTipoCardServ"), {"0001"});
            QFAIL("the call succeeded with the server down");
        } catch (const EServerError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("servidor de aplicação")), qPrintable(e.Message()));
        }
        QVERIFY(!c->Connected());
        // The new process is started before the old object is destroyed. That works because the
        // old server was already killed and waited for, so the port is free. Passing --port keeps
        // the constructor from adding port 0.
        victim = std::make_unique<ServerProcess>(m_database->Settings(),
                                                 QStringList{"--port", QString::number(port)});
        // Uses the same client object as before the failure: it must connect again by itself, with
        // no help from the caller.
        const DataPacket p = CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
        QVERIFY(p.RowCount() > 0);
        // The first call, the failed one with the server down, the one after it came back.
        QCOMPARE(connects, 3);
    }

    void accessToken_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("outcome");
        // Without a token the client connects and makes its call, and the refusal comes back as a
        // reply. With a wrong one the authentication itself fails and the client raises an
        // exception, hence the two kinds of outcome.
        QTest::newRow("missing token") << ""
                                       << "error -32001";
        QTest::newRow("wrong token") << "s3cret-wrong"
                                     << "raised";
        QTest::newRow("token of another length") << "x"
                                                 << "raised";
        QTest::newRow("right token") << "s3cret-token-77"
                                     << "ok";
    }
    void accessToken() {
        QFETCH(QString, offered);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        ServerProcess guarded(m_database->Settings(), {QStringLiteral("--token-file"), tokenFile(dir)});
        auto c = client(guarded.Port());
        c->SetAccessToken(offered);
        QString got;
        try {
            const Reply r = c->Call(QStringLiteral("GetTipoCardServ"), {"0001"});
            got = r.Ok ? QStringLiteral("ok") : QStringLiteral("error %1").arg(r.ErrorCode);
            // The user has to see the same words, "Acesso negado", whichever way the refusal
            // travels; the handler below checks the exception for them too.
            if (r.Failed())
                QVERIFY2(r.ErrorMessage.contains(QStringLiteral("Acesso negado")),
                         qPrintable(r.ErrorMessage));
        } catch (const EServerError& e) {
            got = QStringLiteral("raised");
            QVERIFY2(e.Message().contains(QStringLiteral("Acesso negado")), qPrintable(e.Message()));
        }
        QCOMPARE(got, outcome);
        // Stopped before the log is read, so the check for the token covers everything the server
        // wrote. The text it searches for begins both the right token and one of the wrong ones.
        const int exitCode = guarded.Terminate();
        QVERIFY2(exitCode == 0, guarded.Stderr().constData());
        QVERIFY(!guarded.Stderr().contains("s3cret"));
    }

    void slowCallDoesNotHoldUpOthers() {
        if (!sqlite()) QSKIP("the write lock is held through SQLite here");
        // The test holds the database's write lock, so a write call waits in its worker...
        QSqlQuery lock(db());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without a change being made. Readers
        // are not kept out by it.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QTcpSocket writer;
        writer.connectToHost(QHostAddress::LocalHost, m_server->Port());
        QVERIFY(writer.waitForConnected(10000));
        writer.write(frameOf(requestBody(
            QString::fromLatin1(kModule) + QStringLiteral(".setClieServ"),
            {QVariant::fromValue(deltaOf({QStringLiteral("I:0001/0002/CAFE/S01/") + clientCode(46)}))})));
        while (writer.bytesToWrite() > 0)
            QVERIFY(writer.waitForBytesWritten(10000));
        // ...while reads on other connections are answered.
        for (int i = 0; i < 3; ++i)
            checkStillServing();
        // Takes in whatever has arrived without waiting. No bytes means that the write is still
        // blocked, so the reads above were truly answered while it was held up.
        writer.waitForReadyRead(0);
        QCOMPARE(writer.bytesAvailable(), qint64(0));
        // Releasing the lock lets the waiting write go on. It must then succeed, because it was
        // only delayed and not refused.
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(rawOutcome(writer), QStringLiteral("ok"));
        restore(m_initial);
    }

    // The server's deadline is shorter than the client's: a write the client gave up on is never
    // committed afterwards, and a write past the server's own deadline is rolled back.
    void noCommitPastTheDeadline_data() {
        QTest::addColumn<QStringList>("serverArgs");
        QTest::addColumn<int>("clientDeadlineMs");
        QTest::addColumn<QString>("method");
        // The server is told that clients wait 300 ms, and the client does give up after 300 ms,
        // so the server has to drop the write by itself. In the other two rows the client waits 30
        // seconds and the server's own 200 ms decide.
        QTest::newRow("client gives up first, setClieServ")
            << QStringList{"--client-deadline-ms", "300"} << 300 << "setClieServ";
        QTest::newRow("server deadline, setClieServ")
            << QStringList{"--deadline-ms", "200"} << 30000 << "setClieServ";
        QTest::newRow("server deadline, CadastroAuto")
            << QStringList{"--deadline-ms", "200"} << 30000 << "CadastroAuto";
    }
    void noCommitPastTheDeadline() {
        QFETCH(QStringList, serverArgs);
        QFETCH(int, clientDeadlineMs);
        QFETCH(QString, method);
        if (!sqlite()) QSKIP("the write lock is held through SQLite here");
        ServerProcess strict(m_database->Settings(), serverArgs);
        QSqlQuery lock(db());
        // Held from before the call until its outcome is known, so the write cannot finish within
        // either deadline.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        auto c = client(strict.Port());
        c->SetCallDeadlineMs(clientDeadlineMs);
        QString outcome;
        try {
            QString list = QStringLiteral("_CAFE-S01_");
            const Reply r =
                method == QLatin1String("setClieServ")
                    ? c->Call(method, {deltaOf({QStringLiteral("I:0001/0002/CAFE/S01/") + clientCode(47)})})
                    : c->Call(method, {QStringLiteral("0001"), QStringLiteral("0002"), false, ByRef(list),
                                       clientCode(47)});
            outcome = outcomeOf(r);
        } catch (const EServerError& e) {
            outcome = QStringLiteral("raised: ") + e.Message();
        }
        // Released only now, which is the dangerous moment: a write still waiting in the server
        // could get the lock and commit after its client was told it had failed.
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The client hears either its own deadline or the server's; never a success.
        QVERIFY2(outcome.contains(QStringLiteral("não respondeu a ") + method) ||
                     (outcome.startsWith(QStringLiteral("error -32002")) &&
                      outcome.contains(QStringLiteral("nada foi gravado"))),
                 qPrintable(outcome));
        // The table is compared only after the server has finished the call. Looking earlier could
        // miss a commit that was still to come.
        QVERIFY2(waitIdle(strict.Port()), "the server is still running the call");
        QCOMPARE(associations(), m_before);
        // The connection it dropped is made again by the next call.
        c->SetCallDeadlineMs(30000);
        CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
    }

    void tlsConnection_data() {
        QTest::addColumn<bool>("clientTls");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("TLS client") << true << "ok";
        QTest::newRow("plain client") << false << "raised";
    }
    void tlsConnection() {
        QFETCH(bool, clientTls);
        QFETCH(QString, outcome);
        if (!sqlite()) QSKIP("engine-independent");
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem")),
                      key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // Makes a throwaway self-signed certificate for the name localhost, valid for two days.
        // Without the openssl program the test is skipped, not failed.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                       "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            QSKIP("openssl is not available to make a certificate");
        ServerProcess secured(m_database->Settings(),
                              {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        auto c = client(secured.Port());
        c->SetHost(QStringLiteral("localhost"));
        // A plain client talking to a TLS port may get nothing it can read. The short deadline
        // keeps that row from waiting for the default time.
        c->SetCallDeadlineMs(5000);
        // Being self-signed, the certificate is also the file the client is given to check the
        // server with. The plain row leaves TLS off and must end in an exception.
        if (clientTls) c->SetTlsSettings({true, cert, QStringLiteral("localhost")});
        QString got;
        try {
            got = outcomeOf(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}));
        } catch (const EServerError& e) {
            got = QStringLiteral("raised");
        }
        QCOMPARE(got, outcome);
    }

    void sigtermStopsCleanly() {
        ServerProcess p(m_database->Settings());
        auto c = client(p.Port());
        CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
        // The client is still connected when SIGTERM is sent, so an open connection must not keep
        // the server from stopping with exit code 0.
        const int exitCode = p.Terminate();
        const QByteArray log = p.Stderr();
        QVERIFY2(exitCode == 0, log.constData());
        QVERIFY2(log.contains("iniciado em 127.0.0.1:") && log.contains("parado"), log.constData());
    }

    // Each step runs the server with its arguments on one fresh SQLite path; "serve" starts it for real.
    void databaseTasksFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("steps");  // arguments of each run, " "-joined
        QTest::addColumn<QStringList>("expect"); // "EXITCODE text it says" of each run
        QTest::addColumn<bool>("fileAfter");
        // Follows one file through its life: the second init finds the schema complete and
        // succeeds, while the second seed is refused with code 2 because data is there. The last
        // step shows that a server can work with the result.
        QTest::newRow("init, init again, seed, seed again, serve")
            << QStringList{"--init-db", "--init-db", "--seed-demo 20", "--seed-demo 20", "serve"}
            << QStringList{"0 esquema criado", "0 já está completo", "0 dados de demonstração gravados",
                           "2 já tem dados", "0"}
            << true;
        QTest::newRow("init and seed together")
            << QStringList{"--init-db --seed-demo 20", "serve"}
            << QStringList{"0 dados de demonstração gravados", "0"} << true;
        // Seeding must not create a database as a side effect. The message has to point to
        // --init-db, and no file may be left behind.
        QTest::newRow("seed before init leaves no file")
            << QStringList{"--seed-demo"} << QStringList{"2 --init-db"} << false;
        QTest::newRow("seed of an empty database says to init first")
            << QStringList{"@empty", "--seed-demo 20"} << QStringList{"0", "2 crie-as antes com --init-db"}
            << true;
        // The bad count is found before anything is done, so the --init-db in the same command
        // must not have created the file either.
        QTest::newRow("seed count not a number")
            << QStringList{"--init-db --seed-demo abc"}
            << QStringList{"2 Valor inválido para --seed-demo: \"abc\""} << false;
        QTest::newRow("init in a missing folder")
            << QStringList{"@nofolder --init-db"} << QStringList{"2 A pasta do banco de dados não existe"}
            << false;
        // A table of the right name without its companions is not completed by init, and the
        // server refuses to serve it. Both have to give the same reason.
        QTest::newRow("partial schema is not completed")
            << QStringList{"@partial", "--init-db", "serve"}
            << QStringList{"0", "2 tem só parte do esquema", "2 tem só parte do esquema"} << true;
    }
    void databaseTasksFromTheCommandLine() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expect);
        QFETCH(bool, fileAfter);
        if (!sqlite()) QSKIP("engine-independent");
        QTemporaryDir dir;
        db::ConnectionSettings fresh;
        fresh.database = dir.filePath(QStringLiteral("fresh.db"));
        for (int i = 0; i < steps.size(); ++i) {
            QStringList args = steps[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QString got;
            // Steps that begin with "@empty" or "@partial" prepare the file and run no server.
            // They report "0 " with a space at the end, because the comparison below looks for the
            // code followed by a space.
            if (args.value(0) == QLatin1String("@empty")) {
                QFile f(fresh.database);
                QVERIFY(f.open(QIODevice::WriteOnly));
                got = QStringLiteral("0 ");
            } else if (args.value(0) == QLatin1String("@partial")) {
                {
                    QSqlDatabase d = db::OpenDatabase(fresh, QStringLiteral("tst-partial"));
                    QSqlQuery q(d);
                    QVERIFY(q.exec(QStringLiteral("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4))")));
                }
                db::CloseDatabase(QStringLiteral("tst-partial"));
                got = QStringLiteral("0 ");
            } else if (args.value(0) == QLatin1String("serve")) {
                // The ServerProcess constructor throws when the server ends without listening, and
                // the exception carries the server's own output. The "2 " is put in front here to
                // fit the common form; it is not read from the process.
                try {
                    ServerProcess seeded(fresh);
                    auto c = client(seeded.Port());
                    const DataPacket p =
                        CheckResultServ(c->Call(QStringLiteral("GetTipoCardServ"), {"0001"}), true, 0);
                    got = p.RowCount() > 0 ? QStringLiteral("0 ") : QStringLiteral("0 but no rows");
                } catch (const std::exception& e) {
                    got = QStringLiteral("2 ") + QString::fromUtf8(e.what());
                }
            } else {
                // Works on a copy, so that "@nofolder" points this one run at a folder that does
                // not exist and leaves the path used by the other steps alone.
                db::ConnectionSettings target = fresh;
                if (args.value(0) == QLatin1String("@nofolder")) {
                    args.removeFirst();
                    target.database = dir.filePath(QStringLiteral("missing/x.db"));
                }
                got = runServer(ServerProcess::DatabaseArgs(target) + args);
            }
            // Splits "0 esquema criado" at its first space into the code "0" and the text "esquema
            // criado". A plain "0" leaves the text empty, and then only the code is checked.
            const QString want = expect[i];
            const QString code = want.section(QLatin1Char(' '), 0, 0);
            const QString says = want.section(QLatin1Char(' '), 1);
            QVERIFY2(got.startsWith(code + QLatin1Char(' ')) && got.contains(says),
                     qPrintable(QStringLiteral("step %1 (%2): %3").arg(i + 1).arg(steps[i], got)));
            // A refusal says it plainly: no raw SQL and no line broken into "?".
            QVERIFY2(!got.contains(QStringLiteral("CREATE TABLE")) && !got.contains(QStringLiteral("?(")),
                     qPrintable(got));
        }
        // Looks at the one path the steps share, after the last of them, so the steps that were
        // refused are covered too.
        QCOMPARE(QFileInfo::exists(fresh.database), fileAfter);
    }

    // At start the server opens the database and checks its tables; it refuses to listen on one
    // it cannot use.
    void unusableDatabaseIsRefusedAtStart_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing folder") << "missing/x.db"
                                        << "A pasta do banco de dados não existe";
        QTest::newRow("missing file") << "absent.db"
                                      << "não existe. Crie-o com";
        // SQLite accepts a file of zero bytes as an empty database, so opening it succeeds and the
        // check for the tables has to catch it. The row with garbage fails earlier, when the file
        // is read.
        QTest::newRow("empty file") << "@empty"
                                    << "não tem as tabelas do módulo. Crie-as com --init-db";
        QTest::newRow("not a database") << "@garbage"
                                        << "Não foi possível abrir o banco de dados";
    }
    void unusableDatabaseIsRefusedAtStart() {
        QFETCH(QString, database);
        QFETCH(QString, says);
        if (!sqlite()) QSKIP("engine-independent");
        QTemporaryDir dir;
        QString path = dir.filePath(database);
        // The rows that begin with "@" need a file that exists, left empty or filled with 4096
        // letters. The other rows use a path at which nothing is created.
        if (database.startsWith(QLatin1Char('@'))) {
            path = dir.filePath(QStringLiteral("x.db"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (database == QLatin1String("@garbage")) f.write(QByteArray(4096, 'x'));
        }
        // Port 0 makes sure that a refusal cannot come from a port already in use. A server that
        // did start would run into the timeout of runServer() and fail the check.
        const QString got =
            runServer({QStringLiteral("--database"), path, QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY2(got.startsWith(QStringLiteral("2 ")) && got.contains(says) &&
                     !got.contains(QStringLiteral("listening")),
                 qPrintable(got));
        // SQLite creates a missing file when it opens one for writing. A mistyped path must not
        // leave an empty database behind, so its absence is checked after the refusal.
        if (database == QLatin1String("absent.db")) QVERIFY(!QFileInfo::exists(path));
    }

    void badSettingsAreRefusedClearly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--seed-demo";
        // One past 65535 would already be out of range; 70000 must be refused and not be cut down
        // to 16 bits, which would give port 4464.
        QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2 << "porta";
        QTest::newRow("no workers") << QStringList{"--workers", "0"} << 2 << "chamadas simultâneas";
        QTest::newRow("bad listen address")
            << QStringList{"--listen", "not-an-address"} << 2 << "Endereço de escuta inválido";
        QTest::newRow("certificate without key")
            << QStringList{"--tls-cert", "/nonexistent.pem"} << 2 << "tls-key";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "frobnicate";
        // The variable named here must not be set where the tests run. A server that went on
        // without it would serve with no token at all, so it has to refuse.
        QTest::newRow("missing token variable")
            << QStringList{"--token-env", "ZUL_TEST_UNSET_VARIABLE"} << 2 << "ZUL_TEST_UNSET_VARIABLE";
        QTest::newRow("unknown driver") << QStringList{"--db-driver", "mysql"} << 2 << "mysql";
        QTest::newRow("missing config file")
            << QStringList{"--config", "/nonexistent/zul.ini"} << 2 << "/nonexistent/zul.ini";
    }
    void badSettingsAreRefusedClearly() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        if (!sqlite()) QSKIP("engine-independent");
        QProcess p;
        // A working database is always passed, so a refusal comes from the argument being tested
        // and not from a missing database.
        p.start(ServerProcess::Binary(), QStringList{"--database", m_database->Settings().database} + args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(out.contains(says), qPrintable(out));
    }
};

int main(int argc, char** argv) {
    // Sockets, processes and timers in Qt need an application object, so it is made once and
    // outlives both runs.
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        // Each engine gets an object of its own inside a block, so the first run's server and
        // database are gone before the next run begins.
        tst_AppServer sqliteRun(ScratchDatabase::Engine::Sqlite);
        // Returns the number of failed tests, and the sum over both engines becomes the exit code:
        // 0 only when neither run had a failure.
        failures += QTest::qExec(&sqliteRun, argc, argv);
    }
    if (ScratchDatabase::FirebirdConfigured()) {
        tst_AppServer firebirdRun(ScratchDatabase::Engine::Firebird);
        failures += QTest::qExec(&firebirdRun, argc, argv);
    } else if (ScratchDatabase::FirebirdRequired()) {
        // Where Firebird is required, its absence counts as a failure. Otherwise a misconfigured
        // environment would pass with half of the tests never run.
        std::fprintf(stderr, "FAIL: ZUL_REQUIRE_FIREBIRD=1 but no Firebird server is configured\n");
        ++failures;
    } else {
        std::printf("*** NO FIREBIRD SERVER: the Firebird half of tst_appserver did NOT run "
                    "(run under scripts/with-firebird.sh) ***\n");
    }
    return failures;
}

#include "tst_appserver.moc"
