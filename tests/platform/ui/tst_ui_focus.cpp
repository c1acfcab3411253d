// Enter and exit of controls: they run when the focus moves from one control of a form to
// another, and never for window activation, dialogs, lookup lists or popups over the form.

#include "ScriptedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/session/Session.h"
#include "platform/ui/FocusTracker.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TBtnPesquisa.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TfrmPadraoGrid.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace zul::ui;

namespace {

// Activation is only a request to the window system and is granted later, so the function waits
// and returns false on a timeout. Setting the focus in an inactive window would not make it the
// application's focus widget.
bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A modal dialog as the user meets it: shown, active, then closed.
ScriptedDialogs::ModalScript takesTheFocus(int result = QDialog::Rejected) {
    // The result is captured by value because the script runs after this function has returned.
    return [result](QDialog& dialog) {
        auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
        // A child added to a dialog that is already visible stays hidden until it is shown, and a
        // hidden button cannot take the focus.
        button->show();
        if (activate(&dialog)) button->setFocus();
        dialog.done(result);
        return dialog.result();
    };
}

// Message boxes that are real windows: each takes the focus while it is open.
struct WindowedDialogs : ScriptedDialogs {
    // Window to activate after a message box closes. It is not owned, and null leaves the
    // activation alone.
    QWidget* backTo = nullptr;
    void Error(const QString& text) override {
        // The message is recorded first by the base class, so checks on Shown work as with the
        // plain scripted service. The window opened after it only moves the focus.
        ScriptedDialogs::Error(text);
        QDialog box;
        box.setObjectName(QStringLiteral("boxErro"));
        box.show();
        // The script is called directly on the box, so a message box uses none of the queued modal
        // scripts.
        takesTheFocus()(box);
        if (backTo) activate(backTo);
    }
};

// Two rows, which is the base for the row counts below: 2 after a cancelled insertion, 3 while a
// new row is pending or posted.
zul::DataPacket packet() {
    zul::DataPacket p({{QStringLiteral("CODIGO"), zul::FieldType::String, 4},
                       {QStringLiteral("NOME"), zul::FieldType::String, 30}});
    p.AppendRow({QStringLiteral("0001"), QStringLiteral("Ana")});
    p.AppendRow({QStringLiteral("0002"), QStringLiteral("Bia")});
    return p;
}

// A form with a masked edit, a panel holding a second edit and a lookup button, and a grid.
struct Form {
    // Declared first, so it is built before the widgets and destroyed after them. Messages raised
    // while the form is set up or torn down still reach the scripted service.
    WindowedDialogs dialogs;
    zul::ClientDataSet ds;
    zul::DataSource source;
    // The controls below are children of this window and die with it. It is declared after the
    // data set and the source, so the grid and the lookup button go before the data they point to.
    QWidget window;
    TMaskEdit* medCodigo;
    QWidget* panDados;
    TMaskEdit* medNome;
    TBtnPesquisa* btnNome;
    TDBGrid* grid;
    // Enter and exit events in the order they ran. The tests read it through take().
    QStringList log;

    Form() {
        ds.setObjectName(QStringLiteral("cdsTeste"));
        ds.AddField({QStringLiteral("CODIGO"), zul::FieldType::String, 4});
        ds.AddField({QStringLiteral("NOME"), zul::FieldType::String, 30});
        ds.SetData(packet());
        source.SetDataSet(&ds);
        window.setObjectName(QStringLiteral("frmTeste"));
        auto* layout = new QVBoxLayout(&window);
        // The default tab order follows the order of creation, so medNome comes right after
        // medCodigo. The tests that press Tab depend on this.
        medCodigo = new TMaskEdit(&window, QStringLiteral("medCodigo"));
        panDados = new QWidget(&window);
        panDados->setObjectName(QStringLiteral("panDados"));
        auto* row = new QHBoxLayout(panDados);
        medNome = new TMaskEdit(panDados, QStringLiteral("medNome"));
        btnNome = new TBtnPesquisa(panDados);
        btnNome->setObjectName(QStringLiteral("btnNome"));
        btnNome->SetDataSource(&source);
        // The chosen row's value is written into this edit; the lookup test expects "0001" there.
        btnNome->SetAssociate(medNome);
        row->addWidget(medNome);
        row->addWidget(btnNome);
        grid = new TDBGrid(&window);
        grid->setObjectName(QStringLiteral("dbgTeste"));
        grid->SetDataSource(&source);
        layout->addWidget(medCodigo);
        layout->addWidget(panDados);
        layout->addWidget(grid);
        for (TMaskEdit* e : {medCodigo, medNome}) {
            QObject::connect(e, &TMaskEdit::entered, e, [this, e] { log << e->objectName() + " enter"; });
            QObject::connect(e, &TMaskEdit::exited, e, [this, e] { log << e->objectName() + " exit"; });
        }
        // The panel is a plain QWidget without enter and exit signals, so the tracker is asked to
        // report when the focus enters or leaves its children.
        FocusTracker::Watch(
            panDados, [this] { log << "panDados enter"; }, [this] { log << "panDados exit"; });
        // Only the grid's enter is logged, so a move away from the grid shows just the entries of
        // the control that follows.
        grid->OnEnter = [this] { log << "dbgTeste enter"; };
        dialogs.backTo = &window;
        window.resize(400, 300);
        window.show();
    }
    // Joins the events and empties the log, so each comparison covers only what happened since the
    // previous call.
    QString take() {
        const QString s = log.join(u',');
        log.clear();
        return s;
    }
};

} // namespace

// The tests built on Form compare the whole log with an exact string, so a wrong order, a missing
// event and an extra one all fail. They need a platform where windows can become active.
class tst_UiFocus : public QObject {
    Q_OBJECT

private slots:
    void movesBetweenControlsRunExitThenEnter();
    void focusAwayFromTheFormRunsNothing_data();
    void focusAwayFromTheFormRunsNothing();
    void exitThatTakesTheFocusBackAndRaisesRunsOnce();
    void gridCancelsAnUntouchedRowOnlyForAnotherControl_data();
    void gridCancelsAnUntouchedRowOnlyForAnotherControl();
    void activeControlIsTheGridWhileItsCellIsEdited();
};

void tst_UiFocus::movesBetweenControlsRunExitThenEnter() {
    Form f;
    QVERIFY(activate(&f.window));
    f.medCodigo->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.take(), QStringLiteral("medCodigo enter"));
    QTest::keyClick(f.medCodigo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.medNome);
    // On the way in the container comes before its child: panDados, then medNome.
    QCOMPARE(f.take(), QStringLiteral("medCodigo exit,panDados enter,medNome enter"));
    // An item view receives mouse events on its viewport, so the click goes there and not to the
    // grid itself. On the way out the child leaves before its panel.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.take(), QStringLiteral("medNome exit,panDados exit,dbgTeste enter"));
    f.medNome->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(f.take(), QStringLiteral("panDados enter,medNome enter"));
}

void tst_UiFocus::focusAwayFromTheFormRunsNothing_data() {
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<QString>("what");
    // Three controls by four interruptions give twelve rows. The lookup list is added for medNome
    // alone, the edit its button belongs to.
    for (const char* on : {"medCodigo", "medNome", "dbgTeste"}) {
        for (const char* what : {"modal dialog", "message box", "another window", "popup menu"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(on, what))) << on << what;
    }
    QTest::newRow("medNome, lookup list") << "medNome"
                                          << "lookup list";
}

void tst_UiFocus::focusAwayFromTheFormRunsNothing() {
    QFETCH(QString, focusOn);
    QFETCH(QString, what);
    Form f;
    QVERIFY(activate(&f.window));
    auto* control = f.window.findChild<QWidget*>(focusOn);
    control->setFocus(Qt::TabFocusReason);
    // Only the end is compared because entering medNome also logs "panDados enter" before it.
    // Reading the log empties it, so the final check sees the interruption alone.
    QVERIFY(f.take().endsWith(focusOn + " enter"));

    if (what == "modal dialog") {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmOutro"));
        f.dialogs.QueueModal(takesTheFocus());
        CurrentDialogs().ExecModal(dialog);
    } else if (what == "message box") {
        CurrentDialogs().Error(QStringLiteral("Algo deu errado."));
    } else if (what == "another window") {
        QWidget other;
        auto* edit = new QLineEdit(&other);
        other.show();
        QVERIFY(activate(&other));
        edit->setFocus();
        // Proves that the focus really left the form. Without that, an empty log would say
        // nothing.
        QCOMPARE(QApplication::focusWidget(), edit);
    } else if (what == "popup menu") {
        QMenu menu(&f.window);
        menu.addAction(QStringLiteral("Copiar"));
        menu.popup(f.window.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu.isVisible());
    } else if (what == "lookup list") {
        // Accepting the list picks the current row, which is the first one in the packet.
        f.dialogs.QueueModal(takesTheFocus(QDialog::Accepted));
        f.btnNome->click();
        QCOMPARE(f.medNome->Text(), QStringLiteral("0001"));
    }
    QVERIFY(activate(&f.window));
    // While the grid is in use the focus may sit on one of its children, so a child counts as the
    // grid.
    QCOMPARE(QApplication::focusWidget() == control || f.grid->isAncestorOf(QApplication::focusWidget()),
             true);
    // Neither an exit when the focus left nor an enter when it came back.
    QCOMPARE(f.take(), QString());
    QVERIFY(f.dialogs.Unscripted().isEmpty());
}

void tst_UiFocus::exitThatTakesTheFocusBackAndRaisesRunsOnce() {
    Form f;
    QVERIFY(activate(&f.window));
    f.medCodigo->setFocus(Qt::TabFocusReason);
    // The validation pattern: put the focus back on the edit, then raise.
    ConnectGuarded(f.medCodigo, &TMaskEdit::exited, f.medCodigo, [&f] {
        // This has to come before the exception, which ends the handler. The enter it causes is
        // the second entry expected below.
        f.medCodigo->setFocus(Qt::OtherFocusReason);
        throw zul::Exception(QStringLiteral("Cliente não cadastrado."));
    });
    // Drops the entry from the first focus change, so only the effect of the Tab key is compared.
    f.take();
    QTest::keyClick(f.medCodigo, Qt::Key_Tab);
    QVERIFY(activate(&f.window));
    QCOMPARE(QApplication::focusWidget(), f.medCodigo);
    // One exit and one enter of the same edit. The focus ends up where it began, so neither
    // panDados nor medNome reports an enter, and the error box adds no further event.
    QCOMPARE(f.take(), QStringLiteral("medCodigo exit,medCodigo enter"));
    QCOMPARE(f.dialogs.Shown(), QStringList{QStringLiteral("error: Cliente não cadastrado.")});
}

void tst_UiFocus::gridCancelsAnUntouchedRowOnlyForAnotherControl_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("log");
    QTest::newRow("ellipsis handler opens a dialog") << "ellipsis"
                                                     << "insert" << 3 << "edit button";
    QTest::newRow("another window") << "window"
                                    << "insert" << 3 << "";
    // Moving to another control of the form drops a new row in which nothing was typed: the state
    // returns to browse and the count from 3 to 2. A dialog or another window leaves the same row
    // pending.
    QTest::newRow("another control of the form") << "control"
                                                 << "browse" << 2 << "medCodigo enter";
    // Once something was typed the row is kept, and the data set stays in insert with 3 rows.
    QTest::newRow("typed, then another control") << "typed control"
                                                 << "insert" << 3 << "medCodigo enter";
    QTest::newRow("typed, ellipsis handler opens a dialog") << "typed ellipsis"
                                                            << "insert" << 3 << "edit button";
    QTest::newRow("typed, another window") << "typed window"
                                           << "insert" << 3 << "";
}

void tst_UiFocus::gridCancelsAnUntouchedRowOnlyForAnotherControl() {
    QFETCH(QString, then);
    QFETCH(QString, state);
    QFETCH(int, rows);
    QFETCH(QString, log);
    Form f;
    f.grid->Columns(0)->SetButtonStyle(TColumn::ButtonStyle::Ellipsis);
    // The search of a client during an insertion: a modal list over the form.
    f.grid->OnEditButtonClick = [&f] {
        f.log << "edit button";
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("frmPesquisar"));
        CurrentDialogs().ExecModal(dialog);
    };
    QVERIFY(activate(&f.window));
    f.grid->setFocus(Qt::TabFocusReason);
    QVERIFY(f.take().endsWith(QStringLiteral("dbgTeste enter")));
    QTest::keyClick(f.grid, Qt::Key_Insert);
    QCOMPARE(f.ds.State(), zul::DataSetState::Insert);

    // Declared outside the branches so that the second window is still open while the state is
    // checked.
    QWidget other;
    if (then.startsWith(QLatin1String("typed "))) {
        QTest::keyClicks(f.grid, QStringLiteral("0009"));
        QVERIFY(f.grid->EditorOpen());
        // Cuts off the six characters of "typed ", so "typed window" takes the same branch below
        // as "window".
        then = then.mid(6);
    }
    if (then == "ellipsis") {
        f.dialogs.QueueModal(takesTheFocus());
        // Ctrl+Enter in the grid acts as a click on the cell's ellipsis button.
        QTest::keyClick(f.grid, Qt::Key_Return, Qt::ControlModifier);
    } else if (then == "window") {
        auto* edit = new QLineEdit(&other);
        other.show();
        QVERIFY(activate(&other));
        edit->setFocus();
    } else {
        f.medCodigo->setFocus(Qt::TabFocusReason);
    }
    QVERIFY(activate(&f.window));
    // Indexed by the numeric value of the state, so the order must follow the enumeration: 1 is
    // browse and 2 is insert.
    static const char* names[] = {"inactive", "browse", "insert", "edit"};
    QCOMPARE(QLatin1String(names[int(f.ds.State())]), state);
    QCOMPARE(f.ds.RecordCount(), rows);
    QCOMPARE(f.take(), log);
    // Back from the dialog or the other window, the focus is where it was.
    if (then != "control") QVERIFY(f.grid->isAncestorOf(QApplication::focusWidget()) || f.grid->hasFocus());
}

namespace {

// A grid form whose confirm command posts only while its grid has the focus.
class ConfirmForm : public TfrmPadraoGrid {
public:
    zul::ClientDataSet ds;
    QStringList seen; // the active control at every state change
    ConfirmForm() {
        ds.setObjectName(QStringLiteral("cdsTeste"));
        ds.AddField({QStringLiteral("CODIGO"), zul::FieldType::String, 4});
        ds.AddField({QStringLiteral("NOME"), zul::FieldType::String, 30});
        ds.SetData(packet());
        // Attached before the state handler is set, so only changes made afterwards reach the
        // list.
        dtsPadrao->SetDataSet(&ds);
        dtsPadrao->OnStateChange = [this](zul::DataSource&) {
            // No control may be active at that moment; an empty name is recorded then.
            QWidget* c = ActiveControl();
            seen << QStringLiteral("%1:%2").arg(int(ds.State())).arg(c ? c->objectName() : QString());
        };
        auto* edit = new TMaskEdit(panConteudo, QStringLiteral("medOutro"));
        ContentLayout()->addWidget(edit);
    }
    void sbtConfirmarClick() override {
        // The post depends on the active control. If the cell editor or the confirm button were
        // reported in place of the grid, the new row would stay unposted.
        if (ActiveControl() == dbgPadrao) ds.Post();
    }
};

} // namespace

void tst_UiFocus::activeControlIsTheGridWhileItsCellIsEdited() {
    ScriptedDialogs dialogs;
    zul::session::Session::Instance().Reset();
    ConfirmForm form;
    form.show();
    QVERIFY(activate(&form));
    form.dbgPadrao->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.dbgPadrao, Qt::Key_Insert);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0009"));
    QVERIFY(form.dbgPadrao->EditorOpen());
    // The focus is on the cell editor and not on the grid, which gives the next check its meaning:
    // ActiveControl must name the grid that owns the editor.
    QVERIFY(QApplication::focusWidget() != form.dbgPadrao);
    QCOMPARE(form.ActiveControl(), form.dbgPadrao);
    // The click must leave the grid as the active control, because the handler asks for it before
    // posting.
    QTest::mouseClick(form.sbtConfirmar, Qt::LeftButton);
    QCOMPARE(form.ds.State(), zul::DataSetState::Browse);
    QCOMPARE(form.ds.RecordCount(), 3);
    // The text was still in the open editor when the button was clicked, so the post also had to
    // store it in the field.
    QCOMPARE(form.ds.FieldByName(QStringLiteral("CODIGO"))->AsString(), QStringLiteral("0009"));
    // Insert, then browse after the post: the grid both times.
    QCOMPARE(form.seen, (QStringList{"2:dbgPadrao", "1:dbgPadrao"}));
    QCOMPARE(dialogs.Shown(), QStringList());
    form.findChild<TMaskEdit*>(QStringLiteral("medOutro"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.ActiveControl()->objectName(), QStringLiteral("medOutro"));
}

QTEST_MAIN(tst_UiFocus)
#include "tst_ui_focus.moc"
