// The handler guard, the error routine, the dialogs service (real and scripted) and message tables.

#include "ScriptedDialogs.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/GuardedEventFilter.h"
#include "platform/ui/MensErro.h"
#include "platform/ui/MessageBoxDialogs.h"
#include "platform/ui/TMessages.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace zul::ui;

// QVariant must know the handler type before a QTest data column can hold it, so each row of the
// guard test can bring its own function to run.
Q_DECLARE_METATYPE(std::function<void()>)

class tst_UiDialogs : public QObject {
    Q_OBJECT

private slots:
    void guardShowsErrorsAndSwallowsAborts_data();
    void guardShowsErrorsAndSwallowsAborts();
    void guardedSignalHandlerNeverUnwindsThroughQt();
    void guardedEventFilterReportsAndLetsTheEventGoOn();
    void mensErroRaisesOrShows();
    void scriptedAnswersAreUsedInOrderAndRecorded();
    void unscriptedQuestionsAreRecordedNotBlocking();
    void answerNotOfferedByTheBoxIsRecorded();
    void modalScriptDrivesTheRealDialog();
    void scriptedServiceRestoresThePreviousOne();
    void realMessageBoxGivesTheButtonsResult_data();
    void realMessageBoxGivesTheButtonsResult();
    void messagesFromKeyTextLines_data();
    void messagesFromKeyTextLines();
    void malformedMessageLineIsRefusedWhole();
    void showMsgAsksTheDialogsService();
};

// Each row gives a handler, what Guarded must return for it, and the exact list the dialogs
// service must have recorded. The return value tells only whether the handler reached its end, not
// whether a message appeared.
void tst_UiDialogs::guardShowsErrorsAndSwallowsAborts_data() {
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("no error") << std::function<void()>([] {}) << true << QStringList();
    QTest::newRow("platform error") << std::function<void()>([] {
        throw zul::Exception("Cliente não cadastrado.");
    }) << false << QStringList{"error: Cliente não cadastrado."};
    QTest::newRow("database error") << std::function<void()>([] {
        throw zul::EDatabaseError("no such table: FILIAL");
    }) << false << QStringList{"error: no such table: FILIAL"};
    // Abort leaves the handler early, so the guard returns false just as for an error, but nothing
    // is recorded. A handler can stop itself this way without a message.
    QTest::newRow("silent abort") << std::function<void()>([] { zul::Abort(); }) << false << QStringList();
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("falha de E/S"); }) << false
        << QStringList{"error: falha de E/S"};
    // A thrown int carries no text, so the guard falls back on a fixed message.
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << false
                                   << QStringList{"error: Erro inesperado."};
    // The inner guard consumes the exception, so the outer one sees a handler that returned
    // normally. The result is therefore true, with one message and not two.
    QTest::newRow("nested guard shows once")
        << std::function<void()>([] { Guarded([] { throw zul::Exception("interno"); }); }) << true
        << QStringList{"error: interno"};
}

void tst_UiDialogs::guardShowsErrorsAndSwallowsAborts() {
    QFETCH(std::function<void()>, handler);
    QFETCH(bool, completed);
    QFETCH(QStringList, shown);
    // The scripted service is current from its construction to the end of its scope, so it has to
    // exist before Guarded runs. Without it an error would go to the message box service and wait
    // for a user.
    ScriptedDialogs dialogs;
    QCOMPARE(Guarded(handler), completed);
    QCOMPARE(dialogs.Shown(), shown);
}

// Qt does not support exceptions that leave a slot, so ConnectGuarded has to stop them before they
// reach the signal code. Clicking twice also shows that the connection survives: "first" raises
// each time, yet "second" still runs after it, giving four entries and two errors.
void tst_UiDialogs::guardedSignalHandlerNeverUnwindsThroughQt() {
    ScriptedDialogs dialogs;
    QPushButton button;
    QStringList ran;
    ConnectGuarded(&button, &QPushButton::clicked, &button, [&] {
        ran << "first";
        throw zul::Exception("Filial deve ser informada.");
    });
    ConnectGuarded(&button, &QPushButton::clicked, &button, [&] { ran << "second"; });
    button.click();
    button.click();
    QCOMPARE(ran, (QStringList{"first", "second", "first", "second"}));
    QCOMPARE(dialogs.Shown(),
             (QStringList{"error: Filial deve ser informada.", "error: Filial deve ser informada."}));
}

void tst_UiDialogs::guardedEventFilterReportsAndLetsTheEventGoOn() {
    ScriptedDialogs dialogs;
    QLineEdit edit;
    GuardedEventFilter::Install(&edit, [](QObject*, QEvent* e) -> bool {
        // A key click sends a press and a release. Only the press raises here, which is why
        // exactly one error is expected.
        if (e->type() == QEvent::KeyPress) throw zul::Exception("tecla recusada");
        return false;
    });
    QTest::keyClick(&edit, Qt::Key_A);
    // The letter arrives although the filter raised: an exception counts as "not handled", the
    // same as returning false, and the edit still gets the key.
    QCOMPARE(edit.text(), QStringLiteral("a"));
    QCOMPARE(dialogs.Shown(), QStringList{"error: tecla recusada"});
}

void tst_UiDialogs::mensErroRaisesOrShows() {
    ScriptedDialogs dialogs;
    MensErro(QStringLiteral("Cliente deve ser informado."), false);
    // TakeShown must also empty the record. The later check that raising shows nothing would
    // otherwise still find this first message.
    QCOMPARE(dialogs.TakeShown(), QStringList{"error: Cliente deve ser informado."});

    QString caught;
    try {
        MensErro(QStringLiteral("Cliente não cadastrado."), true);
    } catch (const zul::Exception& e) {
        caught = e.Message();
    }
    // The string starts out empty, so this comparison also fails when nothing was raised at all.
    QCOMPARE(caught, QStringLiteral("Cliente não cadastrado."));
    QVERIFY(dialogs.Shown().isEmpty()); // raising shows nothing by itself: the guard does
}

void tst_UiDialogs::scriptedAnswersAreUsedInOrderAndRecorded() {
    ScriptedDialogs dialogs;
    // Three answers serve four questions. The last box offers only OK, so it gives mrOk without
    // taking an answer from the queue, and the test ends with none pending and none unscripted.
    dialogs.QueueAnswers({mrYes, mrNo, mrCancel});
    // The elements of a braced list are evaluated from left to right, so the calls meet the queued
    // answers in the order written here.
    const QList<int> results{
        CurrentDialogs().Confirm("Excluir registro?"),
        CurrentDialogs().Confirm("Cancelar alterações?"),
        CurrentDialogs().MessageDlg("Gravar?", mtConfirmation, mbYes | mbNo | mbCancel, 0),
        CurrentDialogs().MessageDlg("Pronto.", mtInformation, mbOK, 0),
    };
    // Warning and Information have no result, so they are recorded but use up no answer.
    CurrentDialogs().Warning("Atenção");
    CurrentDialogs().Information("Feito");
    QCOMPARE(results, (QList<int>{mrYes, mrNo, mrCancel, mrOk}));
    // The prefix tells how the text was asked: Confirm records "confirm", while MessageDlg records
    // the name of its message type, such as "confirmation".
    QCOMPARE(dialogs.Shown(), (QStringList{"confirm: Excluir registro?", "confirm: Cancelar alterações?",
                                           "confirmation: Gravar?", "information: Pronto.",
                                           "warning: Atenção", "information: Feito"}));
    QVERIFY(dialogs.Unscripted().isEmpty());
    QCOMPARE(dialogs.PendingAnswers(), 0);
}

void tst_UiDialogs::unscriptedQuestionsAreRecordedNotBlocking() {
    ScriptedDialogs dialogs;
    QDialog dialog;
    dialog.setObjectName("frmSemRoteiro");
    // With an empty queue the service answers by itself and takes the declining choice: No for
    // Confirm, Cancel for a box that offers it, Rejected for a modal dialog. A forgotten answer
    // thus ends in a failed check and not in a test that hangs.
    QCOMPARE(CurrentDialogs().Confirm("Excluir registro?"), mrNo);
    QCOMPARE(CurrentDialogs().MessageDlg("Gravar?", mtConfirmation, mbYes | mbCancel, 0), mrCancel);
    QCOMPARE(CurrentDialogs().ExecModal(dialog), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    // Questions are listed by their text and a modal dialog by its object name, which is why the
    // dialog was given one.
    QCOMPARE(dialogs.Unscripted(),
             (QStringList{"confirm: Excluir registro?", "confirmation: Gravar?", "modal: frmSemRoteiro"}));
}

void tst_UiDialogs::answerNotOfferedByTheBoxIsRecorded() {
    ScriptedDialogs dialogs;
    // Neither answer fits its question: the first box offers Yes and No but not OK, and Confirm
    // cannot give Cancel. Both calls fall back on No and both are listed as unscripted.
    dialogs.QueueAnswers({mrOk, mrCancel});
    QCOMPARE(CurrentDialogs().MessageDlg("Excluir?", mtConfirmation, mbYes | mbNo, 0), mrNo);
    QCOMPARE(CurrentDialogs().Confirm("Excluir?"), mrNo);
    QCOMPARE(dialogs.Unscripted().size(), 2);
}

void tst_UiDialogs::modalScriptDrivesTheRealDialog() {
    ScriptedDialogs dialogs;
    QDialog dialog;
    dialog.setObjectName("frmTeste");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edtNome");
    auto* ok = new QPushButton("OK", &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QString seen;
    // The script runs inside ExecModal while the dialog is on screen, and what it returns becomes
    // the result of ExecModal.
    dialogs.QueueModal([&](QDialog& d) {
        seen = d.isVisible() ? "visible" : "hidden";
        QTest::keyClicks(d.findChild<QLineEdit*>("edtNome"), "ABC");
        // The click runs accept, which hides the dialog and sets its result, so the result has to
        // be read after it.
        ok->click();
        return d.result();
    });
    QCOMPARE(CurrentDialogs().ExecModal(dialog), int(QDialog::Accepted));
    QCOMPARE(seen, QStringLiteral("visible"));
    QCOMPARE(edit->text(), QStringLiteral("ABC"));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialogs.Shown(), QStringList{"modal: frmTeste"});

    // A script that leaves the dialog open: it is closed as its close button would.
    dialogs.QueueModal([](QDialog&) { return 99; });
    // 99 is no standard dialog code, so getting it back shows that the script's value is passed on
    // unchanged even when the service has to close the dialog itself.
    QCOMPARE(CurrentDialogs().ExecModal(dialog), 99);
    QVERIFY(!dialog.isVisible());
}

void tst_UiDialogs::scriptedServiceRestoresThePreviousOne() {
    // Taken before a scripted service exists, so this is the default one, and the last line must
    // find the same object again.
    Dialogs* real = &CurrentDialogs();
    QVERIFY(dynamic_cast<MessageBoxDialogs*>(real));
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            QCOMPARE(&CurrentDialogs(), static_cast<Dialogs*>(&inner));
        }
        // Leaving the inner scope brings back the outer service and not the default one. The
        // services behave like a stack, so their lifetimes have to nest.
        QCOMPARE(&CurrentDialogs(), static_cast<Dialogs*>(&outer));
    }
    QCOMPARE(&CurrentDialogs(), real);
}

void tst_UiDialogs::realMessageBoxGivesTheButtonsResult_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("click"); // text of the button to press; empty: Esc
    QTest::addColumn<int>("result");

    // The ampersand marks the shortcut letter and is part of what text() returns, so the row must
    // contain it for the comparison to match.
    QTest::newRow("yes") << int(mbYes | mbNo) << "&Sim" << mrYes;
    QTest::newRow("no") << int(mbYes | mbNo) << "&Não" << mrNo;
    QTest::newRow("cancel") << int(mbYes | mbNo | mbCancel) << "Cancelar" << mrCancel;
    QTest::newRow("esc with cancel") << int(mbOK | mbCancel) << "" << mrCancel;
    // Esc means Cancel when the box has it. Without Cancel it gives No, as here.
    QTest::newRow("esc with no") << int(mbYes | mbNo) << "" << mrNo;
    // An empty button set still yields a box with one OK button, so the user can always leave it.
    QTest::newRow("default ok") << 0 << "OK" << mrOk;
}

void tst_UiDialogs::realMessageBoxGivesTheButtonsResult() {
    QFETCH(int, buttons);
    QFETCH(QString, click);
    QFETCH(int, result);
    MessageBoxDialogs real;
    QStringList texts;
    // Answers the box once it runs; no time is measured.
    QTimer::singleShot(0, [&] {
        // MessageDlg blocks in its own event loop, so the answer has to be scheduled before the
        // call. The zero timer fires once that loop runs, when the box is the active modal widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        if (click.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == click) b->click();
        }
    });
    QCOMPARE(real.MessageDlg("Pergunta", mtConfirmation, Buttons(buttons), 0), result);
    // The texts are collected only when the timer found a box, so an empty list means that no box
    // was answered.
    QVERIFY(!texts.isEmpty());
}

void tst_UiDialogs::messagesFromKeyTextLines_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("own line") << "Cliente_Ncad"
                              << "Cliente não cadastrado.";
    // Only the first bar separates key and text; later ones belong to the text.
    // "Titulo|Cliente|Não há cliente cadastrado." gives the key "Titulo" and keeps the second bar.
    QTest::newRow("text with bar") << "Titulo"
                                   << "Cliente|Não há cliente cadastrado.";
    // "Excl" has two lines in the table, and the first wins over "Outra".
    QTest::newRow("first of a repeated key") << "Excl"
                                             << "Confirma exclusão?";
    // This key has no line in the table that the test sets, so its text comes from the built-in
    // messages.
    QTest::newRow("framework Atual_Server") << "Atual_Server"
                                            << "Atualizando servidor...";
    QTest::newRow("framework Canc") << "Canc"
                                    << "Cancelar alterações?";
    QTest::newRow("unknown key gives the key") << "Nao_Existe"
                                               << "Nao_Existe";
    // Lookup is case-sensitive. The lower-case key matches no line, so it comes back as its own
    // text.
    QTest::newRow("keys are exact") << "cliente_ncad"
                                    << "cliente_ncad";
}

void tst_UiDialogs::messagesFromKeyTextLines() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    TMessages msg(nullptr, "msgPadrao");
    // The empty line in the middle is accepted, unlike a line without a separator or without a
    // key.
    msg.SetMessages({"Excl|Confirma exclusão?", "Cliente_Ncad|Cliente não cadastrado.", "",
                     "Titulo|Cliente|Não há cliente cadastrado.", "Excl|Outra"});
    QCOMPARE(msg.objectName(), QStringLiteral("msgPadrao"));
    QCOMPARE(msg.Msg(key), text);
}

void tst_UiDialogs::malformedMessageLineIsRefusedWhole() {
    TMessages msg;
    // A valid table goes in first, so that a refused one has something to leave untouched.
    msg.SetMessages({"Cliente|Cliente"});
    // The first bad list begins with a well-formed line. If lines were stored as they were read,
    // "Ok" would already be known when the second line fails.
    for (const QStringList& bad : {QStringList{"Ok|ok", "sem separador"}, QStringList{"|texto sem chave"}}) {
        QVERIFY_THROWS_EXCEPTION(zul::EParseError, msg.SetMessages(bad));
        QCOMPARE(msg.Messages(), QStringList{"Cliente|Cliente"});
        QCOMPARE(msg.Msg("Ok"), QStringLiteral("Ok"));
    }
}

void tst_UiDialogs::showMsgAsksTheDialogsService() {
    ScriptedDialogs dialogs;
    TMessages msg;
    dialogs.QueueAnswer(mrYes);
    QCOMPARE(msg.ShowMsg("Excl", mtConfirmation, mbYes | mbNo, 0), mrYes);
    // The table is empty, so the built-in text for "Excl" is asked. A table with its own "Excl"
    // line replaces it, as the lookup test shows.
    QCOMPARE(dialogs.Shown(), QStringList{"confirmation: Excluir registro?"});
}

QTEST_MAIN(tst_UiDialogs)
#include "tst_ui_dialogs.moc"
