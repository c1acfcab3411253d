// The clients-per-service screen over a large central: 50 branches, 40 menu types/services per
// branch and 5,000 clients under the first menu type/service of the first two branches. Two
// figures, each next to its peer measured in the same run, the two timed in turns:
//   1. start-up: IniProc until the three lists are shown, against the same queries and server
//      calls (as the call observer lists them) made alone, each loaded into a dataset like the
//      screen's;
//   2. a move to the next branch, against the server calls that move makes, made alone.
// Target: each within 1.5x of its peer (the screen adds no calls and no per-row work of its own).
// Usage: bench_screen_cascade [repeats, default 15]
#include "BenchSupport.h"
#include "Host.h"
#include "HostSettings.h"
#include "MainWindow.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ScriptedDialogs.h"
#include "ServerProcess.h"
#include "domain/LookupQueries.h"
#include "domain/Records.h"
#include "platform/data/ClientDataSet.h"
#include "platform/db/DtmDBGeral.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/net/CheckResultServ.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace zul;

namespace {

constexpr int kBranches = 50;
constexpr int kOfferings = 40;
constexpr int kClients = 5000;
const QString kCentral = QStringLiteral("C001");

QString Branch(int n) {
    return QStringLiteral("B%1").arg(n, 3, 10, QLatin1Char('0'));
}
QString Card(int n) {
    return QStringLiteral("T%1").arg(n, 2, 10, QLatin1Char('0'));
}

void Exec(QSqlQuery& q) {
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

void Seed(QSqlDatabase db) {
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO FILIAL VALUES (?, ?, 'N', ?, ?)"));
    q.addBindValue(kCentral);
    q.addBindValue(QStringLiteral("Central de carga"));
    q.addBindValue(QStringLiteral("S"));
    q.addBindValue(QVariant(QMetaType::fromType<QString>()));
    Exec(q);
    for (int b = 1; b <= kBranches; ++b) {
        q.prepare(QStringLiteral("INSERT INTO FILIAL VALUES (?, ?, 'N', 'N', ?)"));
        q.addBindValue(Branch(b));
        q.addBindValue(QStringLiteral("Escola %1").arg(b));
        q.addBindValue(kCentral);
        Exec(q);
        q.prepare(QStringLiteral("INSERT INTO SERVFILI VALUES (?, 'S1', 'Servico unico')"));
        q.addBindValue(Branch(b));
        Exec(q);
    }
    for (int t = 1; t <= kOfferings; ++t) {
        q.prepare(QStringLiteral("INSERT INTO TIPOCARD VALUES (?, ?)"));
        q.addBindValue(Card(t));
        q.addBindValue(QStringLiteral("Cardapio %1").arg(t));
        Exec(q);
        for (int b = 1; b <= kBranches; ++b) {
            q.prepare(QStringLiteral("INSERT INTO TIPOCARDSERV VALUES (?, ?, 'S1', ?)"));
            q.addBindValue(Branch(b));
            q.addBindValue(Card(t));
            q.addBindValue(Card(t) + QStringLiteral("-S1"));
            Exec(q);
        }
    }
    for (int c = 1; c <= kClients; ++c) {
        const QString code = QStringLiteral("%1").arg(c, 10, 10, QLatin1Char('0'));
        q.prepare(QStringLiteral("INSERT INTO CLIENTE VALUES (?, 'F', ?, ?)"));
        q.addBindValue(code);
        q.addBindValue(QStringLiteral("%1").arg(c, 11, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("Cliente numero %1").arg(c));
        Exec(q);
        for (int b = 1; b <= 2; ++b) {
            q.prepare(QStringLiteral("INSERT INTO CLIESERV VALUES (?, ?, 'T01', 'S1', ?)"));
            q.addBindValue(kCentral);
            q.addBindValue(Branch(b));
            q.addBindValue(code);
            Exec(q);
        }
    }
    db.commit();
}

struct Call {
    QString method;
    QVariantList args;
    bool operator==(const Call&) const = default;
};

// What the screen's datasets are, for the peer's loads.
std::vector<FieldDef> FieldsFor(const QString& method) {
    return method == QLatin1String("GetTipoCardServ") ? domain::TipoCardServFields()
                                                      : domain::ClieServFields();
}

// The peer: the same calls on a connection of its own, each packet loaded into a dataset.
void Replay(TNetConnection& net, const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        QList<CallArg> args;
        for (const QVariant& a : c.args)
            args << CallArg(a);
        ClientDataSet cds;
        cds.AddFields(FieldsFor(c.method));
        cds.SetData(CheckResultServ(net.Call(c.method, args), true, 0));
    }
}

QWidget* Screen(host::Host& host) {
    for (QMdiSubWindow* w : host.Window().MdiArea()->subWindowList())
        if (w->widget() && w->widget()->objectName() == QLatin1String("frmClienteServ") && w->isVisible())
            return w->widget();
    return nullptr;
}

void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    try {
        schema::ScratchDatabase db(schema::ScratchDatabase::Engine::Sqlite, QStringLiteral("cascade"));
        {
            QSqlDatabase seed = db::OpenDatabase(db.Settings(), QStringLiteral("seed"));
            Seed(seed);
        }
        db::CloseDatabase(QStringLiteral("seed"));
        ServerProcess server(db.Settings());
        ui::ScriptedDialogs dialogs; // an error box would stop the run: it is counted instead

        host::Host host(host::HostSettings::FromArguments(
            {"--database", db.Settings().database, "--branch", kCentral, "--server-port",
             QString::number(server.Port()), "--module-dir", ZUL_BIN_DIR}));
        host.Start();
        host.PublishSession();
        host.Window().resize(1100, 720);
        host.Window().show();

        // The screen's calls, as the observer lists them; the peers' own calls are not listed.
        std::vector<Call> calls;
        bool listing = true;
        TNetConnection::SetCallObserver(
            [&](const TNetConnection&, const QString& method, const QVariantList& args) {
                if (listing) calls.push_back({method, args});
            });
        auto unlisted = [&listing](std::function<void()> body) {
            return [&listing, body = std::move(body)] {
                listing = false;
                body();
                listing = true;
            };
        };
        auto connection = [] {
            auto net = std::make_unique<TNetConnection>();
            net->SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
            net->SetHost(session::WebURL());
            net->SetPort(quint16(session::WebPort()));
            net->SetConnected(true);
            return net;
        };
        // Each repeat of the screen made the calls of the first one, `each` of them (the last
        // `each` of those listed, when only some were).
        auto sameCalls = [&](const std::vector<Call>& each, std::size_t times, const char* what) {
            if (each.empty() || calls.size() < each.size() * times)
                throw std::runtime_error(std::string(what) + ": the repeats made fewer calls");
            for (std::size_t i = 0; i < times; ++i)
                if (!std::equal(each.begin(), each.end(),
                                calls.end() - std::ptrdiff_t((i + 1) * each.size())))
                    throw std::runtime_error(std::string(what) + ": a repeat made other calls");
        };

        // Warm-up: the module is loaded once, outside the figures; its calls are every start-up's.
        host.OpenModule(QStringLiteral("ZUL02400"));
        Settle();
        if (!Screen(host)) throw std::runtime_error("the screen did not open");
        const std::vector<Call> startCalls = calls;
        auto close = [&] {
            if (QWidget* s = Screen(host)) s->parentWidget()->close();
            Settle();
        };

        // Each side is timed in turns with its peer, so that both meet the same machine.
        // 1. start-up.
        calls.clear();
        const bench::PairedMs startup = bench::PairedMedianMs(
            repeats, close,
            [&] {
                host.OpenModule(QStringLiteral("ZUL02400"));
                QApplication::processEvents();
            },
            nullptr, unlisted([&] {
                session::AtualizaLocalCache({QStringLiteral("FILIAL")});
                auto net = connection();
                TADOIBQuery filial;
                domain::SetupQryFilial(filial);
                filial.ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(kCentral);
                filial.Open();
                TADOIBQuery agre;
                domain::SetupQryFiliaisAgre(agre);
                agre.ParamByName(QStringLiteral("P_CDFILCENTZUL")).SetAsString(kCentral);
                agre.Open();
                Replay(*net, startCalls);
            }));
        sameCalls(startCalls, std::size_t(repeats), "start-up");
        QWidget* screen = Screen(host);
        auto* clients = screen->findChild<ClientDataSet*>(QStringLiteral("cdsClieServ"));
        if (!clients || clients->RecordCount() != kClients)
            throw std::runtime_error("the first clients are not all shown");

        // 2. a move to the next branch; one move first, to list its calls.
        auto* branches = screen->findChild<TADOIBQuery*>(QStringLiteral("qryFiliaisAgre"));
        branches->First();
        calls.clear();
        branches->Next();
        QApplication::processEvents();
        const std::vector<Call> moveCalls = calls;
        const auto net = connection();
        const bench::PairedMs move = bench::PairedMedianMs(
            repeats, [&] { branches->First(); },
            [&] {
                branches->Next();
                QApplication::processEvents();
            },
            nullptr, unlisted([&] { Replay(*net, moveCalls); }));
        if (clients->RecordCount() != kClients)
            throw std::runtime_error("the next branch's clients are not all shown");
        sameCalls(moveCalls, 1, "next branch");
        TNetConnection::SetCallObserver({});

        std::printf("start-up: %.2f ms, the same %zu calls and 3 queries alone %.2f ms\n", startup.ours,
                    startCalls.size(), startup.peer);
        std::printf("next branch: %.2f ms, the same %zu calls alone %.2f ms\n", move.ours, moveCalls.size(),
                    move.peer);
        for (const Call& c : moveCalls)
            std::printf("  %s(%s)\n", qPrintable(c.method), qPrintable(c.args.value(1).toString()));
        bench::Figure("screen_startup_ms", startup.ours);
        bench::Figure("screen_startup_peer_ms", startup.peer);
        bench::Result("screen_startup_ratio", startup.ours / startup.peer, bench::Goal::AtMost, 1.5);
        bench::Figure("screen_next_branch_ms", move.ours);
        bench::Figure("screen_next_branch_peer_ms", move.peer);
        bench::Result("screen_next_branch_ratio", move.ours / move.peer, bench::Goal::AtMost, 1.5);
        if (!dialogs.Shown().isEmpty())
            throw std::runtime_error(("the screen showed: " + dialogs.Shown().join(u'\n')).toStdString());
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_screen_cascade: %s\n", e.what());
        return 1;
    }
    return 0;
}
