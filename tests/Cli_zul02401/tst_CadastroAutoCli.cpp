// The automatic registration dialog as a user meets it: the real host loads the module, the
// clients-per-service screen opens on a seeded database served by a real zul-appserver, and the
// dialog (and the picker inside it) is driven through its widgets from a scripted modal run.

#include "Cli_zul02400/Cli_zul02400.h"
#include "Cli_zul02400/TfrmClienteServ.h"
#include "Cli_zul02401/Cli_zul02401.h"
#include "Cli_zul02401/TfrmCadastroAutoCli.h"
#include "DemoFacts.h"
#include "Host.h"
#include "MainWindow.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ScriptedDialogs.h"
#include "ServerProcess.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/db/Connection.h"
#include "platform/db/TADOIBQuery.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"
#include "platform/text/EditMask.h"
#include "platform/text/TextRoutines.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/TBtnPesquisa.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TMessages.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>
#include <functional>
#include <memory>

using zul::schema::ScratchDatabase;
namespace demo = zul::schema::demo;

namespace {

// Engine seeds this many clients, and FreeClient accepts no number above it. The lookup test
// derives from it the least number of rows that the search list must show.
constexpr int SeededClients = 60;
// Both sessions on branch 0002 and the expected server calls use this code as their first key
// part, so "GetCliente(0001,0002,...)" reads as central branch, then branch.
constexpr const char* Central = "0001";
constexpr const char* Branch = "0002"; // the session's branch, aggregated to 0001

// A database with the demo data and a server on it, kept for the whole run of one engine.
struct Backend {
    // Members are destroyed in reverse order of declaration, so the server process goes before the
    // database it works on. Keep db above server.
    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<ServerProcess> server;
    // The name of the Qt connection rather than a handle. Sql() looks the handle up each time, and
    // cleanupTestCase closes the connection by this same name.
    QString connection;
    // The offerings and associations as seeded, which every test leaves as it found them.
    QStringList tipoCardServ, clieServ;

    // The false stops Qt from opening a closed connection by itself, so the handle is usable only
    // between MakeBackend and CloseDatabase. Tests read and change the tables through it directly,
    // without the server, which is why it still answers after the server was killed.
    QSqlDatabase Sql() const { return QSqlDatabase::database(connection, false); }
    // A new server on the same database (the old one killed, if any); the session follows it.
    bool ServerRunning() const { return server && server->Pid() > 0; }
    // The explicit reset comes first because make_unique would otherwise start the new process
    // before the assignment destroyed the old one, and two servers would stand on one database for
    // a while.
    void Restart() {
        server.reset();
        server = std::make_unique<ServerProcess>(db->Settings());
        // An empty host means that no session points at a server, as when cleanup calls this after
        // resetting the session. Then only the process is replaced, and the next OpenScreen reads
        // the new port from it.
        if (!zul::session::Session::Instance().ServerHost().isEmpty())
            zul::session::Session::Instance().SetServer(QStringLiteral("127.0.0.1"), server->Port());
    }
};

// Gives one string per row, with the columns joined by a slash, such as "0002/CAFE/S01". That
// makes whole result sets comparable with one QCOMPARE. RestoreTable splits the same strings
// again, so values that go through it must not contain a slash.
QStringList Rows(const QSqlDatabase& db, const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q(db);
    // A failed statement ends the whole run with its database error. QVERIFY is no choice here,
    // because it leaves with a plain return and this function returns a value.
    if (!q.prepare(sql)) qFatal("%s", qPrintable(q.lastError().text()));
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next()) {
        QStringList cols;
        // The column count comes from the result itself, so the same helper serves a single code,
        // a three-part key and a pair of counts.
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        out << cols.join(u'/');
    }
    return out;
}

// Outside an explicit transaction each statement is committed on its own, so the server process
// sees the change at its next read. The test with 500 offerings wraps its inserts in a transaction
// instead.
void Exec(const QSqlDatabase& db, const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) qFatal("%s", qPrintable(q.lastError().text()));
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec()) qFatal("%s", qPrintable(q.lastError().text()));
}

// The text serves as select list, as sort order and as the list that RestoreTable splits at a
// comma followed by one blank. Keep exactly that separator. The order of the columns also fixes
// the form of the snapshot strings.
const QString TipoCardServColumns = QStringLiteral("CDFILIAL, CDTIPOCARD, CDSERVFILI, CDTIPOSERV");
const QString ClieServColumns = QStringLiteral("CDFILCENTZUL, CDFILIAL, CDTIPOCARD, CDSERVFILI, CDCLIENTE");

// The place marker for the columns occurs twice and both are filled, so rows are sorted by every
// column read. Two reads of the same content therefore give equal lists, which the comparison in
// cleanup needs.
QStringList TableRows(const QSqlDatabase& db, const QString& table, const QString& columns) {
    return Rows(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(columns, table));
}

// Puts a table's rows back to the snapshot: rows added go, rows removed come back.
void RestoreTable(const QSqlDatabase& db, const QString& table, const QString& columns,
                  const QStringList& snapshot, bool removeAdded, bool bringBack) {
    // Rows are compared as whole strings, so a row with one changed column counts as one added and
    // one removed: it is deleted in its new form and inserted in its old one.
    const QStringList names = columns.split(QStringLiteral(", "));
    // Read once, before anything changes. Deleting touches only rows outside the snapshot and
    // inserting only rows missing here, so this list stays good for both steps.
    const QStringList now = TableRows(db, table, columns);
    // Joining puts the comparison between the names and the last piece completes the final one.
    // For three names A, B, C the result is "A = ? AND B = ? AND C = ?", and the marks below
    // become "?,?,?".
    const QString where = names.join(QStringLiteral(" = ? AND ")) + QStringLiteral(" = ?");
    const QString marks = QStringList(names.size(), QStringLiteral("?")).join(u',');
    // Turns a row string back into bind values in column order. Splitting keeps empty parts, so
    // the number of values matches the number of marks.
    auto values = [](const QString& row) {
        QVariantList v;
        for (const QString& c : row.split(u'/'))
            v << c;
        return v;
    };
    if (removeAdded)
        for (const QString& row : now)
            if (!snapshot.contains(row))
                Exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), values(row));
    if (bringBack)
        for (const QString& row : snapshot)
            if (!now.contains(row))
                Exec(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks),
                     values(row));
}

// Every association of a client, as "branch/menu type/service".
QStringList AssociationsOf(const Backend& b, const QString& client) {
    // The client is the only condition, so an association written to a wrong branch would show up
    // too. An empty list means that the client has none at all.
    return Rows(b.Sql(),
                QStringLiteral("SELECT CDFILIAL, CDTIPOCARD, CDSERVFILI FROM CLIESERV WHERE CDCLIENTE = ? "
                               "ORDER BY CDFILIAL, CDTIPOCARD, CDSERVFILI"),
                {client});
}

// The central branch is fixed to 0001, so this fits only branches that belong to it. The order by
// client code is the one in which the result is compared with the main screen's grid.
QStringList ClientsOf(const Backend& b, const QString& branch, const QString& card, const QString& service) {
    return Rows(b.Sql(),
                QStringLiteral("SELECT CDCLIENTE FROM CLIESERV WHERE CDFILCENTZUL = ? AND CDFILIAL = ? AND "
                               "CDTIPOCARD = ? AND CDSERVFILI = ? ORDER BY CDCLIENTE"),
                {QString::fromLatin1(Central), branch, card, service});
}

// "card/service" of the offering with this key in branch 0002.
QString OfferingOf(const QString& key) {
    // Cuts at the first dash and puts the branch in front: "CAFE-S01" has its dash at 4, giving
    // "CAFE" and "S01" and so "0002/CAFE/S01". That is the form AssociationsOf returns, so the two
    // can be compared directly.
    const int dash = key.indexOf(u'-');
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(Branch), key.left(dash), key.mid(dash + 1));
}

// Pictures for the README, saved only when ZUL_SCREENSHOT_DIR names a folder: `top` stands
// centred over `under` (offscreen windows have no frames: each gets a thin border).
bool Screenshots() {
    // An unset variable and an empty one both count as no.
    return !qEnvironmentVariable("ZUL_SCREENSHOT_DIR").isEmpty();
}

// The lower picture is taken by value, so the caller's copy stays as it is and calls can be
// nested: dialog over main window, then picker over that. Events are processed first so that
// pending layout and painting are in the grabbed picture.
QPixmap Over(QPixmap under, QWidget* top, int down = 0) {
    QApplication::processEvents();
    const QPixmap picture = top->grab();
    QPainter painter(&under);
    // A third of the spare height goes above the picture. With 600 pixels below and a picture of
    // 300 it starts at 100, and a down of 140 moves that to 240.
    const QPoint at((under.width() - picture.width()) / 2, (under.height() - picture.height()) / 3 + down);
    painter.drawPixmap(at, picture);
    painter.setPen(QPen(Qt::darkGray, 1));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size. Starting one
    // pixel up and left therefore puts all four lines just outside the picture and covers none of
    // it.
    painter.drawRect(QRect(at, picture.size()).adjusted(-1, -1, 0, 0));
    return under;
}

// A picture that can't be written gives only a warning, so the test result does not depend on the
// folder.
void Save(const QPixmap& picture, const QString& fileName) {
    if (!picture.save(qEnvironmentVariable("ZUL_SCREENSHOT_DIR") + u'/' + fileName))
        qWarning("could not save %s", qPrintable(fileName));
}

// An inactive dataset gives the same empty list as one without rows; a test that must tell them
// apart checks Active() itself. All rows are fetched first because FetchedRowCount covers only
// those already there.
QStringList ColumnOf(zul::DataSet& ds, const QString& field) {
    QStringList out;
    if (!ds.Active()) return out;
    ds.FetchAll();
    const int f = ds.FieldByName(field)->Index();
    for (int r = 0; r < ds.FetchedRowCount(); ++r)
        out << ds.ValueAt(r, f).toString();
    return out;
}

// A client of the seed that no offering has yet.
demo::Client FreeClient(int number) {
    // Numbers up to AssociatedClients may already hold associations, which would spoil tests that
    // count them. Q_ASSERT checks this only in builds where Qt's assertions are on, so choose the
    // number with care.
    Q_ASSERT(number > demo::AssociatedClients && number <= SeededClients);
    return demo::ClientOf(number);
}

} // namespace

// Each test opens the main screen with OpenScreen, then hands RunDialog a script that runs while
// the dialog is modal. Inside it the test types, picks and confirms as a user would, and
// afterwards it compares three records: the dialogs and errors shown, the trace of server calls,
// and the rows in the database. Databases and servers are shared between tests, so cleanup puts
// the tables back and restarts a dead server.
class tst_CadastroAutoCli : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once at the start and cleanupTestCase once at the end, with init
    // and cleanup around every test and around every row of a data table.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensOnTheMainScreensBranch();
    void registersTheClient_data();
    void registersTheClient();
    void todosThrowsTheListAway();
    void validatesListBeforeClient_data();
    void validatesListBeforeClient();
    void clientEntryMasksAndName_data();
    void clientEntryMasksAndName();
    void lookupFillsInscriptionAndName();
    void serverFailureKeepsTheDialogOpen_data();
    void serverFailureKeepsTheDialogOpen();
    void failedReloadThenConfirmAgainRegistersNothingTwice();
    void fiveHundredOfferingsInOneCallAndOneTransaction();
    void failedSetUpStillOpensTheDialog();
    void launcherWithoutTheMainScreenOpensNothing();
    void keyboardAloneRegistersByTodosAndByLista();

private:
    // The tag names both the scratch database and the Qt connection, so backends that live at the
    // same time need different tags.
    Backend MakeBackend(ScratchDatabase::Engine engine, int clients, const QString& tag);
    // The reference stays good when another engine is added later, because std::map does not move
    // its elements.
    Backend& Engine(const QString& name);
    // Opens the host on the backend with the session on this branch, and the main screen in it.
    void OpenScreen(Backend& backend, const QString& branch = QString::fromLatin1(Branch));
    // Runs the main screen's command with this script for the dialog; the script sees the dialog shown.
    void RunDialog(const std::function<void(TfrmCadastroAutoCli&)>& script);
    // From inside a dialog script: picks these keys in the real picker (double click on their rows).
    void QueuePicker(const QStringList& keys, QStringList* offered = nullptr,
                     std::function<void(QDialog&)> beforeConfirm = {});
    static void TypeClient(TfrmCadastroAutoCli& dlg, const QString& text);
    static void Focus(QWidget* widget);
    void Confirm(TfrmCadastroAutoCli& dlg);
    QStringList TakeTrace();
    // Records every server call and busy animation into m_trace; `then` runs after each call's line.
    void Observe(const std::function<void(const QString& method)>& then = {});

    // Filled by Engine when a test first asks for a name. The backend with 500 offerings is not in
    // here, so cleanup neither restores nor closes it.
    std::map<QString, Backend> m_backends;
    // Built anew by OpenScreen for each test that needs a screen and taken down first in cleanup,
    // while session and server are still there.
    std::unique_ptr<zul::host::Host> m_host;
    std::unique_ptr<zul::ui::ScriptedDialogs> m_dialogs;
    Backend* m_backend = nullptr;
    QStringList m_trace; // server calls and busy animations, in order
};

// The order matters: the data is seeded, then the snapshots are read, and only then does the
// server start. The snapshots are thus the plain seed, which cleanup uses as its measure.
Backend tst_CadastroAutoCli::MakeBackend(ScratchDatabase::Engine engine, int clients, const QString& tag) {
    Backend b;
    b.db = std::make_unique<ScratchDatabase>(engine, tag);
    b.connection = QStringLiteral("tst_cadastroauto_") + tag;
    QSqlDatabase db = zul::db::OpenDatabase(b.db->Settings(), b.connection);
    zul::schema::SeedDemo(db, clients);
    b.tipoCardServ = TableRows(db, QStringLiteral("TIPOCARDSERV"), TipoCardServColumns);
    b.clieServ = TableRows(db, QStringLiteral("CLIESERV"), ClieServColumns);
    b.server = std::make_unique<ServerProcess>(b.db->Settings());
    return b;
}

// Builds the backend on first use and returns the same one afterwards. Asking for "firebird"
// creates a database at once, so a test must check that Firebird is configured before it calls
// this. Any other name gives SQLite.
Backend& tst_CadastroAutoCli::Engine(const QString& name) {
    auto it = m_backends.find(name);
    if (it == m_backends.end()) {
        const auto engine = name == QLatin1String("firebird") ? ScratchDatabase::Engine::Firebird
                                                              : ScratchDatabase::Engine::Sqlite;
        it = m_backends.emplace(name, MakeBackend(engine, SeededClients, name)).first;
    }
    return it->second;
}

void tst_CadastroAutoCli::initTestCase() {
    // Building the SQLite backend here means that a failing seed stops the run at the start, since
    // QtTest runs no test after a failed initTestCase.
    QVERIFY(!Engine(QStringLiteral("sqlite")).clieServ.isEmpty());
    Observe();
}

// Each call replaces both observers, so a call without an argument drops the previous extra
// action. The line goes into the trace before that action runs, so a call stays recorded even if
// the action kills the server.
void tst_CadastroAutoCli::Observe(const std::function<void(const QString& method)>& then) {
    zul::TNetConnection::SetCallObserver(
        [this, then](const zul::TNetConnection&, const QString& method, const QVariantList& args) {
            QStringList text;
            for (const QVariant& a : args)
                text << a.toString();
            m_trace << method + u'(' + text.join(u',') + u')';
            if (then) then(method);
        });
    zul::ui::BusyIndicator::SetObserver([this](bool visible, int kind, const QString&) {
        // Every busy animation of these runs stands over the host's main window.
        const QWidget* over =
            zul::ui::BusyIndicator::Widget() ? zul::ui::BusyIndicator::Widget()->window() : nullptr;
        const bool onHost = over && over == zul::session::Session::Instance().MainWindow();
        // The suffix makes a wrongly placed animation visible in the trace: "busy 6 elsewhere" no
        // longer equals the expected "busy 6", so tests need no check of their own for it.
        m_trace << (visible ? QStringLiteral("busy %1%2").arg(kind).arg(onHost ? "" : " elsewhere")
                            : QStringLiteral("busy off"));
    });
}

void tst_CadastroAutoCli::init() {
    // A new object per test, so neither queued scripts nor recorded messages carry over from the
    // one before.
    m_dialogs = std::make_unique<zul::ui::ScriptedDialogs>();
    m_trace.clear();
}

// Takes the screen down, checks that the test left nothing behind, then brings every backend back
// to its seed. It runs after failed tests too, so it can't assume that a server is still alive.
void tst_CadastroAutoCli::cleanup() {
    m_host.reset();
    // Objects given to deleteLater normally go when control returns to the event loop. Sending
    // those events here removes them before the session is reset and before the next test builds
    // its own windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zul::session::Session::Instance().Reset();
    // A script still queued means that a dialog the test expected never opened, which the test
    // itself may not have noticed.
    QCOMPARE(m_dialogs->PendingModals(), 0);
    m_dialogs.reset();
    // An override cursor left over would mean that some hourglass was set and not taken back.
    QVERIFY(!QGuiApplication::overrideCursor());
    // Puts the plain recorder back, so an action that one test hooked into the calls does not run
    // in the next.
    Observe();
    for (auto& [name, b] : m_backends) {
        // Tests that kill the server leave it dead, and the next test needs its port when it opens
        // the host.
        if (!b.ServerRunning()) b.Restart();
        // Associations name an offering by its key, so they are handled around it: added
        // associations go first, then the offerings are put right in both directions, and the
        // removed associations return last, when their offerings exist again.
        RestoreTable(b.Sql(), QStringLiteral("CLIESERV"), ClieServColumns, b.clieServ, true, false);
        RestoreTable(b.Sql(), QStringLiteral("TIPOCARDSERV"), TipoCardServColumns, b.tipoCardServ, true,
                     true);
        RestoreTable(b.Sql(), QStringLiteral("CLIESERV"), ClieServColumns, b.clieServ, false, true);
        QCOMPARE(TableRows(b.Sql(), QStringLiteral("CLIESERV"), ClieServColumns), b.clieServ);
    }
    m_backend = nullptr;
}

void tst_CadastroAutoCli::cleanupTestCase() {
    // Both observers capture this object, so they are taken off before it ends.
    zul::TNetConnection::SetCallObserver(nullptr);
    zul::ui::BusyIndicator::SetObserver(nullptr);
    for (auto& [name, b] : m_backends) {
        // The server must end with result 0 before its connection is closed, and clearing the map
        // then destroys the database last.
        if (b.server) QCOMPARE(b.server->Terminate(), 0);
        zul::db::CloseDatabase(b.connection);
    }
    m_backends.clear();
}

// Starts the host through the same arguments as its command line. The port is read from the
// backend now, so a server restarted between tests is found without further steps.
void tst_CadastroAutoCli::OpenScreen(Backend& backend, const QString& branch) {
    m_backend = &backend;
    const zul::db::ConnectionSettings& s = backend.db->Settings();
    QStringList args{"--db-driver",   s.driver,
                     "--database",    s.database,
                     "--branch",      branch,
                     "--server-port", QString::number(backend.server->Port()),
                     "--module-dir",  QStringLiteral(ZUL_BIN_DIR)};
    // The options are added only when they have a value, so a database without a user or password
    // file gets no empty ones.
    if (!s.user.isEmpty()) args << "--db-user" << s.user;
    if (!s.passwordFile.isEmpty()) args << "--db-password-file" << s.passwordFile;
    m_host = std::make_unique<zul::host::Host>(zul::host::HostSettings::FromArguments(args));
    m_host->Start();
    QVERIFY(m_host->ChooseBranch());
    m_host->PublishSession();
    m_host->Window().show();
    m_host->Window().activateWindow();
    // Focus and key presses count only in an active window, and the main screen's command depends
    // on the focus, so the test waits here before it goes on.
    QVERIFY(QTest::qWaitForWindowActive(&m_host->Window()));
    m_host->OpenModule(QStringLiteral("ZUL02400"));
    QVERIFY(frmClienteServ);
    // Up to here nothing may have asked or complained: no choice of branch, no error while the
    // module loaded. Tests can then compare the list of dialogs from its first entry.
    QCOMPARE(m_dialogs->Shown(), QStringList());
    QVERIFY2(frmClienteServ->cdsTipoCardServ->Active() && !frmClienteServ->cdsTipoCardServ->IsEmpty(),
             "the main screen shows menu types/services");
}

// The script is queued first, because the click at the end runs the modal dialog and comes back
// only when the script is done. A script may therefore write to the test's local variables by
// reference, and the test can read them right after this call.
void tst_CadastroAutoCli::RunDialog(const std::function<void(TfrmCadastroAutoCli&)>& script) {
    m_dialogs->QueueModal([script](QDialog& d) {
        // The cast is unchecked and relies on the order of the queue: the registration dialog is
        // the first modal the command opens. Scripts for the picker are queued from inside this
        // one and so come after it.
        auto& dlg = static_cast<TfrmCadastroAutoCli&>(d);
        dlg.activateWindow();
        if (!QTest::qWaitForWindowActive(&dlg)) qWarning("the registration dialog did not become active");
        script(dlg);
        return dlg.result();
    });
    // The command as the user gives it: from the client grid, by the toolbar button.
    frmClienteServ->dbgClieServ->setFocus(Qt::MouseFocusReason);
    // Lets the change of focus take effect before the button is tested and clicked. If the button
    // is disabled, the message names the widget that has the focus instead.
    QApplication::processEvents();
    QVERIFY2(frmClienteServ->sbtAutomatico->isEnabled(),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QStringLiteral("none")));
    frmClienteServ->sbtAutomatico->click();
}

// Must be called before the click that opens the picker. With no keys the picker is confirmed as
// it opened, which shows the selection it was given. The last argument runs after the marks are
// set and before the confirmation, for pictures or for reading the picker's state.
void tst_CadastroAutoCli::QueuePicker(const QStringList& keys, QStringList* offered,
                                      std::function<void(QDialog&)> beforeConfirm) {
    m_dialogs->QueueModal([keys, offered, beforeConfirm](QDialog& d) {
        d.activateWindow();
        (void)QTest::qWaitForWindowActive(&d);
        auto* grid = d.findChild<zul::ui::TDBGrid*>(QStringLiteral("dbgArquivo"));
        if (!grid) qFatal("the picker has no dbgArquivo");
        zul::DataSet& ds = *grid->GetDataSet();
        // The search below looks only at fetched rows, so without this a key further down could
        // seem to be missing.
        ds.FetchAll();
        const int keyField = ds.FieldByName(QStringLiteral("CDTIPOSERV"))->Index();
        if (offered) *offered = ColumnOf(ds, QStringLiteral("CDTIPOSERV"));
        for (const QString& key : keys) {
            // Stops at the first match. The row number found in the dataset is used as the row of
            // the grid's model, which holds as long as both keep the same order.
            int row = -1;
            for (int r = 0; r < ds.FetchedRowCount() && row < 0; ++r)
                if (ds.ValueAt(r, keyField).toString() == key) row = r;
            if (row < 0) qFatal("the picker does not list %s", qPrintable(key));
            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        if (beforeConfirm) beforeConfirm(d);
        d.findChild<QAbstractButton*>(QStringLiteral("sbtConfirma"))->click();
        return d.result();
    });
}

// Brings a widget into focus even when its window lost activation to a nested dialog. Without an
// active window the focus-in and focus-out handling that the client edit depends on would not run.
void tst_CadastroAutoCli::Focus(QWidget* widget) {
    // Back from a nested dialog the window manager activates the dialog again; offscreen, the test
    // does, once the nested dialog's own deactivation has come through.
    QApplication::processEvents();
    if (!widget->window()->isActiveWindow()) {
        widget->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(widget->window());
    }
    // The reason given is Tab, so the widget takes the focus as from the keyboard; the events
    // processed next let anything queued by the change finish before the caller reads the result.
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

// Replaces whatever the edit holds, character by character through its mask as a user would. An
// empty text leaves the edit blank. The focus stays in it, so its check on leaving has not run
// yet.
void tst_CadastroAutoCli::TypeClient(TfrmCadastroAutoCli& dlg, const QString& text) {
    Focus(dlg.medCliente);
    dlg.medCliente->selectAll();
    QTest::keyClick(dlg.medCliente, Qt::Key_Delete);
    QTest::keyClicks(dlg.medCliente, text);
}

// The click runs its handler to the end before returning, so callers can read the trace, the
// errors and the dialog's visibility on the next line.
void tst_CadastroAutoCli::Confirm(TfrmCadastroAutoCli& dlg) {
    // A toolbar button: the focus stays where it was, as with a mouse click on it.
    QTest::mouseClick(dlg.sbtConfirma, Qt::LeftButton);
}

// Returns the trace and empties it. Called before an action with the result ignored, it drops
// earlier lines; called after, it gives exactly what the action caused.
QStringList tst_CadastroAutoCli::TakeTrace() {
    QStringList t = m_trace;
    m_trace.clear();
    return t;
}

void tst_CadastroAutoCli::opensOnTheMainScreensBranch() {
    OpenScreen(Engine(QStringLiteral("sqlite")));
    TakeTrace();
    // Both start with the value that would fail the checks at the end, so the test can't pass if
    // the observer or the script never runs.
    Qt::CursorShape cursorWhileLoading = Qt::ArrowCursor;
    bool cursorOverDialog = true;
    // The only moment to see the hourglass is during the server call that loads the offerings, so
    // the cursor is read from inside the observer. By the time the script runs it must be gone.
    Observe([&](const QString& method) {
        if (method == QLatin1String("GetTipoCardServAux") && QGuiApplication::overrideCursor())
            cursorWhileLoading = QGuiApplication::overrideCursor()->shape();
    });
    QStringList names, texts, bounds;
    QWidget* focusOnOpen = nullptr;
    TfrmCadastroAutoCli* seen = nullptr;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        seen = &dlg;
        QCOMPARE(frmCadastroAutoCli, &dlg);
        cursorOverDialog = QGuiApplication::overrideCursor() != nullptr;
        focusOnOpen = dlg.focusWidget();
        QCOMPARE(dlg.objectName(), QStringLiteral("frmCadastroAutoCli"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Cadastro Automático de Clientes"));
        QCOMPARE(dlg.lblCodTela->text(), QStringLiteral("ZUL02401"));
        QCOMPARE(
            dlg.msgPadrao->Messages(),
            (QStringList{"Cliente_ni|Cliente deve ser informado.", "Cliente_Ncad|Cliente não cadastrado.",
                         "Tipo de Cardápio / Serviço|Tipo de Cardápio / Serviço",
                         "Lista_Inf|Tipo de Cardápio / Serviço deve ser informado."}));
        QCOMPARE(dlg.width(), 520);
        QCOMPARE(dlg.panMenu->x(), 465);
        QCOMPARE(dlg.grbDadosRel->width(), 465);
        // Each control becomes one line such as "lblFilial 6,15,85,13 disabled bold": x, y, width,
        // height, then its marks. A moved control thus shows by name in the failed comparison. The
        // casts give the list one common type.
        for (QWidget* w :
             {static_cast<QWidget*>(dlg.lblFilial), static_cast<QWidget*>(dlg.medCdFilial),
              static_cast<QWidget*>(dlg.btnFilial), static_cast<QWidget*>(dlg.edtNmFilial),
              static_cast<QWidget*>(dlg.Bevel1), static_cast<QWidget*>(dlg.grbTipoCardServ),
              static_cast<QWidget*>(dlg.rbtTTipoCardServ), static_cast<QWidget*>(dlg.rbtLTipoCardServ),
              static_cast<QWidget*>(dlg.btnTipoCardServ), static_cast<QWidget*>(dlg.lblCliente),
              static_cast<QWidget*>(dlg.medCliente), static_cast<QWidget*>(dlg.BtpCliente),
              static_cast<QWidget*>(dlg.edtCliente)}) {
            const QRect g = w->geometry();
            bounds << QStringLiteral("%1 %2,%3,%4,%5%6%7")
                          .arg(w->objectName())
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height())
                          .arg(w->isEnabled() ? "" : " disabled")
                          .arg(w->font().bold() ? " bold" : "");
        }
        // Only names that are found get added, so a missing or renamed object makes the list
        // shorter than the one expected.
        for (const char* name : {"cdsTipoCardServAux", "dtsTipoCardServ", "qryPesqClie", "dtsPesqClie"})
            if (dlg.findChild<QObject*>(QLatin1String(name))) names << QLatin1String(name);
        // The order here must match the expected list at the end of the test, entry by entry; the
        // numeric length is turned into text for that reason.
        texts << dlg.lblFilial->text() << dlg.medCdFilial->Text() << dlg.edtNmFilial->text()
              << dlg.grbTipoCardServ->title() << dlg.rbtTTipoCardServ->text() << dlg.rbtLTipoCardServ->text()
              << dlg.lblCliente->text() << dlg.medCliente->Text() << dlg.edtCliente->text()
              << dlg.medCdFilial->EditMask() << dlg.medCliente->EditMask()
              << QString::number(dlg.medCdFilial->MaxLength()) << dlg.btnTipoCardServ->toolTip()
              << dlg.BtpCliente->Title() << dlg.BtpCliente->EmptyError();
        QVERIFY(dlg.rbtTTipoCardServ->isChecked());
        QVERIFY(!dlg.rbtLTipoCardServ->isChecked());
        QCOMPARE(dlg.BtpCliente->Associate(), dlg.medCliente);
        QCOMPARE(dlg.BtpCliente->GetDataSource(), dlg.dtsPesqClie);
        QVERIFY(!dlg.btnFilial->GetDataSource());
        QCOMPARE(dlg.dtsTipoCardServ->GetDataSet(), dlg.cdsTipoCardServAux);
        QCOMPARE(ColumnOf(*dlg.cdsTipoCardServAux, QStringLiteral("CDTIPOSERV")),
                 (QStringList{demo::Branch0002Offerings[0], demo::Branch0002Offerings[1],
                              demo::Branch0002Offerings[2]}));
        // Tab goes from the menu-type/service choice to the client.
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
        QCOMPARE(dlg.focusWidget(), dlg.medCliente);
        // The script has to close the dialog itself, and rejecting it leaves without registering
        // anyone.
        dlg.reject();
    });
    QCOMPARE(m_dialogs->Shown(), QStringList{"modal: frmCadastroAutoCli"});
    QVERIFY(seen);
    QCOMPARE(focusOnOpen, seen ? static_cast<QWidget*>(seen->rbtTTipoCardServ) : nullptr);
    QCOMPARE(names, (QStringList{"cdsTipoCardServAux", "dtsTipoCardServ", "qryPesqClie", "dtsPesqClie"}));
    QCOMPARE(bounds, (QStringList{
                         "lblFilial 6,15,85,13 disabled bold",
                         "medCdFilial 99,12,55,21 disabled",
                         "btnFilial 158,12,21,21 disabled",
                         "edtNmFilial 184,12,272,21 disabled",
                         "Bevel1 3,39,461,2",
                         "grbTipoCardServ 8,43,185,44 bold",
                         "rbtTTipoCardServ 6,17,58,17 bold",
                         "rbtLTipoCardServ 88,17,51,17 bold",
                         "btnTipoCardServ 152,16,21,21 disabled bold",
                         "lblCliente 5,95,40,13 bold",
                         "medCliente 49,92,130,21",
                         "BtpCliente 186,92,21,21",
                         "edtCliente 213,92,244,21 disabled",
                     }));
    QCOMPARE(texts,
             (QStringList{"Filial Agregada", Branch, "Escola Municipal Aurora", "Tipo de Cardápio / Serviço",
                          "Todos", "Lista", "Cliente", "", "", ">aaaa;0; ", "", "4", "Pesquisar", "Cliente",
                          "Não há cliente cadastrado."}));
    // The branch's offerings, without a busy animation; the hourglass only while the dialog is made.
    QCOMPARE(TakeTrace(), QStringList{"GetTipoCardServAux(0001,0002)"});
    QCOMPARE(cursorWhileLoading, Qt::WaitCursor);
    QVERIFY(!cursorOverDialog);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(frmCadastroAutoCli, nullptr);
}

void tst_CadastroAutoCli::registersTheClient_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("picked"); // empty: "Todos"
    QTest::addColumn<int>("client");
    QTest::newRow("Todos") << "sqlite" << QStringList() << 45;
    QTest::newRow("Lista, one") << "sqlite" << QStringList{"CAFE-S01"} << 46;
    QTest::newRow("Lista, two") << "sqlite" << QStringList{"LANCHE-S02", "ALMOCO-S01"} << 47;
    QTest::newRow("Todos on Firebird") << "firebird" << QStringList() << 48;
    QTest::newRow("Lista on Firebird") << "firebird" << QStringList{"CAFE-S01", "LANCHE-S02"} << 49;
}

void tst_CadastroAutoCli::registersTheClient() {
    QFETCH(QString, engine);
    QFETCH(QStringList, picked);
    QFETCH(int, client);
    // Decided before Engine is called, because that would already create the database. Without a
    // configured server the row is skipped, unless the environment demands Firebird; then it
    // fails.
    if (engine == QLatin1String("firebird")) {
        if (!ScratchDatabase::FirebirdConfigured()) {
            if (ScratchDatabase::FirebirdRequired())
                QFAIL("ZUL_REQUIRE_FIREBIRD=1 but no Firebird server is configured");
            QSKIP("no Firebird server configured");
        }
    }
    Backend& b = Engine(engine);
    const demo::Client c = FreeClient(client);
    QVERIFY(!c.inscription.isEmpty());
    // The client must start without associations, otherwise the comparison after the run would not
    // show which ones this registration wrote.
    QCOMPARE(AssociationsOf(b, c.code), QStringList());
    OpenScreen(b);

    // The main screen stands on the second menu type/service of the branch.
    zul::ClientDataSet& tipos = *frmClienteServ->cdsTipoCardServ;
    // Moving off the first row makes the later reload visible: afterwards the screen stands on row
    // 1, which would prove nothing had it been there from the start.
    tipos.Next();
    const QString card = tipos.FieldByName(QStringLiteral("CDTIPOCARD"))->AsString();
    const QString service = tipos.FieldByName(QStringLiteral("CDSERVFILI"))->AsString();
    QCOMPARE(card + u'-' + service, QString::fromLatin1(demo::Branch0002Offerings[1]));
    TakeTrace();

    const bool todos = picked.isEmpty();
    QString sentList;
    QStringList trace;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        if (!todos) {
            QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
            QVERIFY(dlg.btnTipoCardServ->isEnabled());
            QueuePicker(picked, nullptr, [&](QDialog& picker) {
                if (Screenshots() && picked.size() > 1 && engine == QLatin1String("sqlite"))
                    Save(Over(Over(m_host->Window().grab(), &dlg), &picker, 140),
                         QStringLiteral("screenshot-picker.png"));
            });
            QTest::mouseClick(dlg.btnTipoCardServ, Qt::LeftButton);
            // Read before confirming, because closing the dialog empties the list.
            sentList = dlg.ListaTipoServ();
        }
        TypeClient(dlg, c.inscription);
        if (Screenshots() && picked.size() > 1 && engine == QLatin1String("sqlite")) {
            QTest::keyClick(dlg.medCliente, Qt::Key_Tab); // shows the client's name
            Save(Over(m_host->Window().grab(), &dlg), QStringLiteral("screenshot-cadastro-auto.png"));
        }
        Confirm(dlg);
        trace = TakeTrace();
    });

    QStringList expectedShown{"modal: frmCadastroAutoCli"};
    if (!todos) expectedShown << "modal: frmPesqServico";
    QCOMPARE(m_dialogs->Shown(), expectedShown);
    QCOMPARE(frmCadastroAutoCli, nullptr);

    // What the server was asked: the list picked, or every offering with an empty list.
    if (!todos) {
        // The list carries an underscore at both ends and between its keys, such as
        // "_LANCHE-S02_ALMOCO-S01_". Taking off the first and last character and splitting gives
        // the two keys, which are sorted because their order is not part of the rule.
        QVERIFY2(sentList.startsWith(u'_') && sentList.endsWith(u'_'), qPrintable(sentList));
        QStringList keys = sentList.mid(1, sentList.size() - 2).split(u'_');
        QCOMPARE(keys.size(), picked.size());
        keys.sort();
        QStringList sortedPicked = picked;
        sortedPicked.sort();
        QCOMPARE(keys, sortedPicked);
    }
    const QString callsTail = QStringLiteral("%1,%2,%3,%4,%5")
                                  .arg(QLatin1String(Central), QLatin1String(Branch),
                                       todos ? "true" : "false", todos ? QString() : sentList, c.code);
    // Guards the positions read below, and prints the whole trace if it is too short.
    QVERIFY2(trace.size() >= 7, qPrintable(trace.join(u'\n')));
    // The animation stands only around the registration and is off before the reload begins. The
    // first reload still asks for the second row's menu type and service, where the main screen
    // stood.
    QCOMPARE(trace.mid(0, 6), (QStringList{
                                  "GetTipoCardServAux(0001,0002)",
                                  "busy 6",
                                  "CadastroAuto(" + callsTail + ")",
                                  "busy off",
                                  QStringLiteral("GetCliente(0001,0002,%1,%2)").arg(card, service),
                                  "busy 6",
                              }));
    // The rest is the main screen's own reloading after the searches moved it.
    for (const QString& line : trace.mid(5))
        QVERIFY2(line.startsWith(QLatin1String("GetCliente(0001,0002,")) ||
                     line.startsWith(QLatin1String("busy")),
                 qPrintable(trace.join(u'\n')));

    // What the server holds now.
    QStringList expected;
    if (todos)
        for (const char* key : demo::Branch0002Offerings)
            expected << OfferingOf(QLatin1String(key));
    else
        for (const QString& key : picked)
            expected << OfferingOf(key);
    // AssociationsOf sorts by branch, menu type and service, while the picks come in the order of
    // the data row.
    expected.sort();
    QCOMPARE(AssociationsOf(b, c.code), expected);

    // What the main screen shows: its branch, and the clients the server has for its current row.
    QCOMPARE(frmClienteServ->qryFiliaisAgre->FieldByName(QStringLiteral("CDFILIAL"))->AsString(),
             QString::fromLatin1(Branch));
    // The branch's search lands on its row, whose own reloading puts the menu types/services on the
    // first one; the menu-type/service search (an empty key or the list) then matches nothing.
    QCOMPARE(tipos.RecNo(), 1);
    const QString nowCard = tipos.FieldByName(QStringLiteral("CDTIPOCARD"))->AsString();
    const QString nowService = tipos.FieldByName(QStringLiteral("CDSERVFILI"))->AsString();
    // The trace may end in a line of the animation, in which case the call stands just before it.
    // Either way the last clients asked for must be those of the row now current, or the grid
    // would show another row's clients.
    QCOMPARE(trace.last().startsWith(QLatin1String("busy")) ? trace.at(trace.size() - 2) : trace.last(),
             QStringLiteral("GetCliente(0001,0002,%1,%2)").arg(nowCard, nowService));
    const QStringList shown = ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE"));
    QCOMPARE(shown, ClientsOf(b, QString::fromLatin1(Branch), nowCard, nowService));
    // Checks both directions: the new client appears in the grid if the current row is among the
    // registered offerings, and does not if it is not.
    QCOMPARE(shown.contains(c.code),
             expected.contains(QStringLiteral("%1/%2/%3").arg(Branch, nowCard, nowService)));
}

void tst_CadastroAutoCli::todosThrowsTheListAway() {
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    // A valid client is used so that the missing list is the only thing left for the dialog to
    // complain about.
    const demo::Client c = FreeClient(49);
    QStringList lists;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
        QueuePicker({"CAFE-S01"});
        QTest::mouseClick(dlg.btnTipoCardServ, Qt::LeftButton);
        lists << dlg.ListaTipoServ();
        // The picker gets the list as its selection: confirmed untouched, it gives the same list back.
        QueuePicker({}, nullptr, [&](QDialog& picker) { lists << picker.windowTitle(); });
        QTest::mouseClick(dlg.btnTipoCardServ, Qt::LeftButton);
        lists << dlg.ListaTipoServ();
        QTest::mouseClick(dlg.rbtTTipoCardServ, Qt::LeftButton);
        lists << dlg.ListaTipoServ() << (dlg.btnTipoCardServ->isEnabled() ? "enabled" : "disabled");
        QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
        lists << dlg.ListaTipoServ() << (dlg.btnTipoCardServ->isEnabled() ? "enabled" : "disabled");
        TypeClient(dlg, c.inscription);
        QTest::keyClick(dlg.medCliente, Qt::Key_Tab);
        // Drops the calls made so far, so that the empty trace at the end shows that confirming
        // without a list never got as far as the server.
        TakeTrace();
        Confirm(dlg);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.focusWidget(), dlg.rbtLTipoCardServ);
        lists << dlg.edtCliente->text();
        dlg.reject();
    });
    QCOMPARE(lists, (QStringList{"_CAFE-S01_", "Tipo de Cardápio / Serviço", "_CAFE-S01_", "", "disabled", "",
                                 "enabled", c.name}));
    QCOMPARE(m_dialogs->Shown(),
             (QStringList{"modal: frmCadastroAutoCli", "modal: frmPesqServico", "modal: frmPesqServico",
                          "error: Tipo de Cardápio / Serviço deve ser informado."}));
    QCOMPARE(TakeTrace(), QStringList());
    QCOMPARE(AssociationsOf(b, c.code), QStringList());
}

void tst_CadastroAutoCli::validatesListBeforeClient_data() {
    QTest::addColumn<bool>("lista");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("errors");
    // The name of the widget that should hold the focus once the errors were shown, which is where
    // the user has to correct something.
    QTest::addColumn<QString>("focus");
    QTest::newRow("Lista empty, blank client")
        << true << "" << QStringList{"error: Tipo de Cardápio / Serviço deve ser informado."}
        << "rbtLTipoCardServ";
    QTest::newRow("Todos, blank client")
        << false << "" << QStringList{"error: Cliente deve ser informado."} << "medCliente";
    QTest::newRow("Todos, unknown client")
        << false << "11144477735" << QStringList{"error: Cliente não cadastrado."} << "medCliente";
    // Moving the focus to "Lista" leaves the client edit, whose own check speaks first.
    QTest::newRow("Lista empty, unknown client")
        << true << "11144477735"
        << QStringList{"error: Cliente não cadastrado.",
                       "error: Tipo de Cardápio / Serviço deve ser informado."}
        << "medCliente";
}

void tst_CadastroAutoCli::validatesListBeforeClient() {
    QFETCH(bool, lista);
    QFETCH(QString, client);
    QFETCH(QStringList, errors);
    QFETCH(QString, focus);
    OpenScreen(Engine(QStringLiteral("sqlite")));
    const QStringList shownBefore = ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE"));
    QString focused;
    QStringList entries;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        // "Lista" is chosen without opening the picker, so its list is still empty when the dialog
        // is confirmed.
        if (lista) QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
        TypeClient(dlg, client);
        // Removes the entry for the dialog itself and anything earlier, so the expected errors are
        // exactly those that confirming brought up.
        m_dialogs->ClearShown();
        TakeTrace();
        Confirm(dlg);
        focused = dlg.focusWidget() ? dlg.focusWidget()->objectName() : QString();
        entries << (dlg.isVisible() ? "open" : "closed") << dlg.medCliente->Text() << dlg.edtCliente->text()
                << (dlg.rbtLTipoCardServ->isChecked() ? "Lista" : "Todos");
        dlg.reject();
    });
    QCOMPARE(m_dialogs->Shown(), errors);
    QCOMPARE(focused, focus);
    // A refused confirmation keeps the typed inscription and the choice, and leaves the name empty
    // because no client was found.
    QCOMPARE(entries, (QStringList{"open", client, "", lista ? "Lista" : "Todos"}));
    // Nothing reached the server, and the main screen is as it was.
    const QStringList trace = TakeTrace();
    // Only the two calls that register and reload are ruled out, not every line of the trace.
    QVERIFY2(!trace.join(u' ').contains(QLatin1String("CadastroAuto")), qPrintable(trace.join(u'\n')));
    QVERIFY2(!trace.join(u' ').contains(QLatin1String("GetCliente")), qPrintable(trace.join(u'\n')));
    QCOMPARE(ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE")), shownBefore);
}

void tst_CadastroAutoCli::clientEntryMasksAndName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("mask");       // after leaving the edit
    QTest::addColumn<QString>("display");    // what the edit shows then
    QTest::addColumn<QString>("clientCode"); // the client found
    const demo::Client person = demo::ClientOf(3);
    const demo::Client company = demo::ClientOf(1);
    // Ties the client numbers 3 and 1 to the named demo constants. Should the seed change, this
    // fails here instead of in a puzzling comparison of masks.
    QCOMPARE(person.code, QString::fromLatin1(demo::PersonClient));
    QCOMPARE(company.code, QString::fromLatin1(demo::CompanyClient));
    QTest::newRow("CPF") << person.inscription << zul::text::MascaraCpf
                         << zul::text::FormatMaskText(zul::text::MascaraCpf, person.inscription)
                         << person.code;
    QTest::newRow("CNPJ") << company.inscription << zul::text::MascaraCnpj
                          << zul::text::FormatMaskText(zul::text::MascaraCnpj, company.inscription)
                          << company.code;
    // Several clients have this inscription, and the one with the lowest code is expected. The
    // test later searches the trace for the codes of the others.
    QTest::newRow("shared inscription, lowest code")
        << demo::SharedInscription << zul::text::MascaraCpf
        << zul::text::FormatMaskText(zul::text::MascaraCpf, demo::SharedInscription)
        << demo::SharedInscriptionLowestClient;
}

void tst_CadastroAutoCli::clientEntryMasksAndName() {
    QFETCH(QString, typed);
    QFETCH(QString, mask);
    QFETCH(QString, display);
    QFETCH(QString, clientCode);
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    // Client codes are numbers written as text, so the number leads back to the seeded client and
    // its name.
    int number = clientCode.toInt();
    const QString name = demo::ClientOf(number).name;
    QStringList steps;
    // Records one step as mask, shown text and name, for example "left: [mask] formatted
    // inscription | name". Comparing the whole list at the end shows at which step the edit went
    // wrong.
    auto state = [&](TfrmCadastroAutoCli& dlg, const char* step) {
        steps << QStringLiteral("%1: [%2] %3 | %4")
                     .arg(QLatin1String(step), dlg.medCliente->EditMask(),
                          dlg.medCliente->DisplayText().trimmed(), dlg.edtCliente->text());
    };
    // The mask in use while the edit has the focus. On leaving, the edit changes to the one that
    // fits the inscription, and on entering it comes back to this.
    const QString typing = zul::text::PictPess(QStringLiteral("I"));
    bool registered = false;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        Focus(dlg.medCliente);
        state(dlg, "entered");
        QTest::keyClicks(dlg.medCliente, typed);
        QTest::keyClick(dlg.medCliente, Qt::Key_Tab); // leaves for the next control
        state(dlg, "left");
        Focus(dlg.medCliente);
        state(dlg, "entered again");
        // One character changed empties the name at once.
        dlg.medCliente->setCursorPosition(int(typed.size())); // just after the last digit
        QTest::keyClick(dlg.medCliente, Qt::Key_Backspace);
        // The new digit must differ from the old one or nothing would change: a final 0 becomes 1,
        // and any other digit becomes 0. The expected step at the end is built by the same rule.
        QTest::keyClick(dlg.medCliente, typed.back() == u'0' ? Qt::Key_1 : Qt::Key_0);
        state(dlg, "changed");
        // Restores the true last digit, so the confirmation finds the client again although the
        // name was emptied in between.
        QTest::keyClick(dlg.medCliente, Qt::Key_Backspace);
        QTest::keyClicks(dlg.medCliente, typed.right(1));
        Confirm(dlg); // validates again and registers the client found
        registered = !dlg.isVisible();
    });
    QCOMPARE(steps, (QStringList{
                        QStringLiteral("entered: [%1]  | ").arg(typing),
                        QStringLiteral("left: [%1] %2 | %3").arg(mask, display, name),
                        QStringLiteral("entered again: [%1] %2 | %3").arg(typing, typed, name),
                        QStringLiteral("changed: [%1] %2 | ")
                            .arg(typing, typed.chopped(1) + (typed.back() == u'0' ? u'1' : u'0')),
                    }));
    QVERIFY(registered);
    QCOMPARE(AssociationsOf(b, clientCode).size() > 0, true);
    // The client code is the last argument of the registration, so it is searched with its comma
    // and closing bracket and can't match as part of another value.
    QVERIFY(m_trace.join(u' ').contains(QStringLiteral(",%1)").arg(clientCode)));
    // Only one client of a shared inscription got the registration.
    if (typed == QLatin1String(demo::SharedInscription))
        for (const char* other : demo::SharedInscriptionClients)
            if (QLatin1String(other) != clientCode)
                QVERIFY2(!m_trace.join(u' ').contains(QLatin1String(other)), other);
}

void tst_CadastroAutoCli::lookupFillsInscriptionAndName() {
    OpenScreen(Engine(QStringLiteral("sqlite")));
    const demo::Client c = demo::ClientOf(7);
    QStringList listed;
    QStringList after;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        // Queued before the click on the search button, since the list is modal and its script
        // must be ready when it opens.
        m_dialogs->QueueModal([&](QDialog& list) {
            auto* grid = list.findChild<zul::ui::TDBGrid*>(QStringLiteral("dbgPesquisa"));
            zul::DataSet& ds = *grid->GetDataSet();
            ds.FetchAll();
            const int col = zul::ui::IndiceCol(grid, QStringLiteral("NRINSJURCLIE"));
            int row = -1;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString text = grid->model()->index(r, col).data().toString();
                listed << text;
                // The grid shows inscriptions formatted, so the wanted client is formatted by the
                // mask of its kind before comparing. The loop does not stop at the match because
                // it also collects every text for the checks at the end.
                if (text == zul::text::FormatMaskText(zul::text::PictPess(c.kind), c.inscription)) row = r;
            }
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, col)).center());
            // The click only makes the row current; Return then takes it and closes the list.
            QTest::keyClick(grid, Qt::Key_Return);
            return list.result();
        });
        QTest::mouseClick(dlg.BtpCliente, Qt::LeftButton);
        // The edit receives the plain inscription without separators, and the name is there before
        // the edit is ever left.
        after << dlg.medCliente->Text() << dlg.edtCliente->text();
        // Leaving the edit looks the inscription up again.
        Focus(dlg.medCliente);
        TakeTrace();
        QTest::keyClick(dlg.medCliente, Qt::Key_Tab);
        // The parameter shows that the query was run with the plain inscription, and the code
        // shows that it landed on the chosen client.
        after << dlg.qryPesqClie->ParamByName(QStringLiteral("P_NRINSJURCLIE")).AsString()
              << dlg.edtCliente->text()
              << dlg.qryPesqClie->FieldByName(QStringLiteral("CDCLIENTE"))->AsString();
        dlg.reject();
    });
    QCOMPARE(m_dialogs->Shown(), (QStringList{"modal: frmCadastroAutoCli", "modal: frmPesquisar"}));
    QCOMPARE(after, (QStringList{c.inscription, c.name, c.inscription, c.name, c.code}));
    // Every client with an inscription is listed, each through the mask of its kind.
    QVERIFY(listed.size() >= SeededClients - 2);
    QVERIFY(
        listed.contains(zul::text::FormatMaskText(zul::text::MascaraCnpj, demo::ClientOf(1).inscription)));
    QVERIFY(listed.contains(zul::text::FormatMaskText(zul::text::MascaraCpf, demo::ClientOf(3).inscription)));
}

void tst_CadastroAutoCli::serverFailureKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error"); // start of the error shown
    // An empty start accepts any error text, because the wording for a lost connection is not
    // fixed by this test. The other row checks the beginning of the server's own message.
    QTest::newRow("server stopped") << "stopped"
                                    << "";
    QTest::newRow("offering gone")
        << "refused"
        << "Cadastro automático: a filial 0002 não oferece o tipo de cardápio / serviço";
}

void tst_CadastroAutoCli::serverFailureKeepsTheDialogOpen() {
    QFETCH(QString, failure);
    QFETCH(QString, error);
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    const demo::Client c = FreeClient(51);
    const QString key = QString::fromLatin1(demo::Branch0002Offerings[2]);
    const QStringList shownBefore = ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE"));
    const int rowBefore = frmClienteServ->cdsTipoCardServ->RecNo();
    QStringList entries;
    QStringList trace;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
        QueuePicker({key});
        QTest::mouseClick(dlg.btnTipoCardServ, Qt::LeftButton);
        TypeClient(dlg, c.inscription);
        QTest::keyClick(dlg.medCliente, Qt::Key_Tab);
        // The failure is brought about only after the list was picked and the client found, so
        // that the registration call is the step that meets it.
        if (failure == QLatin1String("stopped")) {
            b.server->Kill();
        } else {
            // The offering leaves the branch after the dialog listed it (its associations with it).
            Exec(b.Sql(),
                 QStringLiteral(
                     "DELETE FROM CLIESERV WHERE CDFILIAL = ? AND CDTIPOCARD || '-' || CDSERVFILI = ?"),
                 {QString::fromLatin1(Branch), key});
            Exec(b.Sql(), QStringLiteral("DELETE FROM TIPOCARDSERV WHERE CDFILIAL = ? AND CDTIPOSERV = ?"),
                 {QString::fromLatin1(Branch), key});
        }
        // From here on both records hold only what the confirmation causes: one error, and one
        // call between the two lines of the animation.
        m_dialogs->ClearShown();
        TakeTrace();
        Confirm(dlg);
        trace = TakeTrace();
        // Taken while the dialog is still open: list, inscription, name and choice must have
        // survived the failure so that the user can simply try again.
        entries << (dlg.isVisible() ? "open" : "closed") << dlg.ListaTipoServ() << dlg.medCliente->Text()
                << dlg.edtCliente->text() << (dlg.rbtLTipoCardServ->isChecked() ? "Lista" : "Todos")
                << (zul::ui::BusyIndicator::IsVisible() ? "busy" : "idle");
        dlg.reject();
        entries << dlg.ListaTipoServ(); // closing empties it
    });
    QCOMPARE(entries, (QStringList{"open", "_" + key + "_", c.inscription, c.name, "Lista", "idle", ""}));
    QCOMPARE(m_dialogs->Shown().size(), 1);
    QVERIFY2(m_dialogs->Shown().first().startsWith("error: " + error),
             qPrintable(m_dialogs->Shown().first()));
    QCOMPARE(trace.mid(0, 1), QStringList{"busy 6"});
    QVERIFY(trace.at(1).startsWith(QLatin1String("CadastroAuto(")));
    // The animation has to go even though the call failed, and no reload may follow a registration
    // that did not succeed.
    QCOMPARE(trace.mid(2), QStringList{"busy off"});
    // The main screen is untouched and nothing was registered.
    QCOMPARE(ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE")), shownBefore);
    QCOMPARE(frmClienteServ->cdsTipoCardServ->RecNo(), rowBefore);
    QCOMPARE(AssociationsOf(b, c.code), QStringList());
}

void tst_CadastroAutoCli::failedReloadThenConfirmAgainRegistersNothingTwice() {
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    const demo::Client c = FreeClient(52);
    const QStringList shownBefore = ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE"));
    QStringList first, second;
    QStringList entries;
    bool killOnReload = false;
    Observe([&](const QString& method) {
        // The server goes away between the registration and the reload.
        if (killOnReload && method == QLatin1String("GetCliente")) {
            // Cleared before the kill so that it happens only once. The second confirmation
            // reloads through the same observer and has to get through.
            killOnReload = false;
            b.server->Kill();
        }
    });
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        TypeClient(dlg, c.inscription);
        QTest::keyClick(dlg.medCliente, Qt::Key_Tab);
        m_dialogs->ClearShown();
        TakeTrace();
        killOnReload = true;
        Confirm(dlg);
        first = TakeTrace();
        entries << (dlg.isVisible() ? "open" : "closed") << dlg.medCliente->Text() << dlg.edtCliente->text()
                << QString::number(m_dialogs->Shown().size());
        // Counted straight in the database while the server is down: the three offerings are
        // already registered, although the dialog is still open with an error.
        entries << QString::number(AssociationsOf(b, c.code).size());
        QCOMPARE(ColumnOf(*frmClienteServ->cdsClieServ, QStringLiteral("CDCLIENTE")), shownBefore);
        // The new server may listen on another port, and Restart passes it to the running session,
        // so the dialog that is still open can reach it.
        b.Restart();
        Confirm(dlg);
        second = TakeTrace();
        entries << (dlg.isVisible() ? "open" : "closed");
    });
    QCOMPARE(entries, (QStringList{"open", c.inscription, c.name, "1", "3", "closed"}));
    QCOMPARE(first.mid(0, 4),
             (QStringList{"busy 6", QStringLiteral("CadastroAuto(0001,0002,true,,%1)").arg(c.code),
                          "busy off", first.value(3)}));
    // The list above compares this entry with itself, so its content is checked here by its
    // beginning only; the row it asks for does not matter. A shorter trace gives an empty string
    // and fails here.
    QVERIFY(first.value(3).startsWith(QLatin1String("GetCliente(0001,0002,")));
    QCOMPARE(first.size(), 4);
    // The list goes back as the first call left it (the keys it registered); under "Todos" the
    // server does not read it.
    QStringList registered;
    for (const char* key : demo::Branch0002Offerings)
        registered << QLatin1String(key);
    QCOMPARE(second.mid(0, 3),
             (QStringList{
                 "busy 6",
                 QStringLiteral("CadastroAuto(0001,0002,true,_%1_,%2)").arg(registered.join(u'_'), c.code),
                 "busy off"}));
    // Sent twice, registered once: each offering of the branch holds the client one time.
    QStringList expected;
    for (const char* key : demo::Branch0002Offerings)
        expected << OfferingOf(QLatin1String(key));
    QCOMPARE(AssociationsOf(b, c.code), expected);
}

void tst_CadastroAutoCli::fiveHundredOfferingsInOneCallAndOneTransaction() {
    // A branch of its own with 500 offerings, on a database of its own.
    Backend big = MakeBackend(ScratchDatabase::Engine::Sqlite, 20, QStringLiteral("big"));
    QSqlDatabase db = big.Sql();
    Exec(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL) "
                            "VALUES ('0030', 'Central Grande', 'N', 'S', NULL)"));
    Exec(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL) "
                            "VALUES ('0031', 'Escola Grande', 'N', 'N', '0030')"));
    Exec(db, QStringLiteral(
                 "INSERT INTO TIPOCARD (CDTIPOCARD, NMTIPOCARD) VALUES ('GRANDE', 'Cardápio grande')"));
    // One transaction for the thousand inserts spares a commit for each of them.
    QVERIFY(db.transaction());
    for (int i = 1; i <= 500; ++i) {
        // Pads the number to three digits, so 1 gives "S001" and 250 gives "S250", the one the
        // trigger below refuses.
        const QString service = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        Exec(db,
             QStringLiteral("INSERT INTO SERVFILI (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('0031', ?, ?)"),
             {service, QStringLiteral("Serviço %1").arg(i)});
        Exec(db,
             QStringLiteral("INSERT INTO TIPOCARDSERV (CDFILIAL, CDTIPOCARD, CDSERVFILI, CDTIPOSERV) "
                            "VALUES ('0031', 'GRANDE', ?, ?)"),
             {service, QStringLiteral("GRANDE-") + service});
    }
    QVERIFY(db.commit());
    // One association in the middle is refused by the database: a run in one transaction writes none.
    Exec(db,
         QStringLiteral("CREATE TRIGGER RECUSA_S250 BEFORE INSERT ON CLIESERV WHEN NEW.CDSERVFILI = 'S250' "
                        "BEGIN SELECT RAISE(ABORT, 'associação recusada pelo teste'); END"));
    const demo::Client c = demo::ClientOf(15);
    // Gives total and distinct services as one string. "500/500" means that every offering is
    // there once; a duplicate would make the first number larger than the second.
    auto count = [&] {
        return Rows(db,
                    QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT CDSERVFILI) FROM CLIESERV "
                                   "WHERE CDFILIAL = '0031' AND CDCLIENTE = ?"),
                    {c.code})
            .first();
    };

    OpenScreen(big, QStringLiteral("0031"));
    QCOMPARE(frmClienteServ->cdsTipoCardServ->RecordCount(), 500);
    QStringList runs;
    auto run = [&] {
        m_dialogs->ClearShown();
        TakeTrace();
        RunDialog([&](TfrmCadastroAutoCli& dlg) {
            TypeClient(dlg, c.inscription);
            Confirm(dlg);
            // A refused registration leaves the dialog open, and the script must close it for the
            // modal run to end.
            if (dlg.isVisible()) dlg.reject();
        });
        const QStringList trace = TakeTrace();
        // Condenses one run into a line such as "1 call(s), 0/0, error": how often the server was
        // asked, what the database holds now, and whether an error was shown.
        runs << QStringLiteral("%1 call(s), %2, %3")
                    .arg(trace.filter(QStringLiteral("CadastroAuto(")).size())
                    .arg(count(),
                         m_dialogs->Shown().filter(QStringLiteral("error:")).isEmpty() ? "ok" : "error");
    };
    // Three runs with the same client: refused by the trigger, accepted once the trigger is gone,
    // then repeated. The last must add nothing to the 500 associations and still raise no error.
    run();
    Exec(db, QStringLiteral("DROP TRIGGER RECUSA_S250"));
    run();
    run();
    QCOMPARE(runs,
             (QStringList{"1 call(s), 0/0, error", "1 call(s), 500/500, ok", "1 call(s), 500/500, ok"}));

    // The host goes first because it still uses the server; after that come the process and then
    // the connection. Cleanup resets the host again, which does nothing to an empty pointer.
    m_host.reset();
    QCOMPARE(big.server->Terminate(), 0);
    zul::db::CloseDatabase(big.connection);
}

void tst_CadastroAutoCli::keyboardAloneRegistersByTodosAndByLista() {
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    const demo::Client todos = FreeClient(53);
    const demo::Client lista = FreeClient(54);
    // Relies on the dialog opening with the focus on the menu type/service choice, from where one
    // Tab leads to the client. The focused widget is asked for anew at each key because the Tab
    // has moved it, and Return in the edit confirms the dialog.
    auto typeAndConfirm = [](TfrmCadastroAutoCli& dlg, const QString& inscription) {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(dlg.focusWidget(), inscription);
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    };
    RunDialog([&](TfrmCadastroAutoCli& dlg) { typeAndConfirm(dlg, todos.inscription); });
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        // Arrow to "Lista", F3 for its list, Tab to the grid, Space marks the first offering,
        // Ctrl+Enter confirms it.
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Right);
        QVERIFY(dlg.rbtLTipoCardServ->isChecked());
        m_dialogs->QueueModal([](QDialog& d) {
            d.activateWindow();
            (void)QTest::qWaitForWindowActive(&d);
            // Tab from the ordering choice to the grid.
            for (int i = 0;
                 i < 5 && d.focusWidget() && d.focusWidget()->objectName() != QLatin1String("dbgArquivo");
                 ++i)
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            QWidget* grid = d.focusWidget();
            QTest::keyClick(grid, Qt::Key_Space);
            QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
            return d.result();
        });
        QTest::keyClick(dlg.focusWidget(), Qt::Key_F3);
        // The picker took the activation away. The dialog needs it back before more keys are sent,
        // or they would not act on its focused control.
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.ListaTipoServ(), QStringLiteral("_%1_").arg(demo::Branch0002Offerings[0]));
        typeAndConfirm(dlg, lista.inscription);
    });
    // Every dialog that came up had a script waiting for it, so no unexpected message stood in the
    // way of the keyboard.
    QCOMPARE(m_dialogs->Unscripted(), QStringList());
    QCOMPARE(AssociationsOf(b, todos.code).size(), 3);
    QCOMPARE(AssociationsOf(b, lista.code),
             QStringList{OfferingOf(QLatin1String(demo::Branch0002Offerings[0]))});
}

void tst_CadastroAutoCli::failedSetUpStillOpensTheDialog() {
    Backend& b = Engine(QStringLiteral("sqlite"));
    OpenScreen(b);
    // Killed after the main screen has loaded its own data, so the first call to fail is the one
    // that fills the dialog's list of offerings.
    b.server->Kill();
    QStringList seen;
    RunDialog([&](TfrmCadastroAutoCli& dlg) {
        seen << dlg.medCdFilial->Text() << (dlg.cdsTipoCardServAux->Active() ? "loaded" : "not loaded");
        // The list of an unloaded dataset is reported empty by the picker, which does not open.
        QTest::mouseClick(dlg.rbtLTipoCardServ, Qt::LeftButton);
        QTest::mouseClick(dlg.btnTipoCardServ, Qt::LeftButton);
        seen << dlg.ListaTipoServ();
        dlg.reject();
    });
    QCOMPARE(seen, (QStringList{Branch, "not loaded", ""}));
    const QStringList shown = m_dialogs->Shown();
    // The order tells the course: the error of the failed loading comes before the dialog is
    // shown, and the third entry comes from the picker button. No entry for the picker itself
    // appears.
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown.at(0).startsWith(QLatin1String("error: ")), qPrintable(shown.at(0)));
    QCOMPARE(shown.mid(1), (QStringList{"modal: frmCadastroAutoCli",
                                        "error: Não há tipo de cardápio / serviço cadastrado(a)."}));
    // The call was tried once and not repeated, neither when the dialog appeared nor when the
    // picker button was pressed.
    QCOMPARE(TakeTrace().filter(QStringLiteral("GetTipoCardServAux")),
             QStringList{"GetTipoCardServAux(0001,0002)"});
}

void tst_CadastroAutoCli::launcherWithoutTheMainScreenOpensNothing() {
    // This test never calls OpenScreen, and the pointer must be null after earlier tests as well,
    // which shows that taking down the host also clears it.
    QCOMPARE(frmClienteServ, nullptr);
    QString error;
    try {
        CriaCadastroAutoCli();
    } catch (const zul::Exception& e) {
        // Without an exception the text stays empty and the comparison below fails, so the
        // launcher can't pass by quietly doing nothing.
        error = e.Message();
    }
    QCOMPARE(error, QStringLiteral("A tela Clientes por Serviço não está aberta."));
    QCOMPARE(m_dialogs->Shown(), QStringList());
    QCOMPARE(frmCadastroAutoCli, nullptr);
}

// Creates the application object and runs the tests. The class is declared in a source file
// instead of a header, so the output of moc has to be included at its end.
QTEST_MAIN(tst_CadastroAutoCli)
#include "tst_CadastroAutoCli.moc"
