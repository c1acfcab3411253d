// The search dialog over a dataset whose every move may cost a server call: it moves the dataset
// only when the user confirms or pauses typing, and giving up moves it back only if it moved.

#include "ScriptedDialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Procura.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using zul::ui::ScriptedDialogs;

class tst_UiSearch : public QObject {
    Q_OBJECT

private slots:
    void procuraMovesOnlyWhenConfirmedOrPaused_data();
    void procuraMovesOnlyWhenConfirmedOrPaused();
};

void tst_UiSearch::procuraMovesOnlyWhenConfirmedOrPaused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pause"); // the user waits before ending the dialog
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("scrolls"); // after-scroll runs, in all
    QTest::addColumn<int>("recNo");

    // The rows are Central Norte, Central Sul and Escola Leste, so "escola" leads to row 3. OK
    // moves there once, whether at the pause or at the click, but not twice.
    QTest::newRow("typed, OK") << "escola" << false << true << 1 << 3;
    QTest::newRow("typed, pause, OK") << "escola" << true << true << 1 << 3;
    QTest::newRow("typed, Cancelar") << "escola" << false << false << 0 << 1;
    // Two moves: the pause goes to row 3, then Cancelar goes back to row 1.
    QTest::newRow("typed, pause, Cancelar") << "escola" << true << false << 2 << 1;
    // The match for "central n" is row 1, which is already current. The pause still runs
    // after-scroll once, but Cancelar adds nothing because there is no other row to leave.
    QTest::newRow("pause on the row it was on, Cancelar") << "central n" << true << false << 1 << 1;
    QTest::newRow("nothing found, pause, Cancelar") << "zz" << true << false << 0 << 1;
}

void tst_UiSearch::procuraMovesOnlyWhenConfirmedOrPaused() {
    QFETCH(QString, typed);
    QFETCH(bool, pause);
    QFETCH(bool, ok);
    QFETCH(int, scrolls);
    QFETCH(int, recNo);
    ScriptedDialogs dialogs;
    zul::ClientDataSet ds;
    ds.setObjectName(QStringLiteral("cdsClieServ"));
    zul::DataPacket p({{QStringLiteral("CODIGO"), zul::FieldType::String, 4},
                       {QStringLiteral("NOME"), zul::FieldType::String, 30}});
    p.AppendRow({QStringLiteral("0001"), QStringLiteral("Central Norte")});
    p.AppendRow({QStringLiteral("0002"), QStringLiteral("Central Sul")});
    p.AppendRow({QStringLiteral("0003"), QStringLiteral("Escola Leste")});
    ds.SetData(p);
    // Stands for a load from the server on every move.
    int calls = 0;
    // Hooked up after SetData, so that loading the rows is not counted.
    ds.AfterScroll = [&calls](zul::DataSet&) { ++calls; };

    int whileTyping = -1;
    int afterPause = -1;
    // The script has to be queued before Procura opens its modal dialog. It leaves its readings in
    // locals, which are compared once the dialog has ended.
    dialogs.QueueModal([&](QDialog& d) {
        auto* fields = d.findChild<QComboBox*>(QStringLiteral("cbbCampo"));
        fields->setCurrentIndex(fields->findData(QStringLiteral("NOME")));
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edtProcurar"));
        for (QChar ch : typed)
            QTest::keyClick(edit, ch.toLatin1());
        // Read before any wait, so a move counted here would come from the keystrokes themselves.
        whileTyping = calls;
        if (pause) {
            // Three times the pause leaves a slow machine room to fire the timer.
            QTest::qWait(zul::ui::TypingPauseMs * 3);
            afterPause = calls;
        }
        d.findChild<QPushButton*>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancelar"))->click();
        return d.result();
    });
    zul::ui::Procura(ds);
    QCOMPARE(whileTyping, 0);
    // With "zz" there is no row to go to, so even the pause must cost nothing.
    if (pause) QCOMPARE(afterPause, typed == QLatin1String("zz") ? 0 : 1);
    QCOMPARE(calls, scrolls);
    QCOMPARE(ds.RecNo(), recNo);
    QCOMPARE(dialogs.Shown(), QStringList{QStringLiteral("modal: frmProcura")});
}

QTEST_MAIN(tst_UiSearch)
#include "tst_ui_search.moc"
