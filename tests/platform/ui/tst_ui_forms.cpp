// The base forms: components and their names, commands paired with menu items, and the
// creation and close semantics (including a close from inside FormCreate).

#include "ScriptedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/session/Session.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TDBText.h"
#include "platform/ui/TMessages.h"
#include "platform/ui/TfrmPadraoGrid.h"
#include "platform/ui/TfrmRotiGeral.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QtTest>
#include <functional>
#include <optional>

using namespace zul::ui;

namespace {

// Shared by all forms in the tests because FormCreate runs inside CreateForm, before the test
// holds a pointer, and because the log is still read after a form was deleted.
QStringList g_log;

// Objects released with deleteLater die only when the event loop handles the event. The tests do
// not return to that loop, so they send the pending deletions themselves; a null receiver means
// those of all objects.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Its handlers write their names to the log in place of real work, and the function members let a
// test add behaviour without a class of its own.
class GridForm : public TfrmPadraoGrid {
public:
    std::function<void(GridForm&)> onCreate;
    std::optional<CloseAction> closeAction; // replaces the base's choice
    std::function<void()> onIncluir;

    void FormCreate() override {
        // The base does its part first, so the test's function meets a form that is already set
        // up.
        TfrmPadraoGrid::FormCreate();
        g_log << "FormCreate";
        if (onCreate) onCreate(*this);
    }
    void FormClose(QObject* sender, CloseAction& action) override {
        g_log << QStringLiteral("FormClose(%1)").arg(sender == this ? "self" : "other");
        TfrmPadraoGrid::FormClose(sender, action);
        // Applied after the base has written its own choice into the parameter. In the other order
        // the base would overwrite it.
        if (closeAction) action = *closeAction;
    }
    // The object name is logged because the sub-window test has two forms whose activations must
    // be told apart.
    void FormActivate() override { g_log << "FormActivate:" + objectName(); }
    void sbtIncluirClick() override {
        // Logged before the function runs, so the call is visible even when the function raises.
        g_log << "sbtIncluirClick";
        if (onIncluir) onIncluir();
    }
    void sbtAlterarClick() override { g_log << "sbtAlterarClick"; }
    void sbtExcluirClick() override { g_log << "sbtExcluirClick"; }
    void sbtConfirmarClick() override { g_log << "sbtConfirmarClick"; }
    void sbtCancelarClick() override { g_log << "sbtCancelarClick"; }
    void sbtProcurarClick() override { g_log << "sbtProcurarClick"; }
    void sbtVerificarClick() override { g_log << "sbtVerificarClick"; }
    void sbtImprimirClick() override { g_log << "sbtImprimirClick"; }
    void sbtAjudaClick() override { g_log << "sbtAjudaClick"; }
};

// Counterpart of GridForm for modal dialogs. Unless a test supplies onConfirma, the confirm button
// ends the dialog with mrOk.
class DialogForm : public TfrmRotiGeral {
public:
    std::function<void(DialogForm&)> onCreate;
    std::function<void(DialogForm&)> onConfirma;
    QList<CloseAction> closeActions; // used in turn, then the base's choice

    void FormCreate() override {
        TfrmRotiGeral::FormCreate();
        g_log << "FormCreate";
        if (onCreate) onCreate(*this);
    }
    void FormClose(QObject* sender, CloseAction& action) override {
        g_log << "FormClose";
        TfrmRotiGeral::FormClose(sender, action);
        // Each close takes one action from the list, so a test can refuse the first attempt and
        // let a later one through.
        if (!closeActions.isEmpty()) action = closeActions.takeFirst();
    }
    void sbtConfirmaClick() override {
        g_log << "sbtConfirmaClick";
        if (onConfirma)
            onConfirma(*this);
        else
            SetModalResult(mrOk);
    }
};

} // namespace

// Lets a data column hold the optional action. An empty optional means that the base form decides.
Q_DECLARE_METATYPE(std::optional<CloseAction>)

class tst_UiForms : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gridFormComponentsCarryTheirNames_data();
    void gridFormComponentsCarryTheirNames();
    void commandsRunTheirHandler_data();
    void commandsRunTheirHandler();
    void handlerErrorIsShownAndTheFormStays();
    void enableCommandPairsMenuItemAndButton();
    void screenButtonsAndMenuItemsAreAdded();
    void fecharReleasesTheForm();
    void closeActionDecides_data();
    void closeActionDecides();
    void closeInsideFormCreateNeverShows();
    void errorInFormCreateIsShownAndTheFormOpens();
    void mdiChildOfTheHostWindow();
    void dialogFormLayout();
    void dialogConfirmSetsTheModalResult();
    void dialogCloseHandlingMayRefuse();
    void dialogClosedWithoutResultGivesCancel_data();
    void dialogClosedWithoutResultGivesCancel();
    void dialogClosedInsideFormCreateIsNotRun();
    void windowStateMapsBothWays_data();
    void windowStateMapsBothWays();
};

// QtTest calls this before each test function and each of its data rows, so every row starts with
// an empty log.
void tst_UiForms::init() {
    g_log.clear();
    zul::session::Session::Instance().Reset();
}

void tst_UiForms::cleanup() {
    // Forms still waiting for deletion go now, so none is left over for the next row. The session
    // is shared by the whole process and the sub-window test stores its host window there, hence
    // the reset on both sides of a test.
    flushDeletes();
    zul::session::Session::Instance().Reset();
}

void tst_UiForms::gridFormComponentsCarryTheirNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // hint of a button, caption of a menu item

    for (const auto& [name, hint] :
         std::initializer_list<std::pair<const char*, const char*>>{{"sbtIncluir", "Incluir"},
                                                                    {"sbtAlterar", "Alterar"},
                                                                    {"sbtExcluir", "Excluir"},
                                                                    {"sbtConfirmar", "Confirmar"},
                                                                    {"sbtCancelar", "Cancelar"},
                                                                    {"sbtProcurar", "Procurar"},
                                                                    {"sbtVerificar", "Verificar"},
                                                                    {"sbtImprimir", "Imprimir"},
                                                                    {"sbtAjuda", "Ajuda"},
                                                                    {"sbtFechar", "Fechar"}})
        QTest::newRow(name) << name << "zul::ui::TButtonFlat" << hint;
    // Captions carry the shortcut letter, unlike the button hints. Confirmar and Cancelar begin
    // with the same letter, so they mark different ones. Imprimir, Ajuda and Fechar have a button
    // but no menu item here.
    for (const auto& [name, caption] :
         std::initializer_list<std::pair<const char*, const char*>>{{"mnuIncluir", "&Incluir"},
                                                                    {"mnuAlterar", "&Alterar"},
                                                                    {"mnuExcluir", "&Excluir"},
                                                                    {"mnuConfirmar", "C&onfirmar"},
                                                                    {"mnuCancelar", "&Cancelar"},
                                                                    {"mnuProcurar", "&Procurar"},
                                                                    {"mnuVerificar", "&Verificar"}})
        QTest::newRow(name) << name << "QAction" << caption;
    QTest::newRow("mnuManutencao") << "mnuManutencao"
                                   << "QMenu"
                                   << "&Manutenção";
    // From here on the text column is empty and unused: for these components only the name, its
    // uniqueness and the class are checked.
    QTest::newRow("lblCodTela") << "lblCodTela"
                                << "QLabel"
                                << "";
    QTest::newRow("panMenu") << "panMenu"
                             << "QFrame"
                             << "";
    QTest::newRow("panNavigator") << "panNavigator"
                                  << "QFrame"
                                  << "";
    QTest::newRow("dbgPadrao") << "dbgPadrao"
                               << "zul::ui::TDBGrid"
                               << "";
    QTest::newRow("dtsPadrao") << "dtsPadrao"
                               << "zul::DataSource"
                               << "";
    QTest::newRow("dbnPadrao") << "dbnPadrao"
                               << "zul::ui::TDBNavigator"
                               << "";
    QTest::newRow("dbtNome") << "dbtNome"
                             << "zul::ui::TDBText"
                             << "";
    QTest::newRow("msgPadrao") << "msgPadrao"
                               << "zul::ui::TMessages"
                               << "";
    QTest::newRow("msgManutencao") << "msgManutencao"
                                   << "zul::ui::TMessages"
                                   << "";
}

void tst_UiForms::gridFormComponentsCarryTheirNames() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    // CreateForm also runs FormCreate, so the form is fully built on return, but it is not shown
    // until Show is called.
    QPointer<GridForm> form = CreateForm<GridForm>();
    const QList<QObject*> found = form->findChildren<QObject*>(name);
    // The search covers all levels below the form. Exactly one match means that the name is
    // neither missing nor used twice.
    QCOMPARE(found.size(), 1);
    // The class name is the one Qt's meta-object reports, which includes the namespace.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    if (auto* button = qobject_cast<TButtonFlat*>(found.first())) {
        QCOMPARE(button->Hint(), text);
        QCOMPARE(button->toolTip(), text);
        QVERIFY(!button->Glyph(true).isNull());
    } else if (auto* action = qobject_cast<QAction*>(found.first())) {
        QCOMPARE(action->text(), text);
        QVERIFY(form->mnuManutencao->actions().contains(action));
    } else if (auto* menu = qobject_cast<QMenu*>(found.first())) {
        QCOMPARE(menu->title(), text);
    }
    // The form was not closed, so nothing else would release it.
    delete form;
}

void tst_UiForms::commandsRunTheirHandler_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("handler");

    // The button and the menu item of a command lead to the same handler: "mnuIncluir" also
    // expects "sbtIncluirClick". Seven commands give fourteen rows, and two buttons without a menu
    // item follow.
    for (const char* cmd :
         {"Incluir", "Alterar", "Excluir", "Confirmar", "Cancelar", "Procurar", "Verificar"}) {
        const QString c = QString::fromLatin1(cmd);
        QTest::newRow(qPrintable("sbt" + c)) << "sbt" + c << "sbt" + c + "Click";
        QTest::newRow(qPrintable("mnu" + c)) << "mnu" + c << "sbt" + c + "Click";
    }
    QTest::newRow("sbtImprimir") << "sbtImprimir"
                                 << "sbtImprimirClick";
    QTest::newRow("sbtAjuda") << "sbtAjuda"
                              << "sbtAjudaClick";
}

void tst_UiForms::commandsRunTheirHandler() {
    QFETCH(QString, control);
    QFETCH(QString, handler);
    std::unique_ptr<GridForm> form(CreateForm<GridForm>());
    // CreateForm has already logged "FormCreate". Once that is gone, the log must contain the
    // handler alone, and only once.
    g_log.clear();
    if (auto* button = form->findChild<TButtonFlat*>(control))
        button->click();
    else
        form->findChild<QAction*>(control)->trigger();
    QCOMPARE(g_log, QStringList{handler});
}

void tst_UiForms::handlerErrorIsShownAndTheFormStays() {
    ScriptedDialogs dialogs;
    QPointer<GridForm> form = CreateForm<GridForm>();
    // The function stands in for a screen's validation. It is reached by the button and by the
    // menu item, which gives two errors; the Abort that replaces it afterwards adds none.
    form->onIncluir = [] { throw zul::Exception("Cliente deve ser informado."); };
    form->Show();
    form->sbtIncluir->click();
    form->mnuIncluir->trigger();
    form->onIncluir = [] { zul::Abort(); };
    form->sbtIncluir->click();
    QCOMPARE(dialogs.Shown(),
             (QStringList{"error: Cliente deve ser informado.", "error: Cliente deve ser informado."}));
    // The guarded pointer would be null if an error had destroyed the form, so it is tested before
    // it is used.
    QVERIFY(form && form->isVisible() && !form->IsClosed());
    delete form;
}

void tst_UiForms::enableCommandPairsMenuItemAndButton() {
    std::unique_ptr<GridForm> form(CreateForm<GridForm>());
    g_log.clear();
    TfrmPadraoGrid::EnableCommand(form->mnuIncluir, form->sbtIncluir, false);
    QVERIFY(!form->mnuIncluir->isEnabled());
    QVERIFY(!form->sbtIncluir->isEnabled());
    // Qt ignores a click on a disabled button and a trigger on a disabled action, so no handler
    // may reach the log.
    form->sbtIncluir->click();
    form->mnuIncluir->trigger();
    QCOMPARE(g_log, QStringList());

    // The button takes the menu item's state, whatever was asked.
    form->mnuManutencao->setEnabled(true);
    TfrmPadraoGrid::EnableCommand(form->mnuIncluir, form->sbtIncluir, true);
    QVERIFY(form->mnuIncluir->isEnabled());
    QVERIFY(form->sbtIncluir->isEnabled());
    form->sbtIncluir->click();
    QCOMPARE(g_log, QStringList{"sbtIncluirClick"});
}

void tst_UiForms::screenButtonsAndMenuItemsAreAdded() {
    std::unique_ptr<GridForm> form(CreateForm<GridForm>());
    // Created without a parent. InsertToolButton has to give it one, and from then on the form's
    // widget tree owns it.
    auto* sbtAutomatico = new TButtonFlat(nullptr, "sbtAutomatico");
    form->InsertToolButton(sbtAutomatico);
    form->AppendMenuItem("mnuAutomatico", "Ca&dastro Automático");
    // The caption "-" makes a separator, which still carries its object name.
    form->AppendMenuItem("mnuLinha5", "-");
    form->Show();
    // The positions compared below are set by the layout, so the window must be laid out and on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(sbtAutomatico->parentWidget(), form->panMenu);
    QVERIFY(form->sbtVerificar->x() < sbtAutomatico->x());
    // An inserted button goes after sbtVerificar and before sbtImprimir, and not at the end of the
    // bar.
    QVERIFY(sbtAutomatico->x() < form->sbtImprimir->x());
    QStringList menu;
    for (QAction* a : form->mnuManutencao->actions())
        menu << a->objectName() + (a->isSeparator() ? "(-)" : "");
    // Added items follow the seven standard ones in the order of the calls.
    QCOMPARE(menu, (QStringList{"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuConfirmar", "mnuCancelar",
                                "mnuProcurar", "mnuVerificar", "mnuAutomatico", "mnuLinha5(-)"}));
}

void tst_UiForms::fecharReleasesTheForm() {
    QPointer<GridForm> form = CreateForm<GridForm>();
    form->Show();
    form->sbtFechar->click();
    QVERIFY(form); // deleted later, never under the running handler
    QVERIFY(form->IsClosed());
    QVERIFY(!form->isVisible());
    // A closed form waits for its deletion, and showing it in that time must have no effect.
    form->Show();
    QVERIFY(!form->isVisible());
    flushDeletes();
    QVERIFY(!form);
    // One FormCreate and one FormClose: the Show after the close started nothing new.
    QCOMPARE(g_log, (QStringList{"FormCreate", "FormClose(self)"}));
}

void tst_UiForms::closeActionDecides_data() {
    QTest::addColumn<std::optional<CloseAction>>("action");
    QTest::addColumn<bool>("byWindow"); // the window's close button instead of Close()
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("released");

    // Both ways of closing are tried with each action, which gives six rows. "None" keeps the form
    // visible and alive, "hide" only hides it, and with no replacement the base releases it.
    for (bool byWindow : {false, true}) {
        const char* how = byWindow ? "window " : "Close ";
        QTest::newRow(qPrintable(QString(how) + "base frees"))
            << std::optional<CloseAction>() << byWindow << false << true;
        QTest::newRow(qPrintable(QString(how) + "none keeps"))
            << std::optional<CloseAction>(CloseAction::caNone) << byWindow << true << false;
        QTest::newRow(qPrintable(QString(how) + "hide hides"))
            << std::optional<CloseAction>(CloseAction::caHide) << byWindow << false << false;
    }
}

void tst_UiForms::closeActionDecides() {
    QFETCH(std::optional<CloseAction>, action);
    QFETCH(bool, byWindow);
    QFETCH(bool, visible);
    QFETCH(bool, released);
    QPointer<GridForm> form = CreateForm<GridForm>();
    form->closeAction = action;
    form->Show();
    if (byWindow)
        form->close();
    else
        form->Close();
    QCOMPARE(form->isVisible(), visible);
    // Closed is reported at once, while the object itself lives until the deletions are flushed.
    // The released column is therefore checked twice, here and on the guarded pointer.
    QCOMPARE(form->IsClosed(), released);
    flushDeletes();
    QCOMPARE(form.isNull(), released);
    // The handling runs once and with the form as sender, whether the window or Close() started
    // it.
    QCOMPARE(g_log, (QStringList{"FormCreate", "FormClose(self)"}));
    if (form && !released) {
        form->Show(); // a kept or hidden form shows again
        QVERIFY(form->isVisible());
        // Nobody else deletes a form that was kept or hidden.
        delete form;
    }
}

void tst_UiForms::closeInsideFormCreateNeverShows() {
    ScriptedDialogs dialogs;
    // Starts as true, so the check at the end also fails if the function was not called.
    bool shownDuringCreate = true;
    auto setUp = [&](GridForm& f) {
        f.onCreate = [&](GridForm& self) {
            zul::ui::CurrentDialogs().Error("Filial não está ligada a uma central de alimentação escolar.");
            // FormCreate is still running here, so the form has to survive the call; it is deleted
            // only when the deletions are flushed.
            self.Close();
            shownDuringCreate = self.isVisible();
        };
    };
    // The handler is set by a derived constructor in real screens; here by a factory argument.
    struct Refusing : GridForm {
        // The function has to be set in the constructor. CreateForm runs FormCreate before it
        // returns, so setting it on the result would be too late.
        explicit Refusing(const std::function<void(GridForm&)>& s) { s(*this); }
    };
    // The caller still gets a pointer to the closed form and can use it until the deletion runs.
    QPointer<Refusing> form = CreateForm<Refusing>(setUp);
    QVERIFY(form->IsClosed());
    form->Show();
    // A caller that does not check for the refusal goes on to show the form and set its state.
    // Neither call may bring the window up.
    form->SetWindowState(WindowState::wsNormal);
    QVERIFY(!form->isVisible());
    QVERIFY(!shownDuringCreate);
    flushDeletes();
    QVERIFY(!form);
    // FormClose appears once: the later calls on the closed form do not run it again.
    QCOMPARE(g_log, (QStringList{"FormCreate", "FormClose(self)"}));
    QCOMPARE(dialogs.Shown(),
             QStringList{"error: Filial não está ligada a uma central de alimentação escolar."});
}

void tst_UiForms::errorInFormCreateIsShownAndTheFormOpens() {
    ScriptedDialogs dialogs;
    struct Failing : GridForm {
        Failing() {
            onCreate = [](GridForm&) {
                g_log << "step 1";
                // Leaves FormCreate half done. The error is shown inside CreateForm and does not
                // reach its caller, and the form stays open with what was set up so far.
                throw zul::EDatabaseError("no such table: FILIAL");
            };
        }
    };
    QPointer<Failing> form = CreateForm<Failing>();
    QVERIFY(!form->IsClosed());
    form->Show();
    QVERIFY(form->isVisible());
    QCOMPARE(g_log, (QStringList{"FormCreate", "step 1"}));
    QCOMPARE(dialogs.Shown(), QStringList{"error: no such table: FILIAL"});
    delete form;
}

void tst_UiForms::mdiChildOfTheHostWindow() {
    QMainWindow host;
    auto* area = new QMdiArea(&host);
    host.setCentralWidget(area);
    host.resize(900, 700);
    // With a host window and an area in the session, CreateForm puts each new form into a
    // sub-window of that area. Without them the form is a window of its own.
    zul::session::Session::Instance().SetMainWindow(&host, area);
    host.show();
    host.activateWindow();
    // The activations checked below are only delivered while the host window is the active one.
    QVERIFY(QTest::qWaitForWindowActive(&host));

    QPointer<GridForm> first = CreateForm<GridForm>();
    first->setObjectName("frmPrimeiro");
    QPointer<GridForm> second = CreateForm<GridForm>();
    second->setObjectName("frmSegundo");
    QVERIFY(first->SubWindow() && first->SubWindow()->mdiArea() == area);
    QVERIFY(!first->SubWindow()->isVisible()); // shown only when asked
    // Drops the two "FormCreate" entries, so that only activations follow.
    g_log.clear();
    first->Show();
    second->Show();
    // The first form is already visible, so this call only brings it back to the front. It still
    // counts as an activation, which makes three entries.
    first->Show();
    QCOMPARE(area->activeSubWindow(), first->SubWindow());
    first->dbgPadrao->setFocus();
    QCOMPARE(first->ActiveControl(), static_cast<QWidget*>(first->dbgPadrao));
    QCOMPARE(g_log, (QStringList{"FormActivate:frmPrimeiro", "FormActivate:frmSegundo",
                                 "FormActivate:frmPrimeiro"}));

    first->SetWindowState(WindowState::wsMinimized);
    // The state is read back through the form, although a form inside the area is minimised as a
    // sub-window.
    QCOMPARE(first->GetWindowState(), WindowState::wsMinimized);
    first->Show();
    first->SetWindowState(WindowState::wsNormal);
    QCOMPARE(first->GetWindowState(), WindowState::wsNormal);
    QVERIFY(first->SubWindow()->isVisible());

    // The sub-window's close button runs the close handling, which releases the form.
    QPointer<QMdiSubWindow> sub = first->SubWindow();
    g_log.clear();
    sub->close();
    QCOMPARE(g_log, QStringList{"FormClose(self)"});
    flushDeletes();
    QVERIFY(!first);
    QVERIFY(!sub);
    // Only the second form's sub-window is left.
    QCOMPARE(area->subWindowList().size(), 1);
    // This time the form is closed and not its sub-window; the area must end up empty all the
    // same.
    second->Close();
    flushDeletes();
    QVERIFY(area->subWindowList().isEmpty());
}

void tst_UiForms::dialogFormLayout() {
    std::unique_ptr<DialogForm> form(CreateForm<DialogForm>());
    form->SetClientSize(520, 130);
    for (const char* name : {"lblCodTela", "grbDadosRel", "panMenu", "panBotoes", "sbtConfirma", "msgPadrao"})
        QCOMPARE(form->findChildren<QObject*>(name).size(), 1);
    // 520 - 465 leaves 55 pixels from the left edge of the menu panel to the border. At a width of
    // 600 the same 55 remain, so the panel starts at 545 and the group box grows by 80.
    QCOMPARE(form->panMenu->x(), 465);
    QCOMPARE(form->grbDadosRel->width(), 465);
    form->SetClientSize(600, 130); // the group box takes what a resize gives
    QCOMPARE(form->panMenu->x(), 545);
    QCOMPARE(form->grbDadosRel->width(), 545);
    // Moves the border between the group box and the menu panel. With a width of 519 the panel
    // then gets 519 - 448 = 71 pixels.
    form->SetMenuLeft(448);
    form->SetClientSize(519, 297);
    QCOMPARE(form->grbDadosRel->size(), QSize(448, 297));
    // Both parts start at the top and take the full height of 297.
    QCOMPARE(form->panMenu->geometry(), QRect(448, 0, 71, 297));
    QCOMPARE(form->sbtConfirma->parentWidget(), form->panBotoes);
    QCOMPARE(form->sbtConfirma->Hint(), QStringLiteral("Confirmar"));
    // Screens place their controls at pixel bounds inside the group box.
    auto* label = new QLabel("Filial Agregada", form->grbDadosRel);
    label->setGeometry(6, 15, 85, 13);
    // The bounds must come back unchanged: the group box does not rearrange what a screen puts
    // inside it.
    QCOMPARE(label->geometry(), QRect(6, 15, 85, 13));
}

void tst_UiForms::dialogConfirmSetsTheModalResult() {
    ScriptedDialogs dialogs;
    QPointer<DialogForm> form = CreateForm<DialogForm>();
    form->setObjectName("frmCadastroAutoCli");
    // Queued before ShowModal, because that call returns only after the dialog has ended and the
    // script has to act in between.
    dialogs.QueueModal([](QDialog& d) {
        g_log << (d.isVisible() ? "visible" : "hidden");
        // Setting the modal result in the handler is enough to end the dialog. The close handling
        // runs from there, so FormClose is logged after the click.
        d.findChild<TButtonFlat*>("sbtConfirma")->click();
        return d.result();
    });
    // The dialog's result and the form's modal result agree, so the caller can compare with the
    // usual mr constants.
    QCOMPARE(form->ShowModal(), mrOk);
    QVERIFY(form); // the caller may still read it
    QVERIFY(form->IsClosed());
    // The form releases itself after its modal run, so the caller must not keep the pointer past
    // the next round of the event loop.
    flushDeletes();
    QVERIFY(!form);
    QCOMPARE(g_log, (QStringList{"FormCreate", "visible", "sbtConfirmaClick", "FormClose"}));
    QCOMPARE(dialogs.Shown(), QStringList{"modal: frmCadastroAutoCli"});
}

void tst_UiForms::dialogCloseHandlingMayRefuse() {
    ScriptedDialogs dialogs;
    QPointer<DialogForm> form = CreateForm<DialogForm>();
    // Only the first close is refused. The list is empty after that, and the base's choice
    // applies.
    form->closeActions = {CloseAction::caNone};
    form->onConfirma = [](DialogForm& f) {
        // The click is logged before this function runs, so the count includes the current one and
        // the exception falls on the second click. The test for mrNone holds only if the refused
        // close has cleared the mrOk set by the first.
        if (f.ModalResult() == mrNone && g_log.count("sbtConfirmaClick") == 2)
            throw zul::Exception("Cliente deve ser informado.");
        f.SetModalResult(mrOk);
    };
    QStringList states;
    dialogs.QueueModal([&](QDialog& d) {
        auto* confirma = d.findChild<TButtonFlat*>("sbtConfirma");
        confirma->click(); // close handling refuses: stays open
        // Each entry joins visibility and modal result. "1 0" is an open dialog without a result,
        // and "0 1" is a closed one with mrOk.
        states << QStringLiteral("%1 %2").arg(d.isVisible()).arg(form->ModalResult());
        confirma->click(); // the handler raises: shown, stays open
        states << QStringLiteral("%1 %2").arg(d.isVisible()).arg(form->ModalResult());
        confirma->click();
        states << QStringLiteral("%1 %2").arg(d.isVisible()).arg(form->ModalResult());
        return d.result();
    });
    QCOMPARE(form->ShowModal(), mrOk);
    QCOMPARE(states, (QStringList{"1 0", "1 0", "0 1"}));
    // No name was set in this test, so the dialog is recorded under the default name of the base
    // form.
    QCOMPARE(dialogs.Shown(), (QStringList{"modal: frmRotiGeral", "error: Cliente deve ser informado."}));
    // Three clicks but two close attempts: the second click raised before it could set a result.
    QCOMPARE(g_log.count("FormClose"), 2);
}

void tst_UiForms::dialogClosedWithoutResultGivesCancel_data() {
    QTest::addColumn<int>("how"); // 0 window close button, 1 Esc, 2 Close(), 3 no script
    QTest::newRow("close button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("Close()") << 2;
    QTest::newRow("unscripted") << 3;
}

void tst_UiForms::dialogClosedWithoutResultGivesCancel() {
    QFETCH(int, how);
    ScriptedDialogs dialogs;
    QPointer<DialogForm> form = CreateForm<DialogForm>();
    if (how != 3) {
        // The number is copied, while the form pointer is captured by reference and read when the
        // script runs inside ShowModal.
        dialogs.QueueModal([how, &form](QDialog& d) {
            if (how == 0)
                d.close();
            else if (how == 1)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                form->Close();
            return d.result();
        });
    }
    // However the dialog was dismissed, a missing result turns into mrCancel, and the close
    // handling runs exactly once.
    QCOMPARE(form->ShowModal(), mrCancel);
    QCOMPARE(g_log, (QStringList{"FormCreate", "FormClose"}));
    // Without a script the service records the dialog and rejects it, and the form treats that
    // like a dismissal by the user.
    QCOMPARE(dialogs.Unscripted().size(), how == 3 ? 1 : 0);
    flushDeletes();
    QVERIFY(!form);
}

void tst_UiForms::dialogClosedInsideFormCreateIsNotRun() {
    ScriptedDialogs dialogs;
    struct Refusing : DialogForm {
        Refusing() {
            // Closes the form while CreateForm is still running, so there is nothing left to show
            // when ShowModal is called.
            onCreate = [](DialogForm& f) { f.Close(); };
        }
    };
    QPointer<Refusing> form = CreateForm<Refusing>();
    QVERIFY(form->IsClosed());
    // The call returns at once and does not ask the dialogs service, as the empty record below
    // confirms. A caller can handle a refused dialog like a cancelled one.
    QCOMPARE(form->ShowModal(), mrCancel);
    QVERIFY(dialogs.Shown().isEmpty());
    // ShowModal on a closed form must not run the close handling a second time.
    QCOMPARE(g_log, (QStringList{"FormCreate", "FormClose"}));
    flushDeletes();
    QVERIFY(!form);
}

void tst_UiForms::windowStateMapsBothWays_data() {
    QTest::addColumn<WindowState>("state");
    QTest::addColumn<Qt::WindowStates>("qt");
    QTest::newRow("normal") << WindowState::wsNormal << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("minimised") << WindowState::wsMinimized << Qt::WindowStates(Qt::WindowMinimized);
    QTest::newRow("maximised") << WindowState::wsMaximized << Qt::WindowStates(Qt::WindowMaximized);
}

void tst_UiForms::windowStateMapsBothWays() {
    QFETCH(WindowState, state);
    QFETCH(Qt::WindowStates, qt);
    QCOMPARE(ToQtWindowState(state), qt);
    QCOMPARE(FromQtWindowState(qt), state);
    // Qt adds the active flag to the state of the window in use. It says nothing about the size,
    // so the mapping must ignore it.
    QCOMPARE(FromQtWindowState(qt | Qt::WindowActive), state);
    // A hidden window keeps the state to show in.
    QWidget window;
    // The state is set without showing the window, so a screen can choose it before it opens.
    ApplyWindowState(window, state);
    QVERIFY(!window.isVisible());
    QCOMPARE(WindowStateOf(window), state);
}

QTEST_MAIN(tst_UiForms)
#include "tst_ui_forms.moc"
