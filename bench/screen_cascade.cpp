// The clients-per-service screen over a large central: 50 branches, 40 menu types/services per
// branch and 5,000 clients under the first menu type/service of the first two branches. Two
// figures, each next to its peer measured in the same run:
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
#include <cstdio>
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

        std::vector<Call> calls;
        TNetConnection::SetCallObserver(
            [&](const TNetConnection&, const QString& method, const QVariantList& args) {
                calls.push_back({method, args});
            });

        // Warm-up: the module is loaded once, outside the figures.
        host.OpenModule(QStringLiteral("ZUL02400"));
        Settle();
        if (!Screen(host)) throw std::runtime_error("the screen did not open");
        auto close = [&] {
            if (QWidget* s = Screen(host)) s->parentWidget()->close();
            Settle();
        };

        // 1. start-up.
        calls.clear();
        const double startup = bench::MedianMs(repeats, close, [&] {
            host.OpenModule(QStringLiteral("ZUL02400"));
            QApplication::processEvents();
        });
        QWidget* screen = Screen(host);
        auto* clients = screen->findChild<ClientDataSet*>(QStringLiteral("cdsClieServ"));
        if (!clients || clients->RecordCount() != kClients)
            throw std::runtime_error("the first clients are not all shown");
        const std::vector<Call> startCalls(calls.end() - std::ptrdiff_t(calls.size() / std::size_t(repeats)),
                                           calls.end());

        const double startPeer = bench::MedianMs(repeats, nullptr, [&] {
            session::AtualizaLocalCache({QStringLiteral("FILIAL")});
            TNetConnection net;
            net.SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
            net.SetHost(session::WebURL());
            net.SetPort(quint16(session::WebPort()));
            net.SetConnected(true);
            TADOIBQuery filial;
            domain::SetupQryFilial(filial);
            filial.ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(kCentral);
            filial.Open();
            TADOIBQuery agre;
            domain::SetupQryFiliaisAgre(agre);
            agre.ParamByName(QStringLiteral("P_CDFILCENTZUL")).SetAsString(kCentral);
            agre.Open();
            Replay(net, startCalls);
        });

        // 2. a move to the next branch.
        auto* branches = screen->findChild<TADOIBQuery*>(QStringLiteral("qryFiliaisAgre"));
        calls.clear();
        const double move = bench::MedianMs(
            repeats, [&] { branches->First(); },
            [&] {
                branches->Next();
                QApplication::processEvents();
            });
        if (clients->RecordCount() != kClients)
            throw std::runtime_error("the next branch's clients are not all shown");
        // Each repeat's setup moved back to the first branch: keep the calls of the last move only.
        const std::size_t perMove = calls.size() / std::size_t(2 * repeats);
        const std::vector<Call> moveCalls(calls.end() - std::ptrdiff_t(perMove), calls.end());
        TNetConnection net;
        net.SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
        net.SetHost(session::WebURL());
        net.SetPort(quint16(session::WebPort()));
        net.SetConnected(true);
        const double movePeer = bench::MedianMs(repeats, nullptr, [&] { Replay(net, moveCalls); });
        TNetConnection::SetCallObserver({});

        std::printf("start-up: %.2f ms, the same %zu calls and 3 queries alone %.2f ms\n", startup,
                    startCalls.size(), startPeer);
        std::printf("next branch: %.2f ms, the same %zu calls alone %.2f ms\n", move, moveCalls.size(),
                    movePeer);
        for (const Call& c : moveCalls)
            std::printf("  %s(%s)\n", qPrintable(c.method), qPrintable(c.args.value(1).toString()));
        bench::Figure("screen_startup_ms", startup);
        bench::Figure("screen_startup_peer_ms", startPeer);
        bench::Result("screen_startup_ratio", startup / startPeer, bench::Goal::AtMost, 1.5);
        bench::Figure("screen_next_branch_ms", move);
        bench::Figure("screen_next_branch_peer_ms", movePeer);
        bench::Result("screen_next_branch_ratio", move / movePeer, bench::Goal::AtMost, 1.5);
        if (!dialogs.Shown().isEmpty())
            throw std::runtime_error(("the screen showed: " + dialogs.Shown().join(u'\n')).toStdString());
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_screen_cascade: %s\n", e.what());
        return 1;
    }
    return 0;
}
