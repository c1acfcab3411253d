// Figures of the application server, each next to its baseline measured in the same run:
//   1. the bare loopback round trip of a 64-byte message;
//   2. GetValidaClie that finds nothing (target: within 3x of 1), taken in turns with 1, with the
//      processor time each side spent on it; then, for comparison, the same round trip handed from
//      a reading thread to a worker (the hop a server with a separate worker pool makes), in turns
//      with a bare round trip of its own;
//   3. GetCliente of 5,000 rows decoded into a ClientDataSet, next to the same SELECT run in
//      process into a vector (target: within 1.7x);
//   4. 64 connections calling a mixed load (calls per second, p50/p99, least-served connection);
//   5. the empty call while another connection's call waits for a lock;
//   6. the threads, database connections and memory of a server with more clients than its cap.
// Usage: bench_server [seconds of load, default 10]
#include "BenchSupport.h"
#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/Message.h"
#include "platform/net/TNetConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zul;

namespace {

constexpr int kRows = 5000;
constexpr int kConnections = 64;

using bench::Median;

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
}

double threadCpuUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

bool readFull(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += std::size_t(r);
    }
    return true;
}

// A socket listening on a free loopback port, whose address addr gets.
int listenOnLoopback(sockaddr_in& addr) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    return listener;
}

void noDelay(int socket) {
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A client socket connected to addr, Nagle off.
int connectTo(const sockaddr_in& addr) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    noDelay(socket);
    return socket;
}

// A 64-byte write and the 64-byte answer, timed.
double timedRoundTripUs(int socket) {
    char buf[64] = {};
    QElapsedTimer t;
    t.start();
    [[maybe_unused]] auto w = ::write(socket, buf, 64);
    readFull(socket, buf, 64);
    return double(t.nsecsElapsed()) / 1000.0;
}

// The bare round trip: a 64-byte write and its 64-byte echo over loopback TCP, answered by a
// thread of this process on one connection.
class Echo {
public:
    Echo() {
        sockaddr_in addr{};
        m_listener = listenOnLoopback(addr);
        m_thread = std::thread([this] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            noDelay(c);
            char buf[64];
            while (readFull(c, buf, 64))
                [[maybe_unused]] auto w = ::write(c, buf, 64);
            m_echoCpuUs = threadCpuUs();
            ::close(c);
        });
        m_socket = connectTo(addr);
    }
    // Joins the answering thread and gives the processor time it took.
    double Close() {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
            m_thread.join();
            ::close(m_listener);
        }
        return m_echoCpuUs;
    }
    ~Echo() { Close(); }
    double RoundTripUs() { return timedRoundTripUs(m_socket); }

private:
    int m_listener = -1;
    int m_socket = -1;
    double m_echoCpuUs = 0;
    std::thread m_thread;
};

// A hand-off from a reading thread to a worker, and nothing else: the reading thread waits in
// poll for the message and reads it, gives it to a worker through a mutex and a condition
// variable, and the worker writes the 64-byte answer. No codec, no database: what that hop alone
// costs on this machine, next to the bare round trip (the server runs a call on the thread that
// read it, and makes none).
class HandOffEcho {
public:
    HandOffEcho() {
        sockaddr_in addr{};
        m_listener = listenOnLoopback(addr);
        m_worker = std::thread([this] {
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_wake.wait(lock, [this] { return m_given || m_stop; });
                if (m_stop) return;
                m_given = false;
                [[maybe_unused]] auto w = ::send(m_connection, m_message, 64, MSG_NOSIGNAL);
            }
        });
        m_reader = std::thread([this] {
            m_connection = ::accept(m_listener, nullptr, nullptr);
            noDelay(m_connection);
            for (;;) {
                pollfd p{m_connection, POLLIN, 0};
                if (::poll(&p, 1, -1) < 0) break;
                char buf[64];
                if (!readFull(m_connection, buf, 64)) break;
                {
                    std::lock_guard lock(m_mutex);
                    std::memcpy(m_message, buf, 64);
                    m_given = true;
                }
                m_wake.notify_one();
            }
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_one();
        });
        m_socket = connectTo(addr);
    }
    ~HandOffEcho() {
        ::close(m_socket);
        m_reader.join();
        m_worker.join();
        ::close(m_connection);
        ::close(m_listener);
    }
    double RoundTripUs() { return timedRoundTripUs(m_socket); }

private:
    int m_listener = -1;
    int m_socket = -1;
    int m_connection = -1;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_given = false;
    bool m_stop = false;
    char m_message[64] = {};
    std::thread m_reader;
    std::thread m_worker;
};

// Processor time of a process (user and system) from /proc, in microseconds.
double processCpuUs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> parts = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double tick = 1e6 / double(::sysconf(_SC_CLK_TCK));
    return (parts.value(11).toDouble() + parts.value(12).toDouble()) * tick;
}

} // namespace

int main(int argc, char** argv) {
    // The in-process SELECT runs on SQLite configured as the server runs it.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QCoreApplication app(argc, argv);
    const int loadSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    try {
        schema::ScratchDatabase database(schema::ScratchDatabase::Engine::Sqlite, QStringLiteral("bench"));
        QSqlDatabase db = db::OpenDatabase(database.Settings(), QStringLiteral("bench"));
        schema::SeedDemo(db, kRows + 100);
        // One menu type/service with 5,000 clients.
        {
            db.transaction();
            QSqlQuery clear(db);
            clear.exec(QStringLiteral("DELETE FROM CLIESERV WHERE CDFILCENTZUL = '0001' AND CDFILIAL = "
                                      "'0002' AND CDTIPOCARD = 'ALMOCO' AND CDSERVFILI = 'S01'"));
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO CLIESERV VALUES ('0001', '0002', 'ALMOCO', 'S01', ?)"));
            for (int n = 1; n <= kRows; ++n) {
                ins.bindValue(0, QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0')));
                ins.exec();
            }
            db.commit();
        }
        ServerProcess server(database.Settings(), {QStringLiteral("--workers"), QStringLiteral("8")});
        auto net = ServerProcess::ConnectTo(server.Port());

        // 1 and 2, in turns, so that both meet the machine in the same state: on an idle machine
        // a sleeping core wakes more slowly, which lengthens every round trip.
        std::vector<double> bareUs, empty, handOffBareUs, handOffUs;
        double echoCpuUs = 0, callCpuUs = 0, serverCpuUs = 0;
        constexpr int kRounds = 5000;
        {
            Echo echo;
            QElapsedTimer t;
            const double server0 = processCpuUs(server.Pid());
            for (int i = 0; i < kRounds; ++i) {
                const double e0 = threadCpuUs();
                bareUs.push_back(echo.RoundTripUs());
                const double c0 = threadCpuUs();
                echoCpuUs += c0 - e0;
                t.start();
                const DataPacket p = CheckResultServ(
                    net->Call(QStringLiteral("GetValidaClie"), {"0001", "0002", "ALMOCO", "S01", "X"}), true,
                    0);
                empty.push_back(double(t.nsecsElapsed()) / 1000.0);
                callCpuUs += threadCpuUs() - c0;
                if (!p.IsEmpty()) throw Exception(QStringLiteral("GetValidaClie found a row"));
            }
            serverCpuUs = (processCpuUs(server.Pid()) - server0) / kRounds;
            echoCpuUs = (echoCpuUs + echo.Close()) / kRounds;
            callCpuUs /= kRounds;
        }
        // The hop alone, in turns with the bare round trip of its own (apart from the call: the
        // model's two extra threads would change how the machine places the others).
        {
            Echo echo;
            HandOffEcho handOff;
            for (int i = 0; i < kRounds; ++i) {
                handOffBareUs.push_back(echo.RoundTripUs());
                handOffUs.push_back(handOff.RoundTripUs());
            }
        }
        // The same statement run in process, as the server runs it: prepared once, bound each time.
        double selectUs = 0;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral(
                "SELECT CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE FROM CLIESERV WHERE "
                "CDFILCENTZUL = ? AND CDFILIAL = ? AND CDTIPOCARD = ? AND CDSERVFILI = ? AND CDCLIENTE = ?"));
            std::vector<double> us;
            QElapsedTimer t;
            for (int i = 0; i < kRounds; ++i) {
                t.start();
                const QVariantList values{QStringLiteral("0001"), QStringLiteral("0002"),
                                          QStringLiteral("ALMOCO"), QStringLiteral("S01"),
                                          QStringLiteral("X")};
                for (int v = 0; v < values.size(); ++v)
                    q.bindValue(v, values[v]);
                q.exec();
                if (q.next()) throw Exception(QStringLiteral("the SELECT found a row"));
                q.finish();
                us.push_back(double(t.nsecsElapsed()) / 1000.0);
            }
            selectUs = Median(us);
        }
        const double bare = Median(bareUs);
        const double handOff = Median(handOffUs), handOffBare = Median(handOffBareUs);
        const double emptyCall = Median(empty);
        std::printf("bare loopback round trip (64 bytes)   %9.1f us\n", bare);
        std::printf("  for comparison, handed from a reading thread to a worker, nothing else %.1f us "
                    "(%.2fx bare)\n",
                    handOff, handOff / handOffBare);
        std::printf("GetValidaClie finding nothing          %9.1f us   %.2fx bare (target <= 3x)\n",
                    emptyCall, emptyCall / bare);
        std::printf("  processor time a round: echo %.1f us (both ends); call %.1f us in the client, %.1f us "
                    "in the server; the SELECT alone in process %.1f us\n",
                    echoCpuUs, callCpuUs, serverCpuUs, selectUs);
        bench::Result("server_empty_call_vs_bare", emptyCall / bare, bench::Goal::AtMost, 3);
        bench::Figure("server_bare_round_trip_us", bare);
        bench::Figure("server_hand_off_round_trip_us", handOff);
        bench::Figure("server_hand_off_vs_bare", handOff / handOffBare);
        bench::Figure("server_empty_call_us", emptyCall);
        bench::Figure("server_echo_cpu_us", echoCpuUs);
        bench::Figure("server_empty_call_client_cpu_us", callCpuUs);
        bench::Figure("server_empty_call_server_cpu_us", serverCpuUs);
        bench::Figure("server_empty_select_in_process_us", selectUs);

        // 3.
        std::vector<double> remote, local;
        QElapsedTimer t;
        const QString sql = QStringLiteral(
            "SELECT CS.CDFILCENTZUL, CS.CDFILIAL, CS.CDTIPOCARD, CS.CDSERVFILI, CS.CDCLIENTE, "
            "C.NRINSJURCLIE, C.NMRAZSOCCLIE, C.IDTPIJURCLIE "
            "FROM CLIESERV CS JOIN CLIENTE C ON C.CDCLIENTE = CS.CDCLIENTE "
            "WHERE CS.CDFILCENTZUL = ? AND CS.CDFILIAL = ? AND CS.CDTIPOCARD = ? AND CS.CDSERVFILI = ? "
            "ORDER BY CS.CDCLIENTE");
        struct Row {
            QString c[8];
        };
        for (int i = 0; i < 30; ++i) {
            ClientDataSet cds;
            cds.AddFields(domain::ClieServFields());
            t.start();
            cds.SetData(CheckResultServ(
                net->Call(QStringLiteral("GetCliente"), {"0001", "0002", "ALMOCO", "S01"}), true, 0));
            remote.push_back(double(t.nsecsElapsed()) / 1e6);
            if (cds.RecordCount() != kRows)
                throw Exception(QStringLiteral("GetCliente gave %1 rows").arg(cds.RecordCount()));

            t.start();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(sql);
            q.bindValue(0, QStringLiteral("0001"));
            q.bindValue(1, QStringLiteral("0002"));
            q.bindValue(2, QStringLiteral("ALMOCO"));
            q.bindValue(3, QStringLiteral("S01"));
            q.exec();
            std::vector<Row> rows;
            while (q.next()) {
                Row r;
                for (int c = 0; c < 8; ++c)
                    r.c[c] = q.value(c).toString();
                rows.push_back(std::move(r));
            }
            local.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double remoteMs = Median(remote), localMs = Median(local);
        std::printf("GetCliente 5,000 rows into a ClientDataSet %6.2f ms\n", remoteMs);
        std::printf("same SELECT in process into a vector   %9.2f ms   %.2fx (target <= 1.7x)\n", localMs,
                    remoteMs / localMs);
        bench::Result("server_5000_rows_vs_in_process", remoteMs / localMs, bench::Goal::AtMost, 1.7);

        // Where the codec's share of that call goes, on the same reply: encoding it from a packet
        // held in memory (the server encodes the rows as it reads them, inside its part of the
        // call), the frame check, decoding it, and loading the packet into the dataset.
        {
            Reply reply = net::OkReply(qint64(1));
            reply.Packet = CheckResultServ(
                net->Call(QStringLiteral("GetCliente"), {"0001", "0002", "ALMOCO", "S01"}), true, 0);
            QByteArray body;
            const double encodeMs = bench::MedianMs(30, nullptr, [&] { body = net::EncodeReply(reply); });
            const double checkMs =
                bench::MedianMs(30, nullptr, [&] { net::CheckCborItem(body, net::FrameLimits{}); });
            Reply back;
            const double decodeMs =
                bench::MedianMs(30, nullptr, [&] { back = net::DecodeReply(body, net::FrameLimits{}); });
            ClientDataSet cds;
            cds.AddFields(domain::ClieServFields());
            const double loadMs = bench::MedianMs(
                30, [&] { cds.Close(); }, [&] { cds.SetData(*reply.Packet); });
            std::printf("  of which: encode %.2f ms, frame check %.2f ms, decode %.2f ms, load %.2f ms "
                        "(%lld bytes)\n",
                        encodeMs, checkMs, decodeMs, loadMs, static_cast<long long>(body.size()));
            bench::Figure("server_5000_rows_encode_ms", encodeMs);
            bench::Figure("server_5000_rows_frame_check_ms", checkMs);
            bench::Figure("server_5000_rows_decode_ms", decodeMs);
            bench::Figure("server_5000_rows_load_ms", loadMs);
            bench::Figure("server_5000_rows_call_ms", remoteMs);
            bench::Figure("server_5000_rows_in_process_ms", localMs);
        }

        // 4.
        std::atomic<bool> stop{false};
        std::atomic<int> errors{0};
        std::vector<std::vector<double>> latencies(kConnections);
        std::vector<std::thread> threads;
        const quint16 port = server.Port();
        for (int i = 0; i < kConnections; ++i) {
            threads.emplace_back([&, i] {
                try {
                    auto c = ServerProcess::ConnectTo(port);
                    const QString client =
                        QStringLiteral("%1").arg(kRows + 1 + (i % 90), 10, 10, QLatin1Char('0'));
                    const QString card = i % 2 ? QStringLiteral("CAFE") : QStringLiteral("LANCHE");
                    const QString serv = i % 2 ? QStringLiteral("S01") : QStringLiteral("S02");
                    QElapsedTimer lt;
                    for (int n = 0; !stop.load(); ++n) {
                        lt.start();
                        Reply r;
                        switch (n % 4) {
                        case 0:
                            r = c->Call(QStringLiteral("GetTipoCardServ"), {"0001"});
                            break;
                        case 1:
                            r = c->Call(QStringLiteral("GetValidaClie"),
                                        {"0001", "0002", card, serv, client});
                            break;
                        case 2:
                            r = c->Call(QStringLiteral("GetCliente"), {"0001", "0003", card, serv});
                            break;
                        case 3:
                            r = c->Call(QStringLiteral("GetTipoCardServAux"), {"0001", "0002"});
                            break;
                        }
                        latencies[std::size_t(i)].push_back(double(lt.nsecsElapsed()) / 1000.0);
                        if (r.Failed()) ++errors;
                    }
                } catch (const Exception& e) {
                    ++errors;
                    std::fprintf(stderr, "connection %d: %s\n", i, e.what());
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(loadSeconds));
        stop = true;
        for (auto& th : threads)
            th.join();
        std::vector<double> all;
        std::size_t least = SIZE_MAX, most = 0;
        for (const auto& l : latencies) {
            all.insert(all.end(), l.begin(), l.end());
            least = std::min(least, l.size());
            most = std::max(most, l.size());
        }
        std::sort(all.begin(), all.end());
        std::printf("%d connections, mixed reads, %d s: %.0f calls/s, p50 %.0f us, p99 %.0f us, "
                    "least-served connection %zu calls (most %zu), errors %d\n",
                    kConnections, loadSeconds, double(all.size()) / loadSeconds, percentile(all, 0.5),
                    percentile(all, 0.99), least, most, errors.load());
        bench::Result("server_load_errors", errors.load(), bench::Goal::AtMost, 0);
        // A starved connection would be served far less than the others.
        bench::Result("server_load_least_vs_most_served",
                      double(least) / double(std::max<std::size_t>(most, 1)), bench::Goal::AtLeast, 0.25);
        bench::Figure("server_load_calls_per_s", double(all.size()) / loadSeconds);
        bench::Figure("server_load_p99_us", percentile(all, 0.99));

        // 5. A slow call holds up only its own connection: while this process holds the database's
        // write lock, a registration waits in the server and empty calls on another connection go on.
        {
            QSqlQuery lock(db);
            if (!lock.exec(QStringLiteral("BEGIN IMMEDIATE")))
                throw Exception(QStringLiteral("the write lock was not taken"));
            std::atomic<bool> written{false};
            std::thread slow([&] {
                try {
                    auto writer = ServerProcess::ConnectTo(port);
                    QString list;
                    writer->Call(QStringLiteral("CadastroAuto"),
                                 {"0001", "0002", true, CallArg::ByRef(list),
                                  QStringLiteral("%1").arg(kRows + 99, 10, 10, QLatin1Char('0'))});
                } catch (const Exception& e) {
                    std::fprintf(stderr, "slow call: %s\n", e.what());
                }
                written = true;
            });
            // Time for the call to reach the server and wait there.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<double> beside;
            for (int i = 0; i < 1000; ++i) {
                t.start();
                CheckResultServ(
                    net->Call(QStringLiteral("GetValidaClie"), {"0001", "0002", "ALMOCO", "S01", "X"}), true,
                    0);
                beside.push_back(double(t.nsecsElapsed()) / 1000.0);
            }
            const bool stillWaiting = !written.load();
            lock.exec(QStringLiteral("ROLLBACK"));
            slow.join();
            if (!stillWaiting)
                throw Exception(QStringLiteral("the slow call ended before the others were timed"));
            const double besideUs = Median(beside);
            std::printf(
                "GetValidaClie while another connection's call waits for a lock %9.1f us (%.2fx alone)\n",
                besideUs, besideUs / emptyCall);
            // A call held up by the slow one would wait for the lock: a third of a second at least,
            // over a thousand times the call alone.
            bench::Result("server_empty_call_beside_slow_call_vs_alone", besideUs / emptyCall,
                          bench::Goal::AtMost, 10);
        }
        net.reset();
        server.Terminate();

        // 6. The connection cap bounds the threads and the database connections: 64 desktops
        // against a cap of 16 (and 4 calls at once).
        {
            constexpr int kCap = 16;
            ServerProcess capped(database.Settings(),
                                 {QStringLiteral("--max-connections"), QString::number(kCap),
                                  QStringLiteral("--workers"), QStringLiteral("4")});
            const int threadsAtStart = int(bench::ProcStatus(capped.Pid(), "Threads:"));
            const qint64 rssAtStartKb = bench::ProcStatus(capped.Pid(), "VmRSS:");
            std::vector<std::unique_ptr<TNetConnection>> desktops;
            int served = 0, refused = 0;
            for (int i = 0; i < kConnections; ++i) {
                desktops.push_back(ServerProcess::ConnectTo(capped.Port()));
                const Reply r = desktops.back()->Call(QStringLiteral("GetValidaClie"),
                                                      {"0001", "0002", "ALMOCO", "S01", "X"});
                if (r.Ok)
                    ++served;
                else if (r.ErrorCode == net::Busy)
                    ++refused;
            }
            const int threads = int(bench::ProcStatus(capped.Pid(), "Threads:")) - threadsAtStart;
            const int databases = capped.DescriptorsOn(database.Settings().database);
            const double rssPerServedKb =
                double(bench::ProcStatus(capped.Pid(), "VmRSS:") - rssAtStartKb) / std::max(served, 1);
            std::printf("%d connections against a cap of %d: %d served, %d refused; %d threads beyond those "
                        "at start, %d database connections, %.0f KiB more memory a connection served\n",
                        kConnections, kCap, served, refused, threads, databases, rssPerServedKb);
            bench::Figure("server_memory_per_served_connection_kib", rssPerServedKb);
            bench::Result("server_cap_refused_connections", refused, bench::Goal::AtLeast,
                          kConnections - kCap);
            bench::Result("server_cap_threads", threads, bench::Goal::AtMost, kCap);
            bench::Result("server_cap_database_connections", databases, bench::Goal::AtMost, kCap);
            desktops.clear();
            capped.Terminate();
        }
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
