// The clients-per-service screen driven as a user drives it, through the real host, module
// loader and IniProc, against a real application server on a seeded database: start-up, the
// cascade of the three lists, adding and removing associations, and which commands are on.

#include "DemoFacts.h"
#include "MainWindow.h"
#include "ScreenHarness.h"
#include "platform/data/DataSource.h"
#include "platform/net/TNetConnection.h"
#include "platform/session/Session.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TMessages.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>

using zul::schema::ScratchDatabase;
namespace demo = zul::schema::demo;

namespace {

// What opening the screen records when the central is 0001. The entries are joined by a bar and
// Split() takes them apart again. The first GetCliente carries an empty branch because the menu
// types are opened before the branch list has a current row; the second follows once 0002 is
// current. A session on branch 0003 expects the same text, since its central is 0001 too.
const QString kStartTrace0001 =
    QStringLiteral("busy 0|idle|GetTipoCardServ(0001)|busy 6|GetCliente(0001,,ALMOCO,S01)|"
                   "idle|busy 6|GetCliente(0001,0002,ALMOCO,S01)|idle");

// Opens the cell editor (F2) and types into it.
void TypeInCell(QWidget* grid, const QString& text) {
    // F2 goes to the grid, but the text goes to whatever holds the focus afterwards, which is the
    // cell editor when one opened. The focus widget is therefore looked up after the first key and
    // not before it.
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Turns "a|b" into two entries and an empty text into an empty list. The special case matters
// because QString::split gives one empty string for an empty text, which would never equal the
// empty list that stands for "no dialog was shown".
QStringList Split(const QString& text) {
    return text.isEmpty() ? QStringList() : text.split(u'|');
}

// Reads from the current record, so the answer depends on where the data set is positioned.
// Callers that want a given row have to locate it first.
QString Field(zul::DataSet* ds, const char* name) {
    return ds->FieldByName(QLatin1String(name))->AsString();
}

// Collects one field over the fetched rows by row number, without moving to each record in turn. A
// closed data set gives an empty list, so "closed" and "open without rows" look the same to the
// caller.
QStringList Column(zul::DataSet* ds, const char* name) {
    QStringList values;
    if (!ds->Active()) return values;
    for (int row = 0; row < ds->FetchedRowCount(); ++row)
        values << ds->ValueAt(row, ds->FieldByName(QLatin1String(name))->Index()).toString();
    return values;
}

// A port nobody listens on.
int ClosedPort() {
    // Listening on port 0 makes the system choose a free port. The number is read while the probe
    // is still listening; the probe is destroyed on return, which closes the port again and leaves
    // its number for a connection attempt that has to fail.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// One harness, with its database and application server, serves the whole run, while each test
// starts a host of its own and cleanup() stops it. Qt Test runs the slots in the order declared
// here and calls a slot ending in _data first, to fill the rows of the test it is named after.
// Since the database is shared, a test that adds an association also removes it, and cleanup()
// compares the total with the one taken at the start.
class tst_ClienteServ : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void compositionAndTexts();
    void startUp_data();
    void startUp();
    void refusalShowsNoScreenAndIniProcWorksAgain_data();
    void refusalShowsNoScreenAndIniProcWorksAgain();
    void unreachableServerIsReportedByTheFirstCall();
    void closingDisconnectsAndReopeningConnectsAnew();

    void cascade_data();
    void cascade();
    void branchFilterQuotesTheCode();
    void failedClientLoadClosesTheClients();

    void insertByTypedInscription();
    void insertByEllipsisSearch();
    void refusedInscriptions_data();
    void refusedInscriptions();
    void sharedInscriptionTakesTheLowestCode();
    void deletion_data();
    void deletion();
    void failedSendStaysPendingAndGoesWithTheNextChange();
    void cancelUndoesEveryUnsentChange();
    void editingIsSilentlyRefused();
    void keyboardInsertTypeConfirmAndDelete();
    void searchAndVerifyPerGrid_data();
    void searchAndVerifyPerGrid();
    void inscriptionTexts();
    void twoHostsInsertTheSameAssociation();

    void commandRules_data();
    void commandRules();

    void firebirdStartUpAndInsertion();
    void pictureDuringAnInsertion();

private:
    // Starts a host whose session is on the given branch and opens the screen.
    void Start(const QString& branch);
    // Inserts a row in the client grid and types the inscription; leaves the column when asked.
    void InsertTyping(const QString& inscription, bool leaveColumn);
    // Positions the two lists on a branch and menu type/service, as the registration dialog does.
    void GoTo(const QString& branch, const QString& card, const QString& service);
    // Deletes the current client row and answers Yes to the question. The caller positions the
    // list beforehand.
    void DeleteCurrent();

    // Created in initTestCase() and released in cleanupTestCase(), so it outlives the single
    // tests.
    std::unique_ptr<ScreenHarness> h;
    // Number of associations in the seeded database, taken once before any test has run and used
    // as the reference in cleanup().
    int m_associations = 0;
};

// The seed must hold associations: with none, the total compared in cleanup() would start from
// zero, and tests that read an existing client row, such as the "associated already" case, would
// have nothing to work on.
void tst_ClienteServ::initTestCase() {
    h = std::make_unique<ScreenHarness>(ScratchDatabase::Engine::Sqlite, 60);
    m_associations = h->Associations();
    QVERIFY(m_associations > 0);
}

// Qt Test calls this after each test and after each data row, also when the test failed half way.
// The host is stopped first, so the count is taken when the screen can no longer change anything.
void tst_ClienteServ::cleanup() {
    h->StopHost();
    // Every test leaves the server's associations as it found them.
    QCOMPARE(h->Associations(), m_associations);
}

void tst_ClienteServ::cleanupTestCase() {
    h.reset();
}

// A failed QVERIFY in a helper leaves the helper and not the test that called it. When opening
// fails here, the checks that follow in the caller still run, so the first failure reported is the
// one to look at.
void tst_ClienteServ::Start(const QString& branch) {
    h->StartHost(branch);
    QVERIFY(h->Open());
}

// Begins an insertion and optionally types the inscription. The grid takes the focus first because
// the insert command is off while another list has it. With an empty inscription the row stays
// blank, which is how tests get an insertion just to cancel it. Leaving the column is optional
// because the exit check runs there, and a test may want to reach the confirm command without it.
void tst_ClienteServ::InsertTyping(const QString& inscription, bool leaveColumn) {
    auto* grid = h->Grid("dbgClieServ");
    h->Focus(grid);
    CLICK("sbtIncluir");
    QCOMPARE(h->Cds("cdsClieServ")->State(), zul::DataSetState::Insert);
    if (!inscription.isEmpty()) TypeInCell(grid, inscription);
    // Tab goes to the focused widget, which is the cell editor after typing, or the grid when
    // nothing was typed.
    if (leaveColumn) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Lets events posted by the keys be handled before the caller looks at the row or the dialogs.
    QApplication::processEvents();
}

// The branch has to be located first: moving to it sets a filter on the menu types so that just
// its own remain, and a card and service looked up earlier would be searched among those of the
// previous branch. The trace of both moves is dropped, so the caller starts with an empty one.
void tst_ClienteServ::GoTo(const QString& branch, const QString& card, const QString& service) {
    QVERIFY(h->Query("qryFiliaisAgre")->Locate(QStringLiteral("CDFILIAL"), branch));
    QVERIFY(h->Cds("cdsTipoCardServ")
                ->Locate(QStringLiteral("CDTIPOCARD;CDSERVFILI"), QVariantList{card, service}));
    h->TakeTrace();
}

// The answer is queued before the click because the question comes up inside the click and needs
// an answer there. A test that has just confirmed an insertion can call this directly, as the new
// row is then the current one.
void tst_ClienteServ::DeleteCurrent() {
    h->Focus(h->Grid("dbgClieServ"));
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtExcluir");
}

// ---- composition ------------------------------------------------------------------------------

void tst_ClienteServ::compositionAndTexts() {
    // Pins names, texts, layout and options of the freshly opened screen. Other tests find
    // controls by these names and compare dialogs with these texts, so a change here usually
    // reaches them too.
    Start(demo::CentralWithBranches);
    QWidget* screen = h->Screen();
    QCOMPARE(screen->windowTitle(), QStringLiteral("Clientes por Serviço"));
    QCOMPARE(h->Find<QLabel>("lblCodTela")->text(), QStringLiteral("ZUL02400"));
    QCOMPARE(h->Find<QLabel>("lblFilial")->text(), QStringLiteral("Central de Alimentação Escolar"));
    QVERIFY(!h->Find<QLabel>("lblFilial")->isEnabled());
    QVERIFY(h->Find<QLabel>("lblFilial")->font().bold());

    auto* med = h->Find<zul::ui::TMaskEdit>("medCdFilial");
    // The mask has four character positions, in step with the maximum length of 4 checked below.
    QCOMPARE(med->EditMask(), QStringLiteral(">aaaa;0; "));
    QCOMPARE(med->MaxLength(), 4);
    // The selector, its button and the name are off after opening. The cascade and command tests
    // therefore enable the selector themselves before they can enter it.
    QVERIFY(!med->isEnabled());
    QVERIFY(!h->Find<QWidget>("btnFilial")->isEnabled());
    QVERIFY(!h->Find<QLineEdit>("edtNmFilial")->isEnabled());

    // Covers controls as well as objects with no visible part, such as queries, data sources and
    // the connection. They are looked up below the screen, so each must have it as a direct or
    // indirect parent.
    const QStringList components{"panFilial",      "Panel3",        "panCli",          "Splitter1",
                                 "Splitter2",      "dbgPadrao",     "dbgTipoCardServ", "dbgClieServ",
                                 "dbnPadrao",      "dbtNome",       "panNavigator",    "qryFiliaisAgre",
                                 "qryFilial",      "qryCentral",    "qryPesqClie",     "cdsTipoCardServ",
                                 "cdsClieServ",    "cdsValidaClie", "dtsPadrao",       "dtsFilial",
                                 "dtsCentral",     "dtsPesqClie",   "dtsTipoCardServ", "dtsClieServ",
                                 "netClienteServ", "msgPadrao",     "msgManutencao",   "sbtAutomatico",
                                 "mnuAutomatico",  "mnuLinha5",     "mnuManutencao"};
    for (const QString& name : components)
        QVERIFY2(screen->findChild<QObject*>(name), qPrintable(name));

    // Selector strip on top; branches left; menu types/services above clients on the right.
    auto* s1 = h->Find<QSplitter>("Splitter1");
    auto* s2 = h->Find<QSplitter>("Splitter2");
    QCOMPARE(s1->orientation(), Qt::Horizontal);
    QCOMPARE(s2->orientation(), Qt::Vertical);
    QCOMPARE(s1->handleWidth(), 2);
    QCOMPARE(s2->handleWidth(), 2);
    // The grid sits somewhere inside the first pane, under its title panel, so ancestry is tested
    // here. The menu type grid is itself a pane and is compared directly.
    QVERIFY(s1->widget(0)->isAncestorOf(h->Grid("dbgPadrao")));
    QCOMPARE(s1->widget(1), s2);
    QCOMPARE(s2->widget(0), h->Grid("dbgTipoCardServ"));
    QVERIFY(s2->widget(1)->isAncestorOf(h->Grid("dbgClieServ")));
    // Both positions are translated to the screen's coordinates, because y values relative to
    // different parents could not be compared.
    const QPoint top = h->Find<QWidget>("panFilial")->mapTo(screen, QPoint(0, 0));
    QVERIFY(top.y() < s1->mapTo(screen, QPoint(0, 0)).y());
    QCOMPARE(h->Find<QFrame>("Panel3")->findChild<QLabel*>()->text(), QStringLiteral("Filial Agregada"));
    QCOMPARE(h->Find<QFrame>("panCli")->findChild<QLabel*>()->text(), QStringLiteral("Cliente"));

    // Columns: field, title, width, read-only; and the grid options.
    auto columns = [](zul::ui::TDBGrid* g) {
        // Writes each column as one line, so that a mismatch shows the whole column. The read-only
        // company name gives: NMRAZSOCCLIE "Razão Social" 220 ro. A column that can be edited ends
        // after the width.
        QStringList out;
        for (int i = 0; i < g->ColumnCount(); ++i)
            out << QStringLiteral("%1 \"%2\" %3%4")
                       .arg(g->Columns(i)->FieldName(), g->Columns(i)->Title())
                       .arg(g->Columns(i)->Width())
                       .arg(g->Columns(i)->ReadOnly() ? QStringLiteral(" ro") : QString());
        return out;
    };
    QCOMPARE(columns(h->Grid("dbgPadrao")), (QStringList{"CDFILIAL \"Código\" 55", "NMFILIAL \"Nome\" 200"}));
    QCOMPARE(columns(h->Grid("dbgTipoCardServ")),
             (QStringList{"DSTIPOSERV \"Tipo de Cardápio / Serviço\" 362"}));
    QCOMPARE(columns(h->Grid("dbgClieServ")),
             (QStringList{"NRINSJURCLIE \"Inscrição\" 140", "NMRAZSOCCLIE \"Razão Social\" 220 ro"}));
    using O = zul::ui::TDBGrid::Option;
    // Options shared by the three grids. The two upper lists add RowSelect; the client grid adds
    // Editing in its place, because a client is entered by typing in its cell. The branch grid
    // alone adds CancelOnExit.
    const zul::ui::TDBGrid::Options common = O::Titles | O::ColumnResize | O::ColLines | O::RowLines |
                                             O::Tabs | O::AlwaysShowSelection | O::ConfirmDelete;
    QCOMPARE(h->Grid("dbgPadrao")->GetOptions(), common | O::RowSelect | O::CancelOnExit);
    QCOMPARE(h->Grid("dbgTipoCardServ")->GetOptions(), common | O::RowSelect);
    QVERIFY(h->Grid("dbgTipoCardServ")->ReadOnly());
    QCOMPARE(h->Grid("dbgClieServ")->GetOptions(), common | O::Editing);

    // The screen's own command: button before print, menu item and separator at the menu's end.
    auto* auto_ = h->Find<zul::ui::TButtonFlat>("sbtAutomatico");
    QCOMPARE(auto_->size(), QSize(21, 21));
    QCOMPARE(auto_->Hint(), QStringLiteral("Cadastramento Automático"));
    QVERIFY(auto_->ShowHint());
    QVERIFY(!h->Find<QWidget>("sbtImprimir")->isEnabled());
    // Positions are counted from the end of the menu: the command is the last item but one, and
    // the separator closes the list.
    const QList<QAction*> items = h->Find<QMenu>("mnuManutencao")->actions();
    QCOMPARE(items.at(items.size() - 2)->objectName(), QStringLiteral("mnuAutomatico"));
    QCOMPARE(items.at(items.size() - 2)->text(), QStringLiteral("Ca&dastro Automático"));
    QCOMPARE(items.last()->objectName(), QStringLiteral("mnuLinha5"));
    QVERIFY(items.last()->isSeparator());
    // The index in the layout is compared, not the position in pixels: the command must come
    // immediately before the print button.
    auto* toolbar = h->Find<QWidget>("panMenu")->layout();
    QVERIFY(toolbar->indexOf(auto_) + 1 == toolbar->indexOf(h->Find<QWidget>("sbtImprimir")));

    // The message table, line for line.
    QCOMPARE(
        h->Find<zul::ui::TMessages>("msgPadrao")->Messages(),
        (QStringList{"Excl|Confirma exclusão?", "Cliente|Cliente", "Cliente_ni|Cliente deve ser informado.",
                     "Cliente_Ncad|Cliente não cadastrado.", "Cliente_ja_cad|Cliente já cadastrado.",
                     "FILIAL_ni|Filial deve ser informada.", "Fil_Ncad|Filial não cadastrada.",
                     "Fil_Cad_Mer|Filial não cadastrada como central de alimentação escolar.",
                     "N_Filial_Centr|Filial não está ligada a uma central de alimentação escolar. O "
                     "cadastro deve ser realizado na matriz.",
                     "NCli_cad|Não há cliente cadastrado."}));
    auto* net = h->Find<zul::TNetConnection>("netClienteServ");
    QCOMPARE(net->ServerName(), QStringLiteral("ZUL02400.rdmClienteServ"));
    // With exceptions off, a failed call has to surface as a dialog, which is what the tests with
    // an unreachable or stopped server look for.
    QVERIFY(!net->ThrowException());

    // Keyboard order: selector, branches, menu types/services, clients.
    QList<QWidget*> chain;
    // Walks Qt's focus chain from the selector and keeps the five named widgets in the order they
    // are met, each once. Widgets in between are passed over, so the check is about relative order
    // and not about being direct neighbours.
    for (QWidget* w = h->Find<QWidget>("medCdFilial"); chain.size() < 40; w = w->nextInFocusChain()) {
        for (const char* name : {"medCdFilial", "btnFilial", "dbgPadrao", "dbgTipoCardServ", "dbgClieServ"})
            if (w->objectName() == QLatin1String(name) && !chain.contains(w)) chain << w;
        if (chain.size() == 5) break;
    }
    QStringList order;
    for (QWidget* w : chain)
        order << w->objectName();
    QCOMPARE(order, (QStringList{"medCdFilial", "btnFilial", "dbgPadrao", "dbgTipoCardServ", "dbgClieServ"}));
    QCOMPARE(h->Dialogs().Shown(), QStringList());
}

// ---- start-up ---------------------------------------------------------------------------------

void tst_ClienteServ::startUp_data() {
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("central");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QStringList>("branches");

    // Three branches are listed and 0002, the first of them, becomes current, which explains the
    // branch in the second client load.
    QTest::newRow("on a central") << "0001"
                                  << "0001"
                                  << "Central Norte" << kStartTrace0001
                                  << QStringList{"0002", "0003", "0004"};
    // The session is on 0003, yet the selector must show 0001 and its name, and the server is
    // called with 0001. The data rows keep the session's branch and the central apart for this
    // reason.
    QTest::newRow("on an aggregated branch: the central's name")
        << "0003"
        << "0001"
        << "Central Norte" << kStartTrace0001 << QStringList{"0002", "0003", "0004"};
    // With no aggregated branch the trace ends at GetTipoCardServ: no client load follows.
    QTest::newRow("central without branches") << "0010"
                                              << "0010"
                                              << "Central Leste"
                                              << "busy 0|idle|GetTipoCardServ(0010)" << QStringList{};
}

void tst_ClienteServ::startUp() {
    QFETCH(QString, branch);
    QFETCH(QString, central);
    QFETCH(QString, name);
    QFETCH(QString, trace);
    QFETCH(QStringList, branches);

    Start(branch);
    // The trace is compared first, while it still holds nothing but what opening the screen
    // produced.
    COMPARE_TRACE(h->TakeTrace(), Split(trace));
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    QCOMPARE(h->Find<zul::ui::TMaskEdit>("medCdFilial")->Text(), central);
    QCOMPARE(h->Find<QLineEdit>("edtNmFilial")->text(), name);
    QCOMPARE(Column(h->Query("qryFiliaisAgre"), "CDFILIAL"), branches);
    if (!branches.isEmpty()) {
        // removeDuplicates() returns how many entries it took out. If all rows belong to one
        // branch, all but one go: three rows give 2, which is 3 - 1. Any second branch in the list
        // would lower the number removed.
        QCOMPARE(Column(h->Cds("cdsTipoCardServ"), "CDFILIAL").removeDuplicates(),
                 Column(h->Cds("cdsTipoCardServ"), "CDFILIAL").size() - 1);
        QCOMPARE(Column(h->Cds("cdsTipoCardServ"), "CDTIPOSERV"),
                 (QStringList{"ALMOCO-S01", "CAFE-S01", "LANCHE-S02"}));
        // The number of rows shown is compared with a count taken from the database for the same
        // central, branch, card and service.
        QCOMPARE(h->Cds("cdsClieServ")->RecordCount(), h->Associations("0001", "0002", "ALMOCO", "S01"));
        QVERIFY(h->Grid("dbgTipoCardServ")->isEnabled());
        QVERIFY(h->Grid("dbgClieServ")->isEnabled());
    }
    QVERIFY(h->Screen()->isVisible());
}

void tst_ClienteServ::refusalShowsNoScreenAndIniProcWorksAgain_data() {
    QTest::addColumn<QString>("branch");
    QTest::newRow("branch with no central") << QString(demo::BranchWithoutCentral);
    QTest::newRow("branch missing from FILIAL") << QString(demo::UnknownBranch);
}

void tst_ClienteServ::refusalShowsNoScreenAndIniProcWorksAgain() {
    QFETCH(QString, branch);
    // The text of the N_Filial_Centr message, with the "error: " that the recorded dialogs carry
    // in front for this kind.
    const QString refusal =
        QStringLiteral("error: Filial não está ligada a uma central de alimentação escolar. O "
                       "cadastro deve ser realizado na matriz.");
    h->StartHost(branch);
    // Opening is tried twice on the same host to show that a refusal leaves nothing behind that
    // would change the next attempt. TakeShown() empties the record, so each round sees its own
    // dialog.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!h->Open());
        ScreenHarness::Settle();
        QCOMPARE(h->Dialogs().TakeShown(), QStringList{refusal});
        QVERIFY(h->HostApp()->Window().MdiArea()->subWindowList().isEmpty());
    }
    // Two attempts give two busy and idle pairs and no server call: the central is looked for
    // before the application server is needed.
    COMPARE_TRACE(h->TakeTrace(), Split("busy 0|idle|busy 0|idle"));
    // The same module, now for a branch that has a central: the screen opens.
    zul::session::Session::Instance().SetBranch(demo::CentralWithBranches);
    // The branch was changed in the running session, without a new host, so this opening depends
    // on the session being read again.
    QVERIFY(h->Open());
    QCOMPARE(h->Dialogs().Shown(), QStringList());
}

void tst_ClienteServ::unreachableServerIsReportedByTheFirstCall() {
    // The number is taken before the host starts, since the host receives it as the port of its
    // application server.
    const int port = ClosedPort();
    h->StartHost(demo::CentralWithBranches, port);
    // The screen still opens, because the connection is first used by the GetTipoCardServ call.
    // The trace stops at that call: its failure also stops the branch list and the client loads,
    // so one dialog appears and not one per list.
    QVERIFY(h->Open());
    COMPARE_TRACE(h->TakeTrace(), Split("busy 0|idle|GetTipoCardServ(0001)"));
    const QStringList shown = h->Dialogs().Shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(
                 QStringLiteral("error: Não foi possível conectar ao servidor de aplicação 127.0.0.1:%1")
                     .arg(port)),
             qPrintable(shown.first()));
    QVERIFY(!h->Query("qryFiliaisAgre")->Active());
    // The central's name is there although the server could not be reached, so it does not depend
    // on that failed call.
    QCOMPARE(h->Find<QLineEdit>("edtNmFilial")->text(), QStringLiteral("Central Norte"));
}

void tst_ClienteServ::closingDisconnectsAndReopeningConnectsAnew() {
    Start(demo::CentralWithBranches);
    // A QPointer becomes null when its object is destroyed. Closing may destroy the connection or
    // merely disconnect it, and the check after CloseScreen() accepts either.
    QPointer<zul::TNetConnection> net = h->Find<zul::TNetConnection>("netClienteServ");
    QVERIFY(net->Connected());
    QCOMPARE(net->Port(), h->Server().Port());
    h->CloseScreen();
    QVERIFY(net.isNull() || !net->Connected());
    QVERIFY(!h->Screen());
    // Reopened with the server on another port: the session is asked again.
    h->RestartServer();
    // Drops what closing recorded, so that the second opening can be compared with the full
    // start-up trace.
    h->TakeTrace();
    QVERIFY(h->Open());
    COMPARE_TRACE(h->TakeTrace(), Split(kStartTrace0001));
    // The new connection must use the port of the restarted server and not one remembered from the
    // first opening.
    QCOMPARE(h->Find<zul::TNetConnection>("netClienteServ")->Port(), h->Server().Port());
    QCOMPARE(h->Dialogs().Shown(), QStringList());
}

// ---- cascade ----------------------------------------------------------------------------------

void tst_ClienteServ::cascade_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<int>("offerings");
    QTest::addColumn<bool>("clientGrid");

    // Moving to 0003 closes the clients at once, then loads them twice: once for the scroll caused
    // by the new filter and once for a second scroll. In the second load the reply arrives before
    // the old list is closed and the new one opened. The expected text pins this order, double
    // load included.
    QTest::newRow("next branch") << "branch down"
                                 << "scroll qryFiliaisAgre|close cdsClieServ|scroll cdsTipoCardServ|busy "
                                    "6|GetCliente(0001,0003,ALMOCO,S01)|"
                                    "open cdsClieServ|idle|scroll cdsTipoCardServ|busy "
                                    "6|GetCliente(0001,0003,ALMOCO,S01)|close cdsClieServ|"
                                    "open cdsClieServ|idle"
                                 << "0003" << 2 << true;
    // Branch 0004 offers nothing, yet one client load is expected, with ALMOCO and S01. That pair
    // cannot come from 0004; it is the one that was current on 0002. Afterwards the client grid
    // must be off.
    QTest::newRow("branch with no menu type/service")
        << "branch last"
        << "scroll qryFiliaisAgre|close cdsClieServ|scroll cdsTipoCardServ|busy "
           "6|GetCliente(0001,0004,ALMOCO,S01)|"
           "open cdsClieServ|idle"
        << "0004" << 0 << false;
    // The branch stays the same, so there is no close at the start: the old clients remain until
    // the reply for CAFE is there.
    QTest::newRow("next menu type/service")
        << "service down"
        << "scroll cdsTipoCardServ|busy 6|GetCliente(0001,0002,CAFE,S01)|close cdsClieServ|open "
           "cdsClieServ|idle"
        << "0002" << 3 << true;
    // Entering closes the lists from the innermost outwards: clients, menu types, branches. The
    // dash is put in by the test to separate entering from leaving. On leaving, the menu types
    // open before the branches, so the first client load has an empty branch, and the loads for
    // 0002 follow when the branch list opens.
    QTest::newRow("entering and leaving the selector")
        << "selector"
        << "close cdsClieServ|close cdsTipoCardServ|close qryFiliaisAgre|-|GetTipoCardServ(0001)|open "
           "cdsTipoCardServ|"
           "scroll cdsTipoCardServ|busy 6|GetCliente(0001,,ALMOCO,S01)|open cdsClieServ|idle|open "
           "qryFiliaisAgre|"
           "scroll qryFiliaisAgre|close cdsClieServ|scroll cdsTipoCardServ|busy "
           "6|GetCliente(0001,0002,ALMOCO,S01)|"
           "open cdsClieServ|idle|scroll cdsTipoCardServ|busy 6|GetCliente(0001,0002,ALMOCO,S01)|close "
           "cdsClieServ|"
           "open cdsClieServ|idle"
        << "0002" << 3 << true;
}

void tst_ClienteServ::cascade() {
    QFETCH(QString, action);
    QFETCH(QString, trace);
    QFETCH(QString, branch);
    QFETCH(int, offerings);
    QFETCH(bool, clientGrid);

    Start(demo::CentralWithBranches);
    // Up to here the trace holds busy, idle and server calls. From here it also records the data
    // sets opening, closing and scrolling, which is what shows the order of the cascade. The
    // start-up entries are then dropped.
    h->Watch();
    h->TakeTrace();
    if (action == QLatin1String("branch down")) {
        h->Focus(h->Grid("dbgPadrao"));
        QTest::keyClick(h->Grid("dbgPadrao"), Qt::Key_Down);
    } else if (action == QLatin1String("branch last")) {
        h->Focus(h->Grid("dbgPadrao"));
        // Ctrl+End jumps from the first branch to the last in a single move, so the branches in
        // between must not appear in the trace.
        QTest::keyClick(h->Grid("dbgPadrao"), Qt::Key_End, Qt::ControlModifier);
    } else if (action == QLatin1String("service down")) {
        h->Focus(h->Grid("dbgTipoCardServ"));
        QTest::keyClick(h->Grid("dbgTipoCardServ"), Qt::Key_Down);
    } else if (action == QLatin1String("selector")) {
        // The base form may open the selector to the user; then entering it empties the lists.
        h->Focus(h->Grid("dbgPadrao"));
        auto* med = h->Find<zul::ui::TMaskEdit>("medCdFilial");
        // A disabled widget cannot take the focus, and the selector is off after start-up.
        med->setEnabled(true);
        h->Focus(med);
        QCOMPARE(h->Commands(),
                 QStringLiteral("incluir:off alterar:off excluir:off procurar:off verificar:off "
                                "confirmar:off cancelar:off automatico:off"));
        QVERIFY(!h->Grid("dbgTipoCardServ")->isEnabled());
        QVERIFY(!h->Cds("cdsClieServ")->Active());
        // Recorded between the two focus changes. Without the mark, the trace could not show
        // whether the lists were closed on entering or on leaving.
        h->Trace() << QStringLiteral("-");
        h->Focus(h->Grid("dbgPadrao"));
    }
    COMPARE_TRACE(h->TakeTrace(), Split(trace));
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    QCOMPARE(Field(h->Query("qryFiliaisAgre"), "CDFILIAL"), branch);
    QCOMPARE(h->Cds("cdsTipoCardServ")->RecordCount(), offerings);
    // As in the start-up test, all rows must share one branch: 3 offerings remove 2 duplicates and
    // 2 remove 1. For an empty list qMax keeps the expected number at 0 where the subtraction
    // would give -1.
    QCOMPARE(Column(h->Cds("cdsTipoCardServ"), "CDFILIAL").removeDuplicates(), qMax(0, offerings - 1));
    QCOMPARE(h->Grid("dbgClieServ")->isEnabled(), clientGrid);
    QVERIFY(h->Grid("dbgTipoCardServ")->isEnabled());
    // Without an offering there is no current row from which to read the card and service, so the
    // count is compared only when there is one.
    if (offerings > 0)
        QCOMPARE(h->Cds("cdsClieServ")->RecordCount(),
                 h->Associations("0001", branch, Field(h->Cds("cdsTipoCardServ"), "CDTIPOCARD"),
                                 Field(h->Cds("cdsTipoCardServ"), "CDSERVFILI")));
}

void tst_ClienteServ::branchFilterQuotesTheCode() {
    // A branch whose code holds a quote: the filter still means "this branch" and parses.
    QSqlQuery add(h->Db());
    // The doubled quote is SQL's way of writing one, so the stored code is 9'9. The row names 0001
    // as its central, which puts it in the branch list.
    QVERIFY(add.exec(QStringLiteral("INSERT INTO FILIAL VALUES ('9''9', 'Aspas', 'N', 'N', '0001')")));
    add.finish();
    // Removed whatever happens, so that later tests see the seed's branches only.
    const auto remove = qScopeGuard([this] {
        h->StopHost();
        QSqlQuery(h->Db()).exec(QStringLiteral("DELETE FROM FILIAL WHERE CDFILIAL = '9''9'"));
    });
    Start(demo::CentralWithBranches);
    auto* cds = h->Cds("cdsTipoCardServ");
    QCOMPARE(cds->Filter(), QStringLiteral("CDFILIAL = '0002'"));
    QVERIFY(cds->Filtered());
    h->Focus(h->Grid("dbgPadrao"));
    // The code 9'9 sorts after 0004, so the last row is the new branch.
    QTest::keyClick(h->Grid("dbgPadrao"), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Field(h->Query("qryFiliaisAgre"), "CDFILIAL"), QStringLiteral("9'9"));
    // The quote inside the code is doubled in the filter text. With a single one the literal would
    // end after the first 9 and the rest would not parse.
    QCOMPARE(cds->Filter(), QStringLiteral("CDFILIAL = '9''9'"));
    QVERIFY(cds->Filtered());
    QCOMPARE(cds->RecordCount(), 0);
    QVERIFY(!h->Grid("dbgClieServ")->isEnabled());
    QCOMPARE(h->Dialogs().Shown(), QStringList());
}

void tst_ClienteServ::failedClientLoadClosesTheClients() {
    Start(demo::CentralWithBranches);
    QVERIFY(h->Cds("cdsClieServ")->Active());
    h->Watch();
    // The server is stopped after start-up, so the lists are filled and only the following loads
    // can fail.
    h->Server().Kill();
    // The server is gone: the next menu type/service cannot load its clients.
    h->TakeTrace();
    h->Focus(h->Grid("dbgTipoCardServ"));
    QTest::keyClick(h->Grid("dbgTipoCardServ"), Qt::Key_Down);
    // The client list is closed after the failed call has come back. Had it stayed open, the
    // clients of ALMOCO would be shown beside CAFE, and a change made there would seem to belong
    // to the wrong service.
    COMPARE_TRACE(
        h->TakeTrace(),
        Split("scroll cdsTipoCardServ|busy 6|GetCliente(0001,0002,CAFE,S01)|idle|close cdsClieServ"));
    QCOMPARE(h->Dialogs().Shown().size(), 1);
    QVERIFY(!h->Cds("cdsClieServ")->Active());
    // A branch move under the same failure still leaves the list on the new branch only.
    h->Dialogs().ClearShown();
    h->Focus(h->Grid("dbgPadrao"));
    // The branches come from a query of the host itself, so this move succeeds without the server.
    // The filter must follow it even though the client load fails again.
    QTest::keyClick(h->Grid("dbgPadrao"), Qt::Key_Down);
    QCOMPARE(Field(h->Query("qryFiliaisAgre"), "CDFILIAL"), QStringLiteral("0003"));
    QCOMPARE(h->Cds("cdsTipoCardServ")->Filter(), QStringLiteral("CDFILIAL = '0003'"));
    QVERIFY(h->Cds("cdsTipoCardServ")->Filtered());
    QCOMPARE(Column(h->Cds("cdsTipoCardServ"), "CDFILIAL").removeDuplicates(),
             h->Cds("cdsTipoCardServ")->RecordCount() - 1);
    QCOMPARE(Field(h->Cds("cdsTipoCardServ"), "CDFILIAL"), QStringLiteral("0003"));
    // One dialog for the whole move, although a branch move that succeeds loads the clients twice.
    QCOMPARE(h->Dialogs().Shown().size(), 1);
    // The server is shared with the tests that follow, so it is brought back here.
    h->RestartServer();
}

// ---- editing ----------------------------------------------------------------------------------

void tst_ClienteServ::insertByTypedInscription() {
    Start(demo::CentralWithBranches);
    // A client not yet associated with this branch, card and service. Any other would be refused
    // as a duplicate.
    const QString client = h->FreeClient("0002", "ALMOCO", "S01");
    const QString inscription = h->InscriptionOf(client);
    auto* cds = h->Cds("cdsClieServ");
    const int before = cds->RecordCount();
    h->TakeTrace();

    h->Focus(h->Grid("dbgClieServ"));
    CLICK("sbtIncluir");
    // Defaults from the current selections; the kind is "O" until a client is found.
    QCOMPARE(QStringList({Field(cds, "CDFILCENTZUL"), Field(cds, "CDFILIAL"), Field(cds, "CDTIPOCARD"),
                          Field(cds, "CDSERVFILI"), Field(cds, "IDTPIJURCLIE"), Field(cds, "CDCLIENTE")}),
             (QStringList{"0001", "0002", "ALMOCO", "S01", "O", ""}));
    // Fourteen digits hold the longest inscription, a company's. A person's has eleven and leaves
    // the rest blank.
    QCOMPARE(cds->FieldByName("NRINSJURCLIE")->EditMask(), QStringLiteral("99999999999999;0; "));
    QCOMPARE(h->Grid("dbgClieServ")->SelectedField()->FieldName(), QStringLiteral("NRINSJURCLIE"));
    TypeInCell(h->Grid("dbgClieServ"), inscription);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Leaving the column finds the client by its inscription and asks the server once whether the
    // association exists.
    COMPARE_TRACE(h->TakeTrace(),
                  QStringList{QStringLiteral("GetValidaClie(0001,0002,ALMOCO,S01,%1)").arg(client)});
    QCOMPARE(Field(cds, "CDCLIENTE"), client);
    QCOMPARE(Field(cds, "NRINSJURCLIE"), inscription);
    QVERIFY(!Field(cds, "NMRAZSOCCLIE").isEmpty());

    // Confirming asks about the duplicate again, though the column exit has just done so, because
    // a row can be confirmed without leaving the column. The delta then follows: a plus marks an
    // insertion, and the key reads central, branch, card, service, client.
    CLICK("sbtConfirmar");
    COMPARE_TRACE(
        h->TakeTrace(),
        (QStringList{QStringLiteral("GetValidaClie(0001,0002,ALMOCO,S01,%1)").arg(client),
                     "busy 1 Atualizando servidor...",
                     QStringLiteral("setClieServ(delta[+0001/0002/ALMOCO/S01/%1])").arg(client), "idle"}));
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    QCOMPARE(cds->State(), zul::DataSetState::Browse);
    // No change left means that the server's acceptance was taken over locally; otherwise the row
    // would be sent again with the next change.
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(cds->RecordCount(), before + 1);
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 1);

    // Deletion works on the current row, so the new client is located first. Removing it brings
    // the association total back to what cleanup() expects.
    QVERIFY(cds->Locate("CDCLIENTE", client));
    DeleteCurrent();
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 0);
}

void tst_ClienteServ::insertByEllipsisSearch() {
    Start(demo::CentralWithBranches);
    // Index 1 asks for the second free client, so that choosing a row in the search differs from
    // taking the first one available.
    const QString client = h->FreeClient("0002", "ALMOCO", "S01", 1);
    auto* cds = h->Cds("cdsClieServ");
    auto* grid = h->Grid("dbgClieServ");
    h->Focus(grid);
    CLICK("sbtIncluir");
    QVERIFY(grid->ShowsEllipsis(grid->currentIndex()));
    // Giving up leaves the row as it was.
    h->Dialogs().QueueModal([](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"modal: frmPesquisar"});
    QCOMPARE(QStringList({Field(cds, "CDCLIENTE"), Field(cds, "NRINSJURCLIE"), Field(cds, "IDTPIJURCLIE")}),
             (QStringList{"", "", "O"}));
    QCOMPARE(cds->State(), zul::DataSetState::Insert);
    QString title;
    h->Dialogs().QueueModal([&](QDialog& dialog) {
        title = dialog.windowTitle();
        // Locating the row in the lookup query stands for the user picking it in the list;
        // accepting the dialog then hands over the current row.
        h->Query("qryPesqClie")->Locate("CDCLIENTE", client);
        dialog.accept();
        return dialog.result();
    });
    h->TakeTrace();
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"modal: frmPesquisar"});
    QCOMPARE(title, QStringLiteral("Cliente"));
    // The inscription cell was blank, so the lookup ran without an inscription to search for.
    QCOMPARE(h->Query("qryPesqClie")->ParamByName("P_NRINSJURCLIE").AsString(), QString());
    QCOMPARE(Field(cds, "CDCLIENTE"), client);
    QCOMPARE(Field(cds, "NRINSJURCLIE"), h->InscriptionOf(client));
    // Taking a client from the search makes no server call. The duplicate check is left to the
    // confirm command, whose trace follows.
    COMPARE_TRACE(h->TakeTrace(), QStringList());
    CLICK("sbtConfirmar");
    COMPARE_TRACE(
        h->TakeTrace(),
        (QStringList{QStringLiteral("GetValidaClie(0001,0002,ALMOCO,S01,%1)").arg(client),
                     "busy 1 Atualizando servidor...",
                     QStringLiteral("setClieServ(delta[+0001/0002/ALMOCO/S01/%1])").arg(client), "idle"}));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 1);
    // The search button belongs to the insertion and must be gone once the row is posted.
    QVERIFY(!grid->ShowsEllipsis(grid->currentIndex()));
    DeleteCurrent();
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 0);
}

void tst_ClienteServ::refusedInscriptions_data() {
    QTest::addColumn<QString>("inscription"); // "dup": a client associated already
    QTest::addColumn<QString>("onColumnExit");
    QTest::addColumn<QString>("onPost");

    // Leaving a blank cell is allowed without a word; the client is demanded when the row is
    // posted.
    QTest::newRow("blank") << ""
                           << ""
                           << "error: Cliente deve ser informado.";
    // The refusal on leaving the column neither clears the text nor blocks the confirm command, so
    // the same message is expected a second time.
    QTest::newRow("unknown") << "11111111111"
                             << "error: Cliente não cadastrado."
                             << "error: Cliente não cadastrado.";
    QTest::newRow("associated already") << "dup"
                                        << "error: Cliente já cadastrado."
                                        << "error: Cliente já cadastrado.";
}

void tst_ClienteServ::refusedInscriptions() {
    QFETCH(QString, inscription);
    QFETCH(QString, onColumnExit);
    QFETCH(QString, onPost);

    Start(demo::CentralWithBranches);
    auto* cds = h->Cds("cdsClieServ");
    // The word stands for an inscription that is known only at run time. QFETCH makes a local
    // copy, which is replaced here by the inscription of the first associated client.
    if (inscription == QLatin1String("dup")) {
        QVERIFY(cds->RecordCount() > 0);
        inscription = Field(cds, "NRINSJURCLIE");
    }
    InsertTyping(inscription, true);
    QCOMPARE(h->Dialogs().TakeShown(), Split(onColumnExit));
    QCOMPARE(cds->State(), zul::DataSetState::Insert);
    CLICK("sbtConfirmar");
    QCOMPARE(h->Dialogs().TakeShown(), Split(onPost));
    // The post is refused: the row stays in insertion with what was typed; nothing was sent.
    QCOMPARE(cds->State(), zul::DataSetState::Insert);
    QCOMPARE(Field(cds, "NRINSJURCLIE"), inscription);
    // A recorded call also contains its arguments, so the name is searched for as part of the
    // joined trace and not as an entry of its own.
    QVERIFY(!h->Trace().join(u' ').contains(QLatin1String("setClieServ")));
    // Cancelling asks first. The answer ends the insertion, and since nothing was sent there is no
    // row to delete.
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtCancelar");
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"confirmation: Cancelar alterações?"});
    QCOMPARE(cds->State(), zul::DataSetState::Browse);
}

void tst_ClienteServ::sharedInscriptionTakesTheLowestCode() {
    Start(demo::CentralWithBranches);
    // An offering where the lowest of the clients sharing the inscription is free.
    QSqlQuery q(h->Db());
    // The seed decides which offerings already have client 0000000002, so a suitable one is looked
    // up rather than written in. The ordering makes the choice the same on each run.
    QVERIFY(
        q.exec(QStringLiteral("SELECT T.CDFILIAL, T.CDTIPOCARD, T.CDSERVFILI FROM TIPOCARDSERV T "
                              "WHERE T.CDFILIAL IN ('0002','0003') AND NOT EXISTS (SELECT 1 FROM CLIESERV S "
                              "WHERE S.CDFILIAL = T.CDFILIAL AND S.CDTIPOCARD = T.CDTIPOCARD AND "
                              "S.CDSERVFILI = T.CDSERVFILI AND S.CDCLIENTE = '0000000002') "
                              "ORDER BY T.CDFILIAL, T.CDTIPOSERV")));
    QVERIFY(q.next());
    const QString branch = q.value(0).toString(), card = q.value(1).toString(),
                  service = q.value(2).toString();
    q.finish(); // an open statement would keep this connection on an old snapshot
    GoTo(branch, card, service);
    InsertTyping(demo::SharedInscription, true);
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    // Several clients have this inscription, and no dialog asks which is meant: the lowest code is
    // taken.
    QCOMPARE(Field(h->Cds("cdsClieServ"), "CDCLIENTE"), QString(demo::SharedInscriptionLowestClient));
    CLICK("sbtConfirmar");
    QCOMPARE(h->Associations("0001", branch, card, service, demo::SharedInscriptionLowestClient), 1);
    DeleteCurrent();
    // The only dialog of the whole test is the question about the deletion, so the shared
    // inscription raised none in typing or confirming.
    QCOMPARE(h->Dialogs().Shown(), QStringList({"confirmation: Excluir registro?"}));
}

void tst_ClienteServ::deletion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(zul::ui::mrYes) << true;
    QTest::newRow("no") << int(zul::ui::mrNo) << false;
}

void tst_ClienteServ::deletion() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);

    Start(demo::CentralWithBranches);
    // A row of its own, so that the seed stays as it was.
    const QString client = h->FreeClient("0002", "ALMOCO", "S01");
    InsertTyping(h->InscriptionOf(client), true);
    CLICK("sbtConfirmar");
    auto* cds = h->Cds("cdsClieServ");
    QVERIFY(cds->Locate("CDCLIENTE", client));
    const int rows = cds->RecordCount();
    h->TakeTrace();
    // The insertion above is only preparation; its dialogs and trace are dropped so that the
    // checks below see the deletion alone.
    h->Dialogs().ClearShown();

    h->Focus(h->Grid("dbgClieServ"));
    h->Dialogs().QueueAnswer(answer);
    CLICK("sbtExcluir");
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"confirmation: Excluir registro?"});
    QCOMPARE(cds->RecordCount(), rows - (deleted ? 1 : 0));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), deleted ? 0 : 1);
    // The same envelope as for an insertion, with a minus in front of the key. After the answer No
    // the trace must be empty: the server is not called at all.
    const QStringList sent{"busy 1 Atualizando servidor...",
                           QStringLiteral("setClieServ(delta[-0001/0002/ALMOCO/S01/%1])").arg(client),
                           "idle"};
    COMPARE_TRACE(h->TakeTrace(), deleted ? sent : QStringList());
    // section() takes the first three words, which are the insert, edit and delete commands.
    QCOMPARE(h->Commands().section(u' ', 0, 2), QStringLiteral("incluir:on alterar:off excluir:on"));
    // When the answer was No the row is still there and has to be removed now, to restore the
    // total.
    if (!deleted) DeleteCurrent();
}

void tst_ClienteServ::failedSendStaysPendingAndGoesWithTheNextChange() {
    Start(demo::CentralWithBranches);
    const QString first = h->FreeClient("0002", "ALMOCO", "S01", 0);
    // Both clients are chosen before anything is inserted, by index 0 and 1. The first insertion
    // never reaches the database, so asking for index 0 again later would give the same client
    // twice.
    const QString second = h->FreeClient("0002", "ALMOCO", "S01", 1);
    auto* cds = h->Cds("cdsClieServ");
    // The server goes away exactly when the delta is sent, after both duplicate checks passed.
    bool killed = false;
    // The observer is set for the class and not for one connection. This one writes the calls into
    // the trace itself, because the later check looks for the sent delta there.
    zul::TNetConnection::SetCallObserver(
        [&](const zul::TNetConnection&, const QString& method, const QVariantList& args) {
            h->Trace() << method + QLatin1Char('(') + TraceArgument(args.value(0)) + QLatin1Char(')');
            // The flag limits this to the first send; otherwise the restarted server would be
            // stopped too when the second delta goes out.
            if (method == QLatin1String("setClieServ") && !killed) {
                killed = true;
                h->Server().Kill();
            }
        });
    InsertTyping(h->InscriptionOf(first), true);
    CLICK("sbtConfirmar");
    QCOMPARE(h->Dialogs().TakeShown().size(), 1);
    // The row was posted locally before the send failed. The list is therefore back in browsing,
    // with one change still waiting and nothing in the database.
    QCOMPARE(cds->State(), zul::DataSetState::Browse);
    QCOMPARE(cds->ChangeCount(), 1);
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", first), 0);
    QVERIFY(!h->Trace().contains("idle") || h->Trace().last() == QLatin1String("idle"));

    h->RestartServer();
    h->TakeTrace();
    InsertTyping(h->InscriptionOf(second), true);
    CLICK("sbtConfirmar");
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    // A single call carries both rows, in the order in which they were entered. The waiting row is
    // thus sent with the next change and needs no action of its own.
    QCOMPARE(
        h->TakeTrace().filter("setClieServ"),
        QStringList{QStringLiteral("setClieServ(delta[+0001/0002/ALMOCO/S01/%1 +0001/0002/ALMOCO/S01/%2])")
                        .arg(first, second)});
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", first), 1);
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", second), 1);
    for (const QString& c : {first, second}) {
        QVERIFY(cds->Locate("CDCLIENTE", c));
        DeleteCurrent();
    }
    // Counted again after both deletions: the list on the screen and the database must agree.
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01"), h->Cds("cdsClieServ")->RecordCount());
}

void tst_ClienteServ::cancelUndoesEveryUnsentChange() {
    Start(demo::CentralWithBranches);
    const QString first = h->FreeClient("0002", "ALMOCO", "S01", 0);
    auto* cds = h->Cds("cdsClieServ");
    const int rows = cds->RecordCount();
    bool killed = false;
    zul::TNetConnection::SetCallObserver(
        [&](const zul::TNetConnection&, const QString& method, const QVariantList&) {
            if (method == QLatin1String("setClieServ") && !killed) {
                killed = true;
                h->Server().Kill();
            }
        });
    InsertTyping(h->InscriptionOf(first), true);
    CLICK("sbtConfirmar");
    QCOMPARE(h->Dialogs().TakeShown().size(), 1);
    QCOMPARE(cds->ChangeCount(), 1);
    QCOMPARE(cds->RecordCount(), rows + 1);
    h->RestartServer();

    // The cancel command is on only during an insertion, so a blank row is started just to reach
    // it.
    InsertTyping(QString(), false);
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtCancelar");
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"confirmation: Cancelar alterações?"});
    // Cancelling drops the blank row and also the earlier one whose send had failed. The list goes
    // from rows + 1 back to rows, and the database never held the client.
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(cds->RecordCount(), rows);
    QVERIFY(!cds->Locate("CDCLIENTE", first));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", first), 0);
    // Answered No, the pending insertion stays.
    InsertTyping(QString(), false);
    h->Dialogs().QueueAnswer(zul::ui::mrNo);
    CLICK("sbtCancelar");
    QCOMPARE(cds->State(), zul::DataSetState::Insert);
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtCancelar");
    QCOMPARE(cds->State(), zul::DataSetState::Browse);
}

void tst_ClienteServ::editingIsSilentlyRefused() {
    Start(demo::CentralWithBranches);
    auto* cds = h->Cds("cdsClieServ");
    QVERIFY(cds->RecordCount() > 0);
    const QString before = Field(cds, "NRINSJURCLIE");
    auto* grid = h->Grid("dbgClieServ");
    h->Focus(grid);
    h->TakeTrace();
    // Two ways of starting an edit are tried: typing straight into the grid and F2. If no editor
    // opens, the later keys reach the grid itself and must have no effect either.
    QTest::keyClicks(grid, QStringLiteral("99"));
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(cds->State(), zul::DataSetState::Browse);
    QCOMPARE(Field(cds, "NRINSJURCLIE"), before);
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    QVERIFY(!h->Find<QAction>("mnuAlterar")->isEnabled());
    COMPARE_TRACE(h->TakeTrace(), QStringList());
}

void tst_ClienteServ::keyboardInsertTypeConfirmAndDelete() {
    Start(demo::CentralWithBranches);
    const QString client = h->FreeClient("0002", "ALMOCO", "S01");
    auto* cds = h->Cds("cdsClieServ");
    auto* grid = h->Grid("dbgClieServ");
    // Every maintenance item has its own accelerator.
    QStringList keys;
    for (QAction* item : h->Find<QMenu>("mnuManutencao")->actions())
        if (!item->isSeparator()) {
            // The ampersand stands before the accelerator letter: "Ca&dastro Automático" gives d.
            // Letters are lowered because accelerators ignore case, and a set smaller than the
            // list would mean that two items share one.
            const int amp = item->text().indexOf(u'&');
            QVERIFY2(amp >= 0, qPrintable(item->text()));
            keys << item->text().mid(amp + 1, 1).toLower();
        }
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());

    h->Focus(grid);
    h->TakeTrace();
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(cds->State(), zul::DataSetState::Insert);
    QCOMPARE(grid->SelectedField()->FieldName(), QStringLiteral("NRINSJURCLIE"));
    // Typed straight into the cell; the confirm command posts what the open editor holds.
    QTest::keyClicks(grid, h->InscriptionOf(client));
    // The menu command is triggered while the editor is still open and the column has not been
    // left. The trace therefore has one GetValidaClie, made by the post, where the toolbar test
    // with Tab sees two.
    h->Find<QAction>("mnuConfirmar")->trigger();
    QApplication::processEvents();
    QCOMPARE(h->Dialogs().TakeShown(), QStringList());
    COMPARE_TRACE(
        h->TakeTrace(),
        (QStringList{QStringLiteral("GetValidaClie(0001,0002,ALMOCO,S01,%1)").arg(client),
                     "busy 1 Atualizando servidor...",
                     QStringLiteral("setClieServ(delta[+0001/0002/ALMOCO/S01/%1])").arg(client), "idle"}));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 1);

    // Ctrl+Delete asks the grid's own question and sends the deletion the same way.
    QVERIFY(cds->Locate("CDCLIENTE", client));
    h->Focus(grid);
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // The grid's own question is recorded as "confirm", while the delete command's is recorded as
    // "confirmation". The prefix tells which of the two asked.
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"confirm: Excluir registro?"});
    COMPARE_TRACE(
        h->TakeTrace(),
        (QStringList{"busy 1 Atualizando servidor...",
                     QStringLiteral("setClieServ(delta[-0001/0002/ALMOCO/S01/%1])").arg(client), "idle"}));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 0);
}

void tst_ClienteServ::searchAndVerifyPerGrid_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("dataSet");
    QTest::newRow("branches") << "dbgPadrao"
                              << "qryFiliaisAgre";
    QTest::newRow("menu types/services") << "dbgTipoCardServ"
                                         << "cdsTipoCardServ";
    QTest::newRow("clients") << "dbgClieServ"
                             << "cdsClieServ";
}

void tst_ClienteServ::searchAndVerifyPerGrid() {
    QFETCH(QString, grid);
    QFETCH(QString, dataSet);

    Start(demo::CentralWithBranches);
    h->Focus(h->Grid(grid));
    QString searched;
    // The search dialog is closed at once; the point is that the command opens it from whichever
    // grid has the focus.
    h->Dialogs().QueueModal([&](QDialog& dialog) {
        searched = dialog.objectName();
        dialog.reject();
        return dialog.result();
    });
    CLICK("sbtProcurar");
    QCOMPARE(h->Dialogs().TakeShown(), QStringList{"modal: frmProcura"});
    QCOMPARE(searched, QStringLiteral("frmProcura"));

    // Verify: the branch list is read again and the cascade runs from its first row.
    h->Watch();
    h->TakeTrace();
    CLICK("sbtVerificar");
    // Whichever grid had the focus, verifying moves it to the branch list, so the expected trace
    // is the same for the three data rows.
    QCOMPARE(h->Screen()->focusWidget(), h->Grid("dbgPadrao"));
    QCOMPARE(h->Grid("dbgPadrao")->SelectedField()->FieldName(), QStringLiteral("CDFILIAL"));
    COMPARE_TRACE(
        h->TakeTrace(),
        Split("close qryFiliaisAgre|open qryFiliaisAgre|scroll qryFiliaisAgre|close cdsClieServ|"
              "scroll cdsTipoCardServ|busy 6|GetCliente(0001,0002,ALMOCO,S01)|open cdsClieServ|idle|"
              "scroll cdsTipoCardServ|busy 6|GetCliente(0001,0002,ALMOCO,S01)|close cdsClieServ|"
              "open cdsClieServ|idle"));
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    (void)dataSet;
}

void tst_ClienteServ::inscriptionTexts() {
    Start(demo::CentralWithBranches);
    auto* cds = h->Cds("cdsClieServ");
    auto* grid = h->Grid("dbgClieServ");
    // Every row: a blank inscription as stored, any other through its kind's mask.
    for (int row = 0; row < cds->FetchedRowCount(); ++row) {
        const QString kind = cds->ValueAt(row, cds->FieldByName("IDTPIJURCLIE")->Index()).toString();
        const QString stored = cds->ValueAt(row, cds->FieldByName("NRINSJURCLIE")->Index()).toString();
        // Column 0 is the inscription. It is read as the grid's model displays it and compared
        // with the stored digits.
        const QString shown = grid->model()->index(row, 0).data().toString();
        // Kind F groups eleven digits as 3, 3, 3 and 2: 12345678901 shows as 123.456.789-01. Kind
        // J groups fourteen as 2, 3, 3, 4 and 2: 12345678000195 shows as 12.345.678/0001-95.
        if (kind == QLatin1String("F"))
            QCOMPARE(shown, QStringLiteral("%1.%2.%3-%4")
                                .arg(stored.mid(0, 3), stored.mid(3, 3), stored.mid(6, 3), stored.mid(9, 2)));
        else if (kind == QLatin1String("J"))
            QCOMPARE(shown, QStringLiteral("%1.%2.%3/%4-%5")
                                .arg(stored.mid(0, 2), stored.mid(2, 3), stored.mid(5, 3), stored.mid(8, 4),
                                     stored.mid(12, 2)));
        else
            QCOMPARE(shown, stored);
    }
    // The lookup list formats every row, the blank ones too.
    auto* qry = h->Query("qryPesqClie");
    // The query may still be open from earlier use, so it is closed, given a blank inscription and
    // opened again to run with that value.
    qry->Close();
    qry->ParamByName("P_NRINSJURCLIE").SetAsString(QString());
    qry->Open();
    QVERIFY(qry->Locate("CDCLIENTE", demo::PersonClient));
    // Eleven digits and three separators make 14 characters; a company's fourteen digits and four
    // separators make 18.
    QCOMPARE(qry->FieldByName("NRINSJURCLIE")->DisplayText().size(), 14);
    QVERIFY(qry->Locate("CDCLIENTE", demo::CompanyClient));
    QCOMPARE(qry->FieldByName("NRINSJURCLIE")->DisplayText().size(), 18);
}

void tst_ClienteServ::twoHostsInsertTheSameAssociation() {
    Start(demo::CentralWithBranches);
    const QString client = h->FreeClient("0002", "ALMOCO", "S01");
    auto* cds = h->Cds("cdsClieServ");
    // The other desktop: its own connection to the same server, sending the same association at
    // the moment this one sends its delta (both have passed the duplicate check by then).
    zul::TNetConnection other;
    other.SetServerName(QStringLiteral("ZUL02400.rdmClienteServ"));
    other.SetHost(QStringLiteral("127.0.0.1"));
    other.SetPort(h->Server().Port());
    bool raced = false;
    zul::TNetConnection::SetCallObserver(
        [&](const zul::TNetConnection& c, const QString& method, const QVariantList& args) {
            // The other connection's own call passes through this observer as well. It is let
            // through without action, and the flag is set before that call is made, so the
            // observer does not start a second race from within the first.
            if (&c == &other || method != QLatin1String("setClieServ") || raced) return;
            raced = true;
            // The same delta is passed on, so the other connection's row is stored first and this
            // host's row meets it on the server.
            const zul::Reply r = other.Call(method, {zul::CallArg(args.first())});
            QVERIFY(r.Ok);
        });
    InsertTyping(h->InscriptionOf(client), true);
    CLICK("sbtConfirmar");
    // Without this check the test could pass with no race having taken place.
    QVERIFY(raced);
    const QStringList shown = h->Dialogs().TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(
        shown.first().startsWith(QStringLiteral("error: Alterações não gravadas. Linha 1 do pacote: ")) &&
            shown.first().contains(QStringLiteral("já está cadastrado")),
        qPrintable(shown.first()));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 1);
    // The refused row stays in the list as an unsent change, just as after a lost connection.
    QCOMPARE(cds->ChangeCount(), 1);
    // The observer refers to local variables of this test and is taken off once the race is over.
    zul::TNetConnection::SetCallObserver({});

    // Cancelling the next insertion discards the refused row; the server keeps the other's.
    InsertTyping(QString(), false);
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtCancelar");
    QCOMPARE(cds->ChangeCount(), 0);
    QVERIFY(!cds->Locate("CDCLIENTE", client));
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 1);
    h->Dialogs().ClearShown();
    // Remove the other desktop's row through this screen after a reload.
    h->Focus(h->Grid("dbgTipoCardServ"));
    // Moving down and back up loads the clients of the first offering again. Until then the list
    // does not know the row stored by the other connection, and it could not be located for
    // deletion.
    QTest::keyClick(h->Grid("dbgTipoCardServ"), Qt::Key_Down);
    QTest::keyClick(h->Grid("dbgTipoCardServ"), Qt::Key_Up);
    QVERIFY(cds->Locate("CDCLIENTE", client));
    DeleteCurrent();
    QCOMPARE(h->Associations("0001", "0002", "ALMOCO", "S01", client), 0);
}

// ---- command enabling -------------------------------------------------------------------------

void tst_ClienteServ::commandRules_data() {
    QTest::addColumn<QString>("branch"); // current branch
    QTest::addColumn<QString>("focus");  // grid with the focus
    QTest::addColumn<QString>("state");  // browse, empty (no clients), insert
    QTest::addColumn<QString>(
        "commands"); // incluir alterar excluir procurar verificar confirmar cancelar automatico
    // Four digits, 1 for enabled, in the order given, followed by E when the inscription column
    // shows its search button and by a dash when it does not.
    QTest::addColumn<QString>("enabled"); // dbgPadrao dbgTipoCardServ dbgClieServ dbnPadrao, ellipsis

    const QString browseClients = "on off on on on off off on";
    QTest::newRow("branches, browsing") << "0002"
                                        << "dbgPadrao"
                                        << "browse"
                                        << "off off off on on off off off"
                                        << "1111-";
    QTest::newRow("menu types/services, browsing") << "0002"
                                                   << "dbgTipoCardServ"
                                                   << "browse"
                                                   << "off off off on on off off off"
                                                   << "1111-";
    QTest::newRow("clients, browsing with rows") << "0002"
                                                 << "dbgClieServ"
                                                 << "browse" << browseClients << "1111-";
    // Without clients there is nothing to delete, search or verify, but inserting and automatic
    // registration stay on, as they are how the list gets its first row.
    QTest::newRow("clients, empty list") << "0002"
                                         << "dbgClieServ"
                                         << "empty"
                                         << "on off off off off off off on"
                                         << "1111-";
    // During an insertion only the client grid remains enabled, so the user cannot move to another
    // branch or service under the unfinished row. Confirm and cancel are the two commands left.
    QTest::newRow("clients, inserting") << "0002"
                                        << "dbgClieServ"
                                        << "insert"
                                        << "off off off off off on on off"
                                        << "0010E";
    // The branch has no offering, so the client grid is off, and the empty list in focus switches
    // off the search and verify commands too. The next row has the same branch with the focus on
    // the branch list, where both are on.
    QTest::newRow("menu types/services, none for the branch") << "0004"
                                                              << "dbgTipoCardServ"
                                                              << "browse"
                                                              << "off off off off off off off off"
                                                              << "1101-";
    QTest::newRow("branches, no menu type/service") << "0004"
                                                    << "dbgPadrao"
                                                    << "browse"
                                                    << "off off off on on off off off"
                                                    << "1101-";
    QTest::newRow("selector entered") << "0002"
                                      << "medCdFilial"
                                      << "browse"
                                      << "off off off off off off off off"
                                      << "1001-";
}

void tst_ClienteServ::commandRules() {
    QFETCH(QString, branch);
    QFETCH(QString, focus);
    QFETCH(QString, state);
    QFETCH(QString, commands);
    QFETCH(QString, enabled);

    Start(demo::CentralWithBranches);
    // Locating the branch runs the cascade, so the menu types and clients already belong to it
    // when the commands are read.
    QVERIFY(h->Query("qryFiliaisAgre")->Locate("CDFILIAL", branch));
    if (state == QLatin1String("empty")) {
        // A menu type/service with no client: an offering nobody is associated with.
        auto* types = h->Cds("cdsTipoCardServ");
        bool found = false;
        for (types->First(); !types->Eof() && !found; types->Next())
            found = h->Cds("cdsClieServ")->IsEmpty();
        if (!found) {
            // Every offering has clients in this seed: empty the current list's view instead.
            h->Cds("cdsClieServ")->SetFilter(QStringLiteral("CDCLIENTE = 'nenhum'"));
            h->Cds("cdsClieServ")->SetFiltered(true);
        }
        QVERIFY(h->Cds("cdsClieServ")->IsEmpty());
    }
    if (focus == QLatin1String("medCdFilial")) {
        // The focus is first put on a grid, so that the selector is really entered from elsewhere
        // and its entry handling runs.
        h->Focus(h->Grid("dbgPadrao"));
        auto* med = h->Find<QWidget>("medCdFilial");
        med->setEnabled(true);
        h->Focus(med);
    } else {
        h->Focus(h->Grid(focus));
    }
    // Done after the focus is set, because the insert command is on only while the client grid has
    // it.
    if (state == QLatin1String("insert")) CLICK("sbtIncluir");

    QStringList expected;
    const QStringList names{"incluir",   "alterar",   "excluir",  "procurar",
                            "verificar", "confirmar", "cancelar", "automatico"};
    const QStringList states = commands.split(u' ');
    // Pairs the words with the command names, so that "on off" becomes "incluir:on alterar:off",
    // the form in which Commands() reports them.
    for (int i = 0; i < names.size(); ++i)
        expected << names[i] + u':' + states[i];
    QCOMPARE(h->Commands(), expected.join(u' '));
    QString grids;
    for (const char* name : {"dbgPadrao", "dbgTipoCardServ", "dbgClieServ", "dbnPadrao"})
        grids += h->Find<QWidget>(QLatin1String(name))->isEnabled() ? u'1' : u'0';
    auto* client = h->Grid("dbgClieServ");
    grids += client->Columns(0)->GetButtonStyle() == zul::ui::TColumn::ButtonStyle::Ellipsis ? u'E' : u'-';
    QCOMPARE(grids, enabled);
    // Cancelling must give back the enabling of plain browsing, including the two upper grids that
    // the insertion had switched off.
    if (state == QLatin1String("insert")) {
        h->Dialogs().QueueAnswer(zul::ui::mrYes);
        CLICK("sbtCancelar");
        QCOMPARE(h->Commands(), QStringLiteral("incluir:on alterar:off excluir:on procurar:on verificar:on "
                                               "confirmar:off cancelar:off automatico:on"));
        QVERIFY(h->Grid("dbgPadrao")->isEnabled() && h->Grid("dbgTipoCardServ")->isEnabled());
    }
    if (state == QLatin1String("browse") && focus == QLatin1String("dbgClieServ")) {
        // The registration command opens the registration dialog (left unanswered here).
        CLICK("sbtAutomatico");
        // value(0) gives an empty text when no dialog was shown, so the comparison fails with a
        // readable message instead of reading past the end of the list.
        QCOMPARE(h->Dialogs().TakeShown().value(0), QStringLiteral("modal: frmCadastroAutoCli"));
    }
}

// ---- Firebird ---------------------------------------------------------------------------------

void tst_ClienteServ::firebirdStartUpAndInsertion() {
    // Without a configured server the test is skipped, unless the run demands one; then the same
    // situation counts as a failure.
    if (!ScratchDatabase::FirebirdConfigured()) {
        if (ScratchDatabase::FirebirdRequired()) QFAIL("a Firebird server is required but not configured");
        QSKIP("no Firebird server configured");
    }
    // This test needs a second harness with a host of its own, so the shared one's host is stopped
    // first.
    h->StopHost();
    ScreenHarness fb(ScratchDatabase::Engine::Firebird, 60);
    // The Firebird database has its own starting total; the one kept for cleanup() belongs to the
    // shared harness.
    const int associations = fb.Associations();
    fb.StartHost(demo::CentralWithBranches);
    QVERIFY(fb.Open());
    COMPARE_TRACE(fb.TakeTrace(), Split(kStartTrace0001));
    QCOMPARE(fb.Dialogs().Shown(), QStringList());
    QCOMPARE(fb.Find<QLineEdit>("edtNmFilial")->text(), QStringLiteral("Central Norte"));

    const QString client = fb.FreeClient("0002", "ALMOCO", "S01");
    auto* grid = fb.Grid("dbgClieServ");
    fb.Focus(grid);
    // The click names the harness, so that it reaches the Firebird host's screen.
    CLICK_ON(fb, "sbtIncluir");
    TypeInCell(grid, fb.InscriptionOf(client));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    CLICK_ON(fb, "sbtConfirmar");
    QCOMPARE(fb.Dialogs().Shown(), QStringList());
    QCOMPARE(fb.Associations("0001", "0002", "ALMOCO", "S01", client), 1);
    fb.Focus(grid);
    fb.Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK_ON(fb, "sbtExcluir");
    QCOMPARE(fb.Associations(), associations);
    // cleanup() stops the shared harness's host, so this one is stopped here, before the local
    // harness is destroyed.
    fb.StopHost();
}

// Saves the picture of the host during an insertion that the README shows, when asked
// (ZUL_SCREENSHOT_FILE); run under a real display server for the picture to show fonts as a user sees them.
void tst_ClienteServ::pictureDuringAnInsertion() {
    // Without the variable the test is skipped, so an ordinary run writes no picture.
    const QString file = qEnvironmentVariable("ZUL_SCREENSHOT_FILE");
    if (file.isEmpty()) QSKIP("no picture asked for (ZUL_SCREENSHOT_FILE)");
    Start(demo::CentralWithBranches);
    auto* grid = h->Grid("dbgClieServ");
    h->Focus(grid);
    CLICK("sbtIncluir");
    TypeInCell(grid, h->InscriptionOf(h->FreeClient("0002", "ALMOCO", "S01")));
    // Leaving the column fills in the company name, so the picture shows a complete row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Back on the inscription, whose cell shows the search button during an insertion.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(h->Dialogs().Shown(), QStringList());
    // Gives the window time to paint before it is grabbed.
    QTest::qWait(300);
    QVERIFY(h->HostApp()->Window().grab().save(file, "PNG"));
    // The insertion is cancelled and nothing is sent, so the total checked in cleanup() is
    // unchanged.
    h->Dialogs().QueueAnswer(zul::ui::mrYes);
    CLICK("sbtCancelar");
}

// Supplies main() and runs the slots of the class. The moc output is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_ClienteServ)
#include "tst_ClienteServ.moc"
