// The list dialogs and the lookup button, driven through scripted dialogs, and the grid routines.

#include "platform/ui/GridRoutines.h"
#include "platform/ui/Pesquisar.h"
#include "platform/ui/Procura.h"
#include "platform/ui/TBtnPesquisa.h"
#include "platform/ui/TMaskEdit.h"
#include "tst_grid_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>

using namespace gridfixture;
using zul::ui::ScriptedDialogs;

namespace {

// Checks the modal list and search dialogs, the lookup button and three grid helpers. A test
// queues a script on the dialog recorder and then calls the function under test; the script runs
// inside the modal call, works the real child widgets found by object name and returns the
// dialog's result. Queueing must therefore come before the call that opens the dialog. The dataset
// is the shared state: scripts move its cursor, and the tests read the outcome from the record
// number, the return value and the recorder's list of what was shown.
struct Lists {
    ScriptedDialogs dialogs;
    zul::ClientDataSet ds;
    // Declared after the dataset it points at, so it is destroyed first.
    zul::DataSource source;

    // Codes and names pair up by position, and the codes set the row count. Two empty lists give
    // an open dataset without rows, which is a different case from a closed one.
    explicit Lists(const QStringList& codes = {"0001", "0002", "0003"},
                   const QStringList& names = {"Central Norte", "Central Sul", "Escola Leste"}) {
        ds.setObjectName(QStringLiteral("qryCentral"));
        ds.AddField({QStringLiteral("CODIGO"), zul::FieldType::String, 4});
        ds.AddField({QStringLiteral("NOME"), zul::FieldType::String, 30});
        ds.SetData(packet(codes, names));
        source.SetDataSet(&ds);
    }
};

// Picks a row in the list dialog and ends it the way given.
ScriptedDialogs::ModalScript choose(int row, const QString& how) {
    // Captures by value, because the script runs long after choose() has returned.
    return [row, how](QDialog& dialog) {
        auto* grid = dialog.findChild<zul::ui::TDBGrid*>(QStringLiteral("dbgPesquisa"));
        // -1 differs from both QDialog::Accepted (1) and QDialog::Rejected (0), so a missing grid
        // cannot pass for a normal ending.
        if (!grid) return -1;
        grid->setFocus();
        // Rows count from 0 and record numbers from 1, so row 2 is record 3. Moving the grid's
        // current index moves the dataset too, which is why a cancelled list that does not go back
        // stays on record 3.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
        // Keys go to the grid, which was given the focus above, while the double click goes to its
        // viewport, because item views take mouse input there.
        if (how == "ok")
            dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        else if (how == "cancel")
            dialog.findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
        else if (how == "enter")
            QTest::keyClick(grid, Qt::Key_Return);
        else if (how == "esc")
            QTest::keyClick(grid, Qt::Key_Escape);
        else if (how == "double")
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->currentIndex()).center());
        // The clicks and keys above are delivered synchronously, so the result is read after they
        // have taken effect.
        return dialog.result();
    };
}

} // namespace

class tst_GridDialogs : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs a slot with its _data slot by name and runs it once per row of that table, so
    // the two names must change together.
    void pesquisarEndings_data();
    void pesquisarEndings();
    void pesquisarEmptyShowsItsText_data();
    void pesquisarEmptyShowsItsText();
    void pesquisarRefusesClosedDataSet();
    void procuraLocatesTheTypedText_data();
    void procuraLocatesTheTypedText();
    void lookupButton_data();
    void lookupButton();
    void indiceCol();
    void locateAll_data();
    void locateAll();
    void insereImagemLeavesTransparentColour();
};

void tst_GridDialogs::pesquisarEndings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("recNo");

    // The script always selects row 2. Accepting leaves the dataset on record 3, and cancelling
    // with restore on returns it to record 1, where it stood before the call.
    QTest::newRow("OK") << "ok" << true << true << 3;
    QTest::newRow("Enter") << "enter" << true << true << 3;
    QTest::newRow("double click") << "double" << true << true << 3;
    QTest::newRow("Cancelar goes back") << "cancel" << true << false << 1;
    QTest::newRow("Esc goes back") << "esc" << true << false << 1;
    // With restore off, the cursor stays where the user last moved it, although the call still
    // returns false.
    QTest::newRow("Cancelar without going back") << "cancel" << false << false << 3;
}

void tst_GridDialogs::pesquisarEndings() {
    QFETCH(QString, how);
    QFETCH(bool, restore);
    QFETCH(bool, chosen);
    QFETCH(int, recNo);

    Lists l;
    QString title;
    // The title has to be read while the dialog is alive, so this script wraps the one from
    // choose() and notes the title first.
    l.dialogs.QueueModal([&title, inner = choose(2, how)](QDialog& d) {
        title = d.windowTitle();
        return inner(d);
    });
    QCOMPARE(
        zul::ui::Pesquisar(&l.source, QStringLiteral("Filial|Não há filial cadastrada."), false, restore),
        chosen);
    QCOMPARE(l.ds.RecNo(), recNo);
    // The part before the bar is the window title; the rest is the text for an empty list and must
    // not show here.
    QCOMPARE(title, QStringLiteral("Filial"));
    QCOMPARE(l.dialogs.Shown(), QStringList{QStringLiteral("modal: frmPesquisar")});
    QVERIFY(l.dialogs.Unscripted().isEmpty());
}

void tst_GridDialogs::pesquisarEmptyShowsItsText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text after the bar") << "Cliente|Não há cliente cadastrado."
                                        << "information: Não há cliente cadastrado.";
    QTest::newRow("no text") << "Cliente"
                             << "information: Não há registros.";
}

void tst_GridDialogs::pesquisarEmptyShowsItsText() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    // No script is queued: with no rows, a message takes the place of the list, and the call
    // returns false.
    Lists l({}, {});
    QVERIFY(!zul::ui::Pesquisar(&l.source, title, false, true));
    QCOMPARE(l.dialogs.Shown(), QStringList{shown});
}

void tst_GridDialogs::pesquisarRefusesClosedDataSet() {
    Lists l;
    // A closed dataset and a null source both raise before anything is shown, which the empty list
    // of dialogs at the end confirms.
    l.ds.Close();
    QVERIFY_THROWS_EXCEPTION(zul::Exception,
                             zul::ui::Pesquisar(&l.source, QStringLiteral("Filial"), false, true));
    QVERIFY_THROWS_EXCEPTION(zul::Exception,
                             zul::ui::Pesquisar(nullptr, QStringLiteral("Filial"), false, true));
    QVERIFY_THROWS_EXCEPTION(zul::Exception, zul::ui::Procura(l.ds));
    QVERIFY(l.dialogs.Shown().isEmpty());
}

void tst_GridDialogs::procuraLocatesTheTypedText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("shown");

    // The lower-case "escola" finds "Escola Leste", so the search ignores case and accepts the
    // start of a value.
    QTest::newRow("by name, OK") << "NOME"
                                 << "escola" << true << 3 << "modal: frmProcura";
    QTest::newRow("by code, OK") << "CODIGO"
                                 << "0002" << true << 2 << "modal: frmProcura";
    QTest::newRow("Cancelar goes back") << "NOME"
                                        << "central s" << false << 1 << "modal: frmProcura";
    // OK is clicked here as well, but with no match the message follows the dialog in the record
    // and the cursor stays on record 1.
    QTest::newRow("nothing found keeps the dialog open")
        << "NOME"
        << "zz" << true << 1 << "modal: frmProcura,information: Registro não encontrado.";
}

void tst_GridDialogs::procuraLocatesTheTypedText() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(int, recNo);
    QFETCH(QString, shown);

    Lists l;
    // Starts at 0 so that the final comparison with 1 passes only if the script ran and read the
    // record number.
    int rowWhileTyping = 0;
    bool stillOpen = false;
    l.dialogs.QueueModal([&](QDialog& d) {
        auto* fields = d.findChild<QComboBox*>(QStringLiteral("cbbCampo"));
        // The combo box carries the field name as item data, so the choice does not depend on the
        // caption it displays.
        fields->setCurrentIndex(fields->findData(field));
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("edtProcurar")), typed);
        rowWhileTyping = l.ds.RecNo();
        d.findChild<QPushButton*>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancelar"))->click();
        // Taken right after the click, inside the script: once Procura returns, the dialog can no
        // longer be asked.
        stillOpen = d.isVisible();
        return d.result();
    });
    zul::ui::Procura(l.ds);
    QCOMPARE(l.ds.RecNo(), recNo);
    QCOMPARE(l.dialogs.Shown().join(u','), shown);
    // The dialog may stay open only in the row that expects the not-found message.
    QCOMPARE(stillOpen, shown.contains(QStringLiteral("não encontrado")));
    QCOMPARE(rowWhileTyping, 1); // typing alone moves nothing
}

void tst_GridDialogs::lookupButton_data() {
    QTest::addColumn<QString>("handlers"); // before-stop, after, click
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("shown");

    // In all rows that open the list, the script picks row 1 and clicks OK, so "0002" is the code
    // of the second record.
    QTest::newRow("choice fills the edit") << "" << false << "0002"
                                           << ""
                                           << "modal: frmPesquisar";
    QTest::newRow("choice fills a masked edit") << "" << true << "0002"
                                                << ""
                                                << "modal: frmPesquisar";
    // Setting the after-handler replaces the filling: the edit stays empty, and the handler reads
    // "0002" from the dataset, which already stands on the chosen record.
    QTest::newRow("after-handler instead of filling") << "after" << false << ""
                                                      << "before,after 0002"
                                                      << "modal: frmPesquisar";
    QTest::newRow("before-handler stops the list") << "before-stop" << false << ""
                                                   << "before"
                                                   << "";
    QTest::newRow("click handler replaces the list") << "click" << false << ""
                                                     << "click"
                                                     << "";
}

void tst_GridDialogs::lookupButton() {
    QFETCH(QString, handlers);
    QFETCH(bool, masked);
    QFETCH(QString, text);
    QFETCH(QString, log);
    QFETCH(QString, shown);

    Lists l;
    QWidget w;
    QLineEdit* edit = masked ? new zul::ui::TMaskEdit(&w) : new QLineEdit(&w);
    if (masked) static_cast<zul::ui::TMaskEdit*>(edit)->SetEditMask(QStringLiteral(">aaaa;0; "));
    auto* button = new zul::ui::TBtnPesquisa(&w);
    button->setObjectName(QStringLiteral("btnFilial"));
    button->SetAssociate(edit);
    button->SetTitle(QStringLiteral("Filial"));
    button->SetDataSource(&l.source);
    button->SetEmptyError(QStringLiteral("Não há filial cadastrada."));
    QStringList calls;
    // The before-handler is also set in the two plain rows, where it lets the list proceed and
    // logs nothing; this shows that its presence alone changes nothing.
    if (handlers != "click") {
        button->OnBeforePesq = [&](bool& proceed) {
            if (!handlers.isEmpty()) calls << QStringLiteral("before");
            proceed = handlers != "before-stop";
        };
    }
    if (handlers == "after")
        button->OnAfterPesq = [&] {
            calls << QStringLiteral("after ") + l.ds.FieldByName(QStringLiteral("CODIGO"))->AsString();
        };
    if (handlers == "click") button->OnClick = [&] { calls << QStringLiteral("click"); };
    // A script is queued only where a list is expected, so none is left waiting in the rows whose
    // handler prevents it.
    if (!shown.isEmpty()) l.dialogs.QueueModal(choose(1, QStringLiteral("ok")));
    w.show();

    button->click();

    // A masked edit is read through its own Text(), because QLineEdit's text() is not what a
    // caller of the masked control works with.
    QCOMPARE(masked ? static_cast<zul::ui::TMaskEdit*>(edit)->Text() : edit->text(), text);
    QCOMPARE(calls.join(u','), log);
    QCOMPARE(l.dialogs.Shown().join(u','), shown);
    QCOMPARE(button->size(), QSize(21, 21));
    QCOMPARE(button->toolTip(), QStringLiteral("Pesquisar"));
}

void tst_GridDialogs::indiceCol() {
    GridWindow w;
    QCOMPARE(zul::ui::IndiceCol(w.grid, QStringLiteral("NOME")), 1);
    // Field names match without regard to case; a field that has no column, or a null grid, gives
    // -1.
    QCOMPARE(zul::ui::IndiceCol(w.grid, QStringLiteral("codigo")), 0);
    QCOMPARE(zul::ui::IndiceCol(w.grid, QStringLiteral("IDMARCADO")), -1);
    QCOMPARE(zul::ui::IndiceCol(nullptr, QStringLiteral("NOME")), -1);
}

void tst_GridDialogs::locateAll_data() {
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("recNo");

    QTest::newRow("prefix, other case") << "NOME"
                                        << "central s" << true << 2;
    // The test starts on record 2 and "CENTRAL" matches records 1 and 2, so landing on 1 shows
    // that the search begins at the top, not at the cursor.
    QTest::newRow("first of several matches") << "NOME"
                                              << "CENTRAL" << true << 1;
    // Of a semicolon-separated list the first name is the one searched, here NOME.
    QTest::newRow("first of the field names") << "NOME;CODIGO"
                                              << "esc" << true << 3;
    // "Sul" occurs inside "Central Sul" but does not start it, so nothing matches and the cursor
    // stays on record 2.
    QTest::newRow("no match, no move") << "NOME"
                                       << "Sul" << false << 2;
}

void tst_GridDialogs::locateAll() {
    QFETCH(QString, fields);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(int, recNo);

    Lists l;
    l.ds.SetRecNo(2);
    QCOMPARE(zul::ui::LocateAll(l.ds, fields, text), found);
    QCOMPARE(l.ds.RecNo(), recNo);
    // An unknown field raises instead of returning false, which keeps a misspelt name apart from a
    // search without a match.
    QVERIFY_THROWS_EXCEPTION(zul::Exception, zul::ui::LocateAll(l.ds, QStringLiteral("NADA"), text));
}

void tst_GridDialogs::insereImagemLeavesTransparentColour() {
    const QColor olive(128, 128, 0);
    // Olive is the colour to leave out, and the one black pixel marks where the glyph lands.
    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(olive);
    glyph.setPixelColor(1, 1, Qt::black);
    QImage cell(10, 10, QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&cell);
        zul::ui::InsereImagem(nullptr, &p, QRect(0, 0, 10, 10), QPixmap::fromImage(glyph), olive);
    }
    QCOMPARE(cell.pixelColor(4, 4), QColor(Qt::black)); // centred: glyph (1,1) lands on (3+1, 3+1)
    QCOMPARE(cell.pixelColor(3, 3), QColor(Qt::white));
    // The glyph covers pixels 3 to 6 both ways, since (10 - 4) / 2 = 3. So (3,3) and (6,6) are its
    // opposite corners, and white there means olive was skipped, not that the glyph missed them.
    QCOMPARE(cell.pixelColor(6, 6), QColor(Qt::white));
}

// The test class is defined in a .cpp file, so its moc output has to be included below, after the
// class.
QTEST_MAIN(tst_GridDialogs)
#include "tst_grid_dialogs.moc"
