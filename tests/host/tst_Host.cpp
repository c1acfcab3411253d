// The running host on a real SQLite database: the menu opens the real module, errors reach the
// error box, the status bar names branch, server and database without secrets, the branch
// chooser and the local cache feed the session.

#include "BranchChooserDialog.h"
#include "Host.h"
#include "MainWindow.h"
#include "ModuleLoader.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ScriptedDialogs.h"
#include "ServerProbe.h"
#include "ServerProcess.h"
#include "platform/core/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DtmDBGeral.h"
#include "platform/session/Session.h"
#include "platform/ui/Guard.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using zul::host::Host;
using zul::host::HostSettings;

namespace {

// Runs the host inside the test process: settings become a Host, Start opens its database, a
// branch is given or chosen, and PublishSession comes before modules open or the status is read.
// One seeded SQLite database and one server process serve the whole run, while dialogs are
// scripted anew and the session singleton is reset around each test. Server answers arrive through
// the event loop, so the tests that need them wait for a state. The grid layout test uses no Host
// and fills a database of its own.
QStringList g_log;
// Qt takes a plain function pointer as message handler, so the lines can't go to a member or a
// captured local and end up in g_log.
void Capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log << text;
}

} // namespace

class tst_Host : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuOpensTheModuleScreenAndExitUnloadsIt();
    void missingModuleIsShownInTheErrorBox();
    void statusBarAndLogKeepSecretsOut();
    void branchChooserSetsTheSession_data();
    void branchChooserSetsTheSession();
    void localCacheRefreshesTheNamedTables();
    void unusableDatabaseIsAClearError_data();
    void unusableDatabaseIsAClearError();
    void serverStatusTellsWhetherItAnswers_data();
    void serverStatusTellsWhetherItAnswers();
    void serverStatusIsCheckedAgainAfterAFailure_data();
    void serverStatusIsCheckedAgainAfterAFailure();
    void branchChooserShowsUsualListsWithoutScrolling_data();
    void branchChooserShowsUsualListsWithoutScrolling();
    void windowsMenuListsTheOpenWindows();

private:
    HostSettings Settings(QStringList extra = {}) const;
    QStringList Screens(const Host& host) const;

    // Shared by the tests, so one that changes a row has to put it back. Declared before m_server,
    // it is destroyed after it, and the server is gone before its database.
    std::unique_ptr<zul::schema::ScratchDatabase> m_db;
    std::unique_ptr<ServerProcess> m_server; // the module's screen calls it when it opens
    std::unique_ptr<zul::ui::ScriptedDialogs> m_dialogs;
};

// Runs once, before the first test. The data is seeded before the server is created on the same
// database.
void tst_Host::initTestCase() {
    m_db = std::make_unique<zul::schema::ScratchDatabase>(zul::schema::ScratchDatabase::Engine::Sqlite);
    QSqlDatabase db = zul::db::OpenDatabase(m_db->Settings(), QStringLiteral("seed"));
    zul::schema::SeedDemo(db, 20);
    // Lets go of the handle before the connection is closed by name: Qt wants no QSqlDatabase copy
    // left when a connection is removed.
    db = QSqlDatabase();
    zul::db::CloseDatabase(QStringLiteral("seed"));
    m_server = std::make_unique<ServerProcess>(m_db->Settings());
}

// Qt Test calls this before every data row too, so Shown() starts empty and no queued answer is
// left over from the row before.
void tst_Host::init() {
    m_dialogs = std::make_unique<zul::ui::ScriptedDialogs>();
}

// The session is a singleton and would carry its branch and main window into the next test. Qt
// Test runs this after a failed test as well, so the reset doesn't depend on the test reaching its
// end.
void tst_Host::cleanup() {
    m_dialogs.reset();
    zul::session::Session::Instance().Reset();
}

// Turns options into settings as a command line would. The extra ones come last, and
// missingModuleIsShownInTheErrorBox relies on that: its second --module-dir has to win over the
// one given here. The port is added only when extra has none.
HostSettings tst_Host::Settings(QStringList extra) const {
    QStringList args{"--database", m_db->Settings().database, "--module-dir", ZUL_BIN_DIR};
    if (!extra.contains(QStringLiteral("--server-port")))
        args << "--server-port"
             << "9100";
    return HostSettings::FromArguments(args + extra);
}

// Object names of the visible screens. Subwindows that are hidden or hold no widget are left out,
// so a closed screen that still sits in the area doesn't count.
QStringList tst_Host::Screens(const Host& host) const {
    QStringList names;
    for (QMdiSubWindow* w : host.Window().MdiArea()->subWindowList())
        if (w->widget() && w->isVisible()) names << w->widget()->objectName();
    return names;
}

void tst_Host::menuOpensTheModuleScreenAndExitUnloadsIt() {
    // Lives outside the host's scope and turns null by itself when the area is destroyed, which is
    // how the end of the test sees that the window is gone.
    QPointer<QMdiArea> mdi;
    {
        // Needs the real server's port, not the default one, because the screen calls the server
        // while it opens.
        Host host(Settings({"--branch", "0001", "--server-port", QString::number(m_server->Port())}));
        host.Start();
        // With --branch given this succeeds without asking; the empty Shown() further down
        // confirms that no chooser came up.
        QVERIFY(host.ChooseBranch());
        host.PublishSession();
        host.Window().show();
        mdi = host.Window().MdiArea();

        QAction* open = host.Window().ModuleAction(QStringLiteral("ZUL02400"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Clientes por Serviço"));
        open->trigger();
        // The second trigger must lead back to the open screen: the list below expects
        // frmClienteServ once, not twice.
        open->trigger();
        QCOMPARE(Screens(host), QStringList{"frmClienteServ"});
        QCOMPARE(host.Loader().Units(QStringLiteral("ZUL02400")),
                 (QStringList{"Cli_zul02402", "Cli_zul02401", "Cli_zul02400"}));
        QCOMPARE(host.Loader().Description(QStringLiteral("ZUL02400")),
                 QStringLiteral("Clientes por Serviço"));
        QCOMPARE(m_dialogs->Shown(), QStringList());
        // The module's language resource sits next to it when the build could make one.
        if (QFileInfo::exists(QStringLiteral(ZUL_BIN_DIR "/libPKG_ZUL02400.qm")))
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    }
    // Leaving the host finalised the module: its screen and its language resource are gone with it.
    QVERIFY(mdi.isNull());
    QVERIFY(!zul::session::Session::Instance().MainWindow());
    // Without a translator translate() returns the source text, so this holds whether or not the
    // language resource was there to load.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

void tst_Host::missingModuleIsShownInTheErrorBox() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    Host host(Settings({"--branch", "0001", "--module-dir", empty.path()}));
    host.Start();
    host.PublishSession();
    host.OpenModule(QStringLiteral("ZUL02400"));
    // The failure has to end in the error box, with the folder that was searched in its text. An
    // exception leaving OpenModule would fail the test before this line.
    QCOMPARE(m_dialogs->Shown(),
             QStringList{
                 QStringLiteral("error: Módulo PKG_ZUL02400 não encontrado em \"%1\".").arg(empty.path())});
    QVERIFY(!host.Loader().IsLoaded(QStringLiteral("ZUL02400")));
}

void tst_Host::statusBarAndLogKeepSecretsOut() {
    qputenv("ZUL_TEST_HOST_PASSWORD", "s3cr3t-do-banco");
    g_log.clear();
    // Installed before the host exists, so that messages from its start are captured too.
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    {
        Host host(Settings({"--branch", "0002", "--db-password-env", "ZUL_TEST_HOST_PASSWORD"}));
        host.Start();
        host.PublishSession();
        host.OpenModule(QStringLiteral("ZUL02400"));
        // No port is passed here, so the host probes 9100; the test needs nothing to be listening
        // there.
        QTRY_COMPARE(host.Probe().GetState(), zul::host::ServerProbe::State::NotAnswering);
        const QString status = host.Window().StatusText();
        QCOMPARE(status,
                 QStringLiteral(
                     "Filial: 0002 - Escola Municipal Aurora | Servidor: 127.0.0.1:9100, sem resposta | "
                     "Banco: SQLite, textos InterBase (%1)")
                     .arg(QFileInfo(m_db->Settings().database).fileName()));
        // The tooltip may name the variable that holds the password, but not its value.
        QCOMPARE(host.Window().findChild<QLabel*>(QStringLiteral("lblStatusBanco"))->toolTip(),
                 QStringLiteral("sqlite:%1 (senha da variável ZUL_TEST_HOST_PASSWORD) [InterBase]")
                     .arg(m_db->Settings().database));
    }
    // Put back only after the host's scope has closed, so what it logs while shutting down is
    // checked as well.
    qInstallMessageHandler(previous);
    // With an empty log the loop below would pass without checking anything.
    QVERIFY(!g_log.isEmpty());
    for (const QString& line : g_log)
        QVERIFY2(!line.contains(QStringLiteral("s3cr3t")), qPrintable(line));
    qunsetenv("ZUL_TEST_HOST_PASSWORD");
}

// An empty choice stands for a cancelled dialog; its status stays empty because the test returns
// before comparing it.
void tst_Host::branchChooserSetsTheSession_data() {
    QTest::addColumn<QString>("choice"); // empty: the user cancels
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("status");
    QTest::newRow("chosen") << "0005" << true << "Filial: 0005 - Central Sul";
    QTest::newRow("cancelled") << "" << false << "";
}

void tst_Host::branchChooserSetsTheSession() {
    QFETCH(QString, choice);
    QFETCH(bool, chosen);
    QFETCH(QString, status);

    Host host(Settings());
    host.Start();
    QStringList offered;
    // Queued before ChooseBranch, which blocks in the modal dialog until this answer closes it.
    // The lambda works on the test's locals by reference, so it must run while this function is
    // still active.
    m_dialogs->QueueModal([&](QDialog& dialog) {
        // If the grid isn't found, the loop is skipped and the size check after the dialog fails,
        // instead of a null pointer being followed.
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("dbgFilial"));
        for (int row = 0; grid && row < grid->rowCount(); ++row)
            offered << grid->item(row, 0)->text();
        auto& chooser = static_cast<zul::host::BranchChooserDialog&>(dialog);
        if (choice.isEmpty()) {
            dialog.reject();
        } else {
            chooser.SelectBranch(choice);
            dialog.accept();
        }
        return dialog.result();
    });
    QCOMPARE(host.ChooseBranch(), chosen);
    QCOMPARE(m_dialogs->Shown(), QStringList{"modal: frmEscolheFilial"});
    // Nine branches come from the demo data, so a change to the seeding has to be followed here.
    QCOMPARE(offered.size(), 9);
    QCOMPARE(offered.first(), QStringLiteral("0001"));
    // After a cancel there is no branch to publish, so the session checks apply to the chosen row
    // only.
    if (!chosen) return;
    host.PublishSession();
    QCOMPARE(zul::session::FiliProc(), choice);
    QVERIFY2(host.Window().StatusText().startsWith(status), qPrintable(host.Window().StatusText()));
}

void tst_Host::localCacheRefreshesTheNamedTables() {
    Host host(Settings({"--branch", "0001"}));
    host.Start();
    host.PublishSession();
    // Counts are compared with this value, not with fixed numbers, because starting the host may
    // already have refreshed the cache.
    const int before = host.Cache().RefreshCount();
    {
        QSqlQuery rename(zul::db::dtmDBGeral().Database());
        QVERIFY(rename.exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Central Norte Renomeada' "
                                           "WHERE CDFILIAL = '0001'")));
    }
    // CLIENTE leaves the cache alone: the count stays and the status bar keeps the old name
    // although the row has already changed. That shows the bar reads the cache and not the
    // database.
    zul::session::AtualizaLocalCache({QStringLiteral("CLIENTE")});
    QCOMPARE(host.Cache().RefreshCount(), before);
    QVERIFY(host.Window().StatusText().startsWith(QStringLiteral("Filial: 0001 - Central Norte |")));
    // Lower case on purpose: table names have to match whatever their case, and one call has to
    // give exactly one refresh.
    zul::session::AtualizaLocalCache({QStringLiteral("filial")});
    QCOMPARE(host.Cache().RefreshCount(), before + 1);
    QVERIFY2(
        host.Window().StatusText().startsWith(QStringLiteral("Filial: 0001 - Central Norte Renomeada |")),
        qPrintable(host.Window().StatusText()));
    // The database outlives this test, and others expect the branch under its old name.
    QSqlQuery back(zul::db::dtmDBGeral().Database());
    QVERIFY(
        back.exec(QStringLiteral("UPDATE FILIAL SET NMFILIAL = 'Central Norte' WHERE CDFILIAL = '0001'")));
}

void tst_Host::unusableDatabaseIsAClearError_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Only the beginning of each message is compared; what follows may depend on the path or the
    // database driver.
    QTest::newRow("folder missing") << "missing"
                                    << "Não foi possível usar o banco de dados: Não foi possível abrir";
    QTest::newRow("no FILIAL table")
        << "empty"
        << "Não foi possível usar o banco de dados: Não foi possível ler a tabela FILIAL:";
}

void tst_Host::unusableDatabaseIsAClearError() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SQLite creates a missing file but not a missing folder. The first path therefore fails on
    // opening, while the second opens as an empty database and fails only when FILIAL is read.
    const QString path = kind == QLatin1String("missing")
                             ? dir.filePath(QStringLiteral("no/such/folder/z.db"))
                             : dir.filePath(QStringLiteral("empty.db"));
    // Built without Settings(), which would name the shared, working database.
    Host host(HostSettings::FromArguments({"--database", path, "--branch", "0001"}));
    try {
        host.Start();
        QFAIL("database accepted");
    } catch (const zul::Exception& e) {
        QVERIFY2(e.Message().startsWith(message), qPrintable(e.Message()));
    }
    // A failed start must not leave the global connection open, or the next host would begin with
    // it.
    QVERIFY(!zul::db::dtmDBGeral().IsOpen());
}

namespace {

// A loopback port that nothing listens on.
quint16 FreePort() {
    // Listening without a port number lets the system pick one. The socket closes on return, which
    // releases the port for the caller to use.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) qFatal("no free port");
    return probe.serverPort();
}

} // namespace

// The two tokens vary independently: both absent, equal, different, or missing on the host's side.
// A refused token has its own text, apart from a server that doesn't answer.
void tst_Host::serverStatusTellsWhetherItAnswers_data() {
    QTest::addColumn<QString>("serverToken"); // "-": no server at all
    QTest::addColumn<QString>("hostToken");
    QTest::addColumn<QString>("state");
    QTest::newRow("nothing listening") << "-"
                                       << ""
                                       << "sem resposta";
    QTest::newRow("server without a token") << ""
                                            << ""
                                            << "respondendo";
    QTest::newRow("right token") << "t0ken-certo"
                                 << "t0ken-certo"
                                 << "respondendo";
    QTest::newRow("wrong token") << "t0ken-certo"
                                 << "t0ken-errado"
                                 << "recusou o token de acesso";
    QTest::newRow("token missing") << "t0ken-certo"
                                   << ""
                                   << "recusou o token de acesso";
}

void tst_Host::serverStatusTellsWhetherItAnswers() {
    QFETCH(QString, serverToken);
    QFETCH(QString, hostToken);
    QFETCH(QString, state);
    // Set before the server and the host are created, since both are told only the name of a
    // variable. The "-" of the first row is stored too, but no server is started to read it.
    qputenv("ZUL_TEST_SERVER_TOKEN", serverToken.toUtf8());
    qputenv("ZUL_TEST_HOST_TOKEN", hostToken.toUtf8());
    std::unique_ptr<ServerProcess> server;
    if (serverToken != QLatin1String("-")) {
        QStringList extra;
        // An empty token leaves the option out altogether, so the server runs without one instead
        // of with an empty one.
        if (!serverToken.isEmpty())
            extra << QStringLiteral("--token-env") << QStringLiteral("ZUL_TEST_SERVER_TOKEN");
        server = std::make_unique<ServerProcess>(m_db->Settings(), extra);
    }
    const quint16 port = server ? server->Port() : FreePort();
    QStringList args{"--branch", "0001", "--server-port", QString::number(port)};
    if (!hostToken.isEmpty())
        args << QStringLiteral("--server-token-env") << QStringLiteral("ZUL_TEST_HOST_TOKEN");
    Host host(Settings(args));
    host.Start();
    host.PublishSession();
    // The check runs through the event loop, so the status is read only once the probe has left
    // Checking, whatever the outcome.
    QTRY_VERIFY(host.Probe().GetState() != zul::host::ServerProbe::State::Checking);
    QVERIFY2(host.Window().StatusText().contains(
                 QStringLiteral("Servidor: 127.0.0.1:%1, %2 |").arg(port).arg(state)),
             qPrintable(host.Window().StatusText()));
    // Every token in the table contains "t0ken", so this one search covers the server's and the
    // host's.
    QVERIFY(!host.Window().StatusText().contains(QLatin1String("t0ken")));
    qunsetenv("ZUL_TEST_SERVER_TOKEN");
    qunsetenv("ZUL_TEST_HOST_TOKEN");
}

void tst_Host::serverStatusIsCheckedAgainAfterAFailure_data() {
    QTest::addColumn<bool>("failedCall"); // false: only the pause after a failed check
    QTest::newRow("after a failed call") << true;
    QTest::newRow("after the pause") << false;
}

void tst_Host::serverStatusIsCheckedAgainAfterAFailure() {
    QFETCH(bool, failedCall);
    // The port is fixed while nobody listens on it: the host has to fail there first and then find
    // the server that starts on the same number.
    const quint16 port = FreePort();
    Host host(Settings({"--branch", "0001", "--server-port", QString::number(port)}));
    host.Start();
    // With 0 no pause leads to a new check, so in that row only the failed call can bring the
    // state back. The other row checks again after 300 ms.
    host.Probe().SetTimeouts(3000, failedCall ? 0 : 300);
    host.PublishSession();
    QTRY_COMPARE(host.Probe().GetState(), zul::host::ServerProbe::State::NotAnswering);

    ServerProcess server(m_db->Settings(), {"--port", QString::number(port)});
    if (failedCall) {
        // Without a failure nothing checks again.
        QTest::qWait(400);
        QCOMPARE(host.Probe().GetState(), zul::host::ServerProbe::State::NotAnswering);
        // Guarded shows the server error in the box, and the same failure has to make the probe
        // check again. Nothing else in this row could turn the state to Answering.
        zul::ui::Guarded([] { throw zul::EServerError(QStringLiteral("Conexão perdida.")); });
        QCOMPARE(m_dialogs->Shown(), QStringList{"error: Conexão perdida."});
    }
    QTRY_COMPARE(host.Probe().GetState(), zul::host::ServerProbe::State::Answering);
    QVERIFY2(host.Window().StatusText().contains(QStringLiteral(", respondendo |")),
             qPrintable(host.Window().StatusText()));
}

// Fifteen and sixteen sit on either side of the limit: fifteen rows must fit in full, and one more
// must scroll.
void tst_Host::branchChooserShowsUsualListsWithoutScrolling_data() {
    QTest::addColumn<int>("branches");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("one") << 1 << false;
    QTest::newRow("fifteen") << 15 << false;
    QTest::newRow("sixteen") << 16 << true;
    QTest::newRow("forty") << 40 << true;
}

void tst_Host::branchChooserShowsUsualListsWithoutScrolling() {
    QFETCH(int, branches);
    QFETCH(bool, scrolls);
    // A database of its own, because the grid must show exactly the rows inserted here, without
    // the demo branches.
    zul::schema::ScratchDatabase scratch(zul::schema::ScratchDatabase::Engine::Sqlite,
                                         QStringLiteral("chooser"));
    zul::host::LocalCache cache;
    QStringList expected; // "code|kind|bold" per row
    {
        QSqlDatabase db = zul::db::OpenDatabase(scratch.Settings(), QStringLiteral("chooser"));
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(
            QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, IDFILCENTZUL, CDFILCENTZUL) "
                           "VALUES (?, ?, ?, ?)")));
        QString central;
        for (int i = 0; i < branches; ++i) {
            const QString code = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            // Each fifth branch is a central one, beginning with the first: 0001, 0006, 0011.
            // Those between belong to the last central before them, so i = 7 gives 0008 attached
            // to 0006. As i = 0 is central, the variable is filled before it is first used.
            const bool isCentral = i % 5 == 0;
            if (isCentral) central = code;
            insert.addBindValue(code);
            insert.addBindValue(QStringLiteral("Filial com um nome bem comprido %1").arg(code));
            insert.addBindValue(isCentral ? QStringLiteral("S") : QStringLiteral("N"));
            insert.addBindValue(isCentral ? QVariant() : QVariant(central));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            // The flag is written as 1 or 0, as the font's bold() is below: "0001|Central|1", then
            // "0002|Agregada à 0001|0".
            expected << QStringLiteral("%1|%2|%3")
                            .arg(code, isCentral ? QStringLiteral("Central")
                                                 : QStringLiteral("Agregada à ") + central)
                            .arg(isCentral);
        }
        // Copies the branches while the connection is open; the dialog is built after it has
        // closed and has to manage with the cache alone.
        cache.Refresh(db, {QStringLiteral("FILIAL")});
        db = QSqlDatabase();
        zul::db::CloseDatabase(QStringLiteral("chooser"));
    }

    zul::host::BranchChooserDialog dialog(cache);
    dialog.show();
    // Scroll ranges and row rectangles depend on the final layout, so they are measured only once
    // the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("dbgFilial"));
    QVERIFY(grid);
    // Read in the order of the expected rows: code from column 0, kind from column 2, bold from
    // the name in column 1.
    QStringList shown;
    for (int row = 0; row < grid->rowCount(); ++row)
        shown << QStringLiteral("%1|%2|%3")
                     .arg(grid->item(row, 0)->text(), grid->item(row, 2)->text())
                     .arg(grid->item(row, 1)->font().bold());
    QCOMPARE(shown, expected);
    QCOMPARE(grid->verticalScrollBar()->maximum() > 0, scrolls);
    // However many rows there are, the long names must not make the grid scroll sideways, even
    // when the vertical bar takes some of the width.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    if (!scrolls) {
        // Checks the whole rectangle of the last row, so a row that is only partly visible fails
        // too.
        const QRect last = grid->visualRect(grid->model()->index(branches - 1, 0));
        QVERIFY2(grid->viewport()->rect().contains(last), "the last branch is cut off");
    }
}

void tst_Host::windowsMenuListsTheOpenWindows() {
    Host host(Settings({"--branch", "0001"}));
    host.Start();
    host.PublishSession();
    host.Window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.Window()));
    host.OpenModule(QStringLiteral("ZUL02400"));
    // Goes to the subwindow, which deletes it; deleting second at the end therefore removes the
    // label as well.
    auto* other = new QLabel(QStringLiteral("outra"));
    other->setWindowTitle(QStringLiteral("Outra janela"));
    QMdiSubWindow* second = host.Window().MdiArea()->addSubWindow(other);
    second->show();
    host.Window().MdiArea()->setActiveSubWindow(second);

    // Fills the menu again at each call, so the texts show the windows as they are now. A
    // separator becomes "-" and the checked entry, the active window, gets " *".
    auto entries = [&] {
        host.Window().ListWindows();
        QStringList texts;
        for (QAction* action : host.Window().WindowsMenu()->actions())
            texts << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() + (action->isChecked() ? QStringLiteral(" *") : QString()));
        return texts;
    };
    QCOMPARE(entries(),
             (QStringList{"&Cascata", "&Lado a lado", "-", "&1 Clientes por Serviço", "&2 Outra janela *"}));
    // Index 3 is the first window, after the two layout actions and the separator. The action
    // comes from the latest ListWindows, and triggering it must activate that window.
    host.Window().WindowsMenu()->actions().at(3)->trigger();
    QCOMPARE(host.Window().MdiArea()->activeSubWindow()->widget()->objectName(),
             QStringLiteral("frmClienteServ"));
    QCOMPARE(entries(),
             (QStringList{"&Cascata", "&Lado a lado", "-", "&1 Clientes por Serviço *", "&2 Outra janela"}));
    // Deleting the subwindow takes it out of the area at once, so the next listing has to drop its
    // entry and keep the remaining screen marked as active.
    delete second;
    QCOMPARE(entries(), (QStringList{"&Cascata", "&Lado a lado", "-", "&1 Clientes por Serviço *"}));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_Host)
#include "tst_Host.moc"
