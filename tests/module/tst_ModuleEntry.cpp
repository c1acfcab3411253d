// The module's entry: IniProc keeps one clients-per-service screen, brings it forward and
// restores it; closing clears the module state; unloading releases what the module holds.

#include "Cli_zul02400/Cli_zul02400.h"
#include "Cli_zul02400/TfrmClienteServ.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "ScriptedDialogs.h"
#include "ServerProcess.h"
#include "module/LanguageResource.h"
#include "module/PackageEntry.h"
#include "module/PackageUnits.h"
#include "platform/core/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DtmDBGeral.h"
#include "platform/session/Session.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

// Qt Test runs init and cleanup around each test, or around each data row of a data-driven one.
// They call Initialize and Finalize, so a test body always starts with the module loaded. A test
// that calls Finalize itself must call Initialize again before it returns. The window, database
// and server are made once in initTestCase and shared by all tests.
class tst_ModuleEntry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void launchSequence_data();
    void launchSequence();
    void screenIsTheHostsChildWithItsCaptionAndCode();
    void finalizeReleasesAnOpenScreen();
    void languageResourceLivesWhileTheModuleIsLoaded();
    void failedUnitLeavesNoUnitInitialised_data();
    void failedUnitLeavesNoUnitInitialised();

private:
    // Counts the forms found in the MDI area instead of trusting frmClienteServ, so a second
    // screen left beside the current one would show up in the number.
    QList<TfrmClienteServ*> Screens() const;
    // One line of the launch trace: what the step left behind.
    QString State(const QString& step, const TfrmClienteServ* before) const;
    // An object released with deleteLater lives on until its DeferredDelete event is delivered.
    // Sending those events by hand destroys it at once, so a test can check straight away that it
    // is gone.
    static void DeleteReleased() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Owned by this class through a raw pointer and deleted in cleanupTestCase. The MDI area is
    // its child and goes with it, so m_mdi must not be deleted separately.
    QMainWindow* m_window = nullptr;
    QMdiArea* m_mdi = nullptr;
    // Replaced for each test, so the dialogs one test records are not carried into the next.
    std::unique_ptr<zul::ui::ScriptedDialogs> m_dialogs;
    // The screen's start-up reads the database and calls the server.
    std::unique_ptr<zul::schema::ScratchDatabase> m_db;
    // Started with the settings of m_db and declared after it, so the server is also destroyed
    // before the database it uses.
    std::unique_ptr<ServerProcess> m_server;
};

// The order matters: the scratch database is created and seeded before the application's
// connection and the server open it, and the session is filled last because it needs the server's
// port.
void tst_ModuleEntry::initTestCase() {
    m_window = new QMainWindow;
    m_mdi = new QMdiArea(m_window);
    m_window->setCentralWidget(m_mdi);
    m_window->resize(900, 600);
    m_window->show();
    m_window->activateWindow();
    m_db = std::make_unique<zul::schema::ScratchDatabase>(zul::schema::ScratchDatabase::Engine::Sqlite);
    {
        // The handle is confined to this block because Qt wants no QSqlDatabase copy alive when
        // its connection is removed by name. CloseDatabase below therefore runs only after db has
        // gone out of scope.
        QSqlDatabase db = zul::db::OpenDatabase(m_db->Settings(), QStringLiteral("seed"));
        zul::schema::SeedDemo(db, 20);
    }
    zul::db::CloseDatabase(QStringLiteral("seed"));
    zul::db::dtmDBGeral().Open(m_db->Settings());
    // Gets the same settings as dtmDBGeral above, so the screen sees one set of data whether it
    // reads the database directly or asks the server.
    m_server = std::make_unique<ServerProcess>(m_db->Settings());
    auto& session = zul::session::Session::Instance();
    // The MDI area given here is the one in which the tests look for the screen;
    // screenIsTheHostsChildWithItsCaptionAndCode checks that its subwindow belongs to it.
    session.SetMainWindow(m_window, m_mdi);
    session.SetBranch(QStringLiteral("0001"));
    session.SetServer(QStringLiteral("127.0.0.1"), m_server->Port());
}

// The dialog script is in place before Initialize runs, so it already covers the module's
// start-up. The two comparisons pin the state each test may assume: no screen and the created flag
// false.
void tst_ModuleEntry::init() {
    m_dialogs = std::make_unique<zul::ui::ScriptedDialogs>();
    Initialize();
    QCOMPARE(frmClienteServ, nullptr);
    QCOMPARE(boIdCriado, false);
}

// Finalize comes first so that the module lets go of its own screen. The deferred deletes then
// take effect, and what is still in the area, such as the label window of the "Other" step, is
// deleted by hand. The list is a copy, so deleting windows does not disturb the loop.
void tst_ModuleEntry::cleanup() {
    Finalize();
    DeleteReleased();
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        delete w;
    // Checked after the teardown, so a dialog raised while the module unloads fails the test too.
    // The recorded entries, one to a line, become the failure message.
    QVERIFY2(m_dialogs->Shown().isEmpty(), qPrintable(m_dialogs->Shown().join(QLatin1Char('\n'))));
    m_dialogs.reset();
}

// The session is reset while the window it was given still exists, and the server is stopped
// before the application's own database connection closes.
void tst_ModuleEntry::cleanupTestCase() {
    zul::session::Session::Instance().Reset();
    delete m_window;
    m_server.reset();
    zul::db::dtmDBGeral().Close();
}

QList<TfrmClienteServ*> tst_ModuleEntry::Screens() const {
    QList<TfrmClienteServ*> screens;
    // The cast gives null for a subwindow holding another kind of widget, so the label window of
    // the "Other" step is not counted.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (auto* form = qobject_cast<TfrmClienteServ*>(w->widget())) screens << form;
    return screens;
}

// A line reads like "IniProc: screens=1 created=1 same front normal", or ends in "none" when there
// is no current screen. The pointer in before is only compared and never followed, because the
// Close step may have destroyed the object it points to.
QString tst_ModuleEntry::State(const QString& step, const TfrmClienteServ* before) const {
    const QList<TfrmClienteServ*> screens = Screens();
    QString text = QStringLiteral("%1: screens=%2 created=%3").arg(step).arg(screens.size()).arg(boIdCriado);
    if (!frmClienteServ) return text + QStringLiteral(" none");
    // In stacking order the topmost subwindow comes last, hence the comparison with last().
    const QList<QMdiSubWindow*> stack = m_mdi->subWindowList(QMdiArea::StackingOrder);
    const bool front = !stack.isEmpty() && stack.last() == frmClienteServ->SubWindow();
    return text + QStringLiteral(" %1 %2 %3")
                      .arg(frmClienteServ == before ? QStringLiteral("same") : QStringLiteral("new"),
                           front ? QStringLiteral("front") : QStringLiteral("behind"),
                           frmClienteServ->GetWindowState() == zul::ui::WindowState::wsMinimized
                               ? QStringLiteral("minimised")
                               : QStringLiteral("normal"));
}

// Each row pairs a list of steps with the trace they must leave, one line per step in the same
// order. A new step name also needs a branch in launchSequence, since an unknown one would do
// nothing and still add a line.
void tst_ModuleEntry::launchSequence_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("trace");

    QTest::newRow("second call shows the same screen")
        << QStringList{"IniProc", "IniProc"}
        << QStringList{"IniProc: screens=1 created=1 new front normal",
                       "IniProc: screens=1 created=1 same front normal"};
    QTest::newRow("second call restores it from minimised")
        << QStringList{"IniProc", "Minimise", "IniProc"}
        << QStringList{"IniProc: screens=1 created=1 new front normal",
                       "Minimise: screens=1 created=1 same front minimised",
                       "IniProc: screens=1 created=1 same front normal"};
    QTest::newRow("second call brings it to the front")
        << QStringList{"IniProc", "Other", "IniProc"}
        << QStringList{"IniProc: screens=1 created=1 new front normal",
                       "Other: screens=1 created=1 same behind normal",
                       "IniProc: screens=1 created=1 same front normal"};
    // Here the screen is both minimised and covered, so the last IniProc has to restore it and
    // raise it in one call.
    QTest::newRow("minimised behind another window")
        << QStringList{"IniProc", "Minimise", "Other", "IniProc"}
        << QStringList{"IniProc: screens=1 created=1 new front normal",
                       "Minimise: screens=1 created=1 same front minimised",
                       "Other: screens=1 created=1 same behind minimised",
                       "IniProc: screens=1 created=1 same front normal"};
    // After Close the pointer is null, so the next IniProc reports "new". The fourth step shows
    // that the recreated screen is reused just as the first one was.
    QTest::newRow("call after closing creates a new screen")
        << QStringList{"IniProc", "Close", "IniProc", "IniProc"}
        << QStringList{"IniProc: screens=1 created=1 new front normal", "Close: screens=0 created=0 none",
                       "IniProc: screens=1 created=1 new front normal",
                       "IniProc: screens=1 created=1 same front normal"};
}

void tst_ModuleEntry::launchSequence() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, trace);

    QStringList actual;
    for (const QString& step : steps) {
        // Taken before the step runs, so State can tell a reused screen from one made by this
        // step. On the first IniProc it is null, which gives "new".
        TfrmClienteServ* before = frmClienteServ;
        if (step == QLatin1String("IniProc")) {
            IniProc();
        } else if (step == QLatin1String("Minimise")) {
            frmClienteServ->SetWindowState(zul::ui::WindowState::wsMinimized);
        } else if (step == QLatin1String("Other")) {
            // The label window stays open after the step and covers the screen for the steps that
            // follow; cleanup removes it.
            auto* other = new QLabel(QStringLiteral("outra janela"));
            QMdiSubWindow* w = m_mdi->addSubWindow(other);
            w->show();
            m_mdi->setActiveSubWindow(w);
        } else if (step == QLatin1String("Close")) {
            frmClienteServ->Close();
            // Without this a closed screen waiting for its deferred delete could still be found in
            // the area and counted as open.
            DeleteReleased();
        }
        actual << State(step, before);
    }
    QCOMPARE(actual, trace);
}

void tst_ModuleEntry::screenIsTheHostsChildWithItsCaptionAndCode() {
    IniProc();
    QVERIFY(frmClienteServ);
    QCOMPARE(frmClienteServ->objectName(), QStringLiteral("frmClienteServ"));
    QCOMPARE(frmClienteServ->windowTitle(), QStringLiteral("Clientes por Serviço"));
    QCOMPARE(frmClienteServ->lblCodTela->text(), QStringLiteral("ZUL02400"));
    QVERIFY(frmClienteServ->SubWindow());
    QCOMPARE(frmClienteServ->SubWindow()->mdiArea(), m_mdi);
    QVERIFY(frmClienteServ->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor()); // the hourglass is gone again
}

void tst_ModuleEntry::finalizeReleasesAnOpenScreen() {
    IniProc();
    // A QPointer turns null when its object is destroyed. It tells a screen that is really deleted
    // from one that the module has merely forgotten by clearing frmClienteServ.
    QPointer<TfrmClienteServ> screen = frmClienteServ;
    Finalize();
    QCOMPARE(frmClienteServ, nullptr);
    QCOMPARE(boIdCriado, false);
    DeleteReleased();
    QVERIFY(screen.isNull());
    // The frame around the screen has to go as well; an empty subwindow left in the area would
    // fail here.
    QVERIFY(m_mdi->subWindowList().isEmpty());
    Initialize(); // for cleanup's Finalize
}

void tst_ModuleEntry::languageResourceLivesWhileTheModuleIsLoaded() {
    using zul::module::LanguageResource;
    // The translation file is optional at build time, so a missing one skips the test instead of
    // failing it.
    if (!QFileInfo::exists(LanguageResource::FilePath()))
        QSKIP("the module was built without its language resource (no lrelease)");
    QVERIFY(LanguageResource::FilePath().endsWith(QLatin1String("/libPKG_ZUL02400.qm")));
    QVERIFY(LanguageResource::IsLoaded());
    // Looks up a text of Qt's own standard buttons. While the module's translation is loaded it
    // comes out in Portuguese, and once Finalize has unloaded it translate falls back to the
    // source text.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    Finalize();
    QVERIFY(!LanguageResource::IsLoaded());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    Initialize();
}

// In the trace a failing unit shows its init but no fin, because it never became initialised.
// Those before it are finalised in reverse: when C fails, B is undone first and then A.
void tst_ModuleEntry::failedUnitLeavesNoUnitInitialised_data() {
    QTest::addColumn<QString>("failing"); // the unit whose initialisation raises ("" none)
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("error");
    QTest::newRow("all initialised") << ""
                                     << "init A;init B;init C"
                                     << "";
    QTest::newRow("first fails") << "A"
                                 << "init A"
                                 << "falha em A";
    QTest::newRow("last fails") << "C"
                                << "init A;init B;init C;fin B;fin A"
                                << "falha em C";
    // The mark after the letter makes the finalisers raise as well. B fails to initialise, then A
    // fails to finalise, yet the error that reaches the caller must still be that of B.
    QTest::newRow("a finalisation fails too") << "B!"
                                              << "init A;init B;fin A"
                                              << "falha em B";
}

void tst_ModuleEntry::failedUnitLeavesNoUnitInitialised() {
    QFETCH(QString, failing);
    QFETCH(QString, trace);
    QFETCH(QString, error);
    QStringList calls;
    // The name is captured by value because the hooks run after this lambda has returned. The call
    // list and the failing name are locals of the test that outlive the hooks, so references are
    // enough.
    auto unit = [&](const QString& name) {
        return zul::module::UnitHooks{[&calls, &failing, name] {
                                          // Recorded before the throw, so a failing unit still
                                          // appears in the trace.
                                          calls << QStringLiteral("init ") + name;
                                          // "B!" starts with "B" and so fails unit B. An empty
                                          // failing text starts with none of the three names, so
                                          // all units initialise.
                                          if (failing.startsWith(name))
                                              throw zul::Exception(QStringLiteral("falha em ") + name);
                                      },
                                      [&calls, &failing, name] {
                                          calls << QStringLiteral("fin ") + name;
                                          if (failing.endsWith(QLatin1Char('!')))
                                              throw zul::Exception(QStringLiteral("falha ao finalizar ") +
                                                                   name);
                                      }};
    };
    QString raised;
    try {
        zul::module::InitializeUnits(
            {unit(QStringLiteral("A")), unit(QStringLiteral("B")), unit(QStringLiteral("C"))});
    } catch (const zul::Exception& e) {
        raised = e.Message();
    }
    QCOMPARE(calls.join(QLatin1Char(';')), trace);
    QCOMPARE(raised, error);
}

QTEST_MAIN(tst_ModuleEntry)
#include "tst_ModuleEntry.moc"
