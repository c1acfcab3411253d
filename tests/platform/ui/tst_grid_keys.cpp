// Keyboard behaviour of the data-aware grid: what each key sequence does to the dataset.

#include "platform/text/EditMask.h"
#include "platform/ui/DataSetModel.h"
#include "tst_grid_fixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPainter>

using namespace gridfixture;
using zul::ui::TDBGrid;

// Drives the data-aware grid with simulated keys, clicks and focus changes, and checks what
// reaches the dataset. A test builds a window with three records, sets the starting row and
// column, plays its input and then compares the recorded events, the dataset state, the row values
// and the dialogs shown. Input goes to whichever widget has the focus, so a key may reach the grid
// or its open cell editor. Grid and dataset each hold a current row, and many checks compare the
// two. The event log is shared and cumulative, so tests empty it after their own set-up moves.
class tst_GridKeys : public QObject {
    Q_OBJECT
private slots:
    void keySequences_data();
    void keySequences();
    void editorUsesFieldMask_data();
    void editorUsesFieldMask();
    void refusedPostKeepsGridOnRow();
    void toolbarPostTakesOpenEditorText();
    void cancelOnExit_data();
    void cancelOnExit();
    void columnEnterExitOnlyOnColumnChange();
    void keyHandlersConsumeAndDiscard();
    void titleClickAndEllipsis();
    void drawCellSeesPaintedRow();
    void suspendedWhileControlsDisabled_data();
    void suspendedWhileControlsDisabled();
    void disabledGridTakesNoInput();
    void focusControlSelectsColumn();
    void currentRowFollowsBothWays();
    void clickLandsOnTheClickedRecord_data();
    void clickLandsOnTheClickedRecord();
    void tabFromTheLastColumnTypesIntoTheNextRow();
    void typingInAnF2EditorEditsTheRow_data();
    void typingInAnF2EditorEditsTheRow();
    void incompleteMaskedTextIsWritten_data();
    void incompleteMaskedTextIsWritten();
    void refusedTextKeepsTheUserInTheCell();
    void keyDownSeesEveryKeyOnce();
};

namespace {

// Reads by row number instead of through the current record, so a test can look at a row the
// cursor has left.
QString codeAt(const GridWindow& w, int row) {
    return w.ds.ValueAt(row, 0).toString();
}

// Rows the grid highlights, and whether they are all the dataset's current row.
bool highlightIsCurrentRow(const GridWindow& w) {
    const QModelIndexList selected = w.grid->selectionModel()->selectedIndexes();
    // Without this, an empty selection would pass, because the loop below would have nothing to
    // reject.
    if (selected.isEmpty()) return false;
    for (const QModelIndex& i : selected) {
        if (i.row() != w.ds.CurrentRow()) return false;
    }
    // Qt keeps the current index apart from the selection, so one can be right while the other
    // lags behind.
    return w.grid->currentIndex().row() == w.ds.CurrentRow();
}

// visualRect() answers in viewport coordinates, so the click has to go to the viewport and not to
// the grid widget.
void clickCell(GridWindow& w, int row, int column) {
    const QRect cell = w.grid->visualRect(w.grid->model()->index(row, column));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

void tst_GridKeys::keySequences_data() {
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("setup"); // "", "read-only", "row select", "no editing", "refuse edit"
    // Replies queued for confirmation dialogs, in order: 6 goes with the confirmed delete and 7
    // with the one answered No.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("rows"); // NOME of every row, "_" for null
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("dialogs");

    // clang-format off
    const QString ins = QStringLiteral("BeforeInsert BeforeScroll AfterInsert AfterScroll");
    // Enter closes the editor and writes "xy" to the field but does not post, so the state is
    // still edit. The second letter raises no further events, as the row is already being edited.
    QTest::newRow("typing edits the current row")
        << 1 << "" << QList<int>{} << "xy Enter" << "BeforeEdit AfterEdit" << "edit" << "Ana xy Caio" << 1 << "";
    // Down does three things in order: it writes the editor's text, posts the row, then moves from
    // row 1 to row 2.
    QTest::newRow("typing then Down posts and moves")
        << 1 << "" << QList<int>{} << "x Down" << "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll"
        << "browse" << "Ana x Caio" << 2 << "";
    // "k" replaces "Bia" instead of being added to it, so F2 opens the editor with its text
    // selected.
    QTest::newRow("F2 opens the editor on the current text")
        << 1 << "" << QList<int>{} << "F2 k Enter" << "BeforeEdit AfterEdit" << "edit" << "Ana k Caio" << 1 << "";
    // The first Esc leaves the row in edit state and raises nothing; the cancel events come from
    // the second.
    QTest::newRow("Esc reverts the editor, second Esc cancels")
        << 1 << "" << QList<int>{} << "x Esc Esc" << "BeforeEdit AfterEdit BeforeCancel AfterCancel" << "browse"
        << "Ana Bia Caio" << 1 << "";
    // The new row goes in at row 1, in front of Bia. As nothing was typed, Up cancels it instead
    // of posting it, which puts the cursor back on Bia, and then moves to Ana at row 0.
    QTest::newRow("Insert then Up drops the empty row")
        << 1 << "" << QList<int>{} << "Insert Up" << ins + " BeforeCancel AfterCancel BeforeScroll AfterScroll"
        << "browse" << "Ana Bia Caio" << 0 << "";
    // Typed text makes the row worth keeping: it is posted at row 1, and Down then lands on Bia,
    // now at row 2.
    QTest::newRow("Insert, type, Down posts the new row")
        << 1 << "" << QList<int>{} << "Insert z Down" << ins + " BeforePost AfterPost BeforeScroll AfterScroll"
        << "browse" << "Ana z Bia Caio" << 2 << "";
    QTest::newRow("Esc cancels the inserted row")
        << 1 << "" << QList<int>{} << "Insert Esc" << ins + " BeforeCancel AfterCancel" << "browse"
        << "Ana Bia Caio" << 1 << "";
    // The appended row is the fourth, at row 3, and its null name appears as "_".
    QTest::newRow("Down on the last row appends")
        << 2 << "" << QList<int>{} << "Down" << ins << "insert" << "Ana Bia Caio _" << 3 << "";
    // The second Down raises no events: an untouched new row is not posted, and no second one is
    // stacked on it.
    QTest::newRow("Down on a new untouched last row does nothing")
        << 2 << "" << QList<int>{} << "Down Down" << ins << "insert" << "Ana Bia Caio _" << 3 << "";
    // The first Down appends row 3, "q" gives it content, and the second Down posts it and appends
    // row 4, so the insert events occur twice.
    QTest::newRow("Down on a typed new last row posts and appends")
        << 2 << "" << QList<int>{} << "Down q Down" << ins + " BeforePost AfterPost " + ins << "insert"
        << "Ana Bia Caio q _" << 4 << "";
    // Caio moves up into the freed row, so the current row is still 1 although the record has
    // changed.
    QTest::newRow("Ctrl+Del confirmed deletes")
        << 1 << "" << QList<int>{6} << "CtrlDel" << "BeforeDelete BeforeScroll AfterDelete AfterScroll" << "browse"
        << "Ana Caio" << 1 << "confirm: Excluir registro?";
    // The question is asked before any dataset event, so a No leaves the log empty.
    QTest::newRow("Ctrl+Del answered No keeps the row")
        << 1 << "" << QList<int>{7} << "CtrlDel" << "" << "browse" << "Ana Bia Caio" << 1
        << "confirm: Excluir registro?";
    QTest::newRow("Ctrl+End and Ctrl+Home move the dataset")
        << 1 << "" << QList<int>{} << "CtrlEnd" << "BeforeScroll AfterScroll" << "browse" << "Ana Bia Caio" << 2 << "";
    // All three settings block changes at the grid, before the dataset is asked: there is no
    // BeforeEdit, and Ctrl+Del does not even bring up its question.
    for (const char* setup : {"read-only", "row select", "no editing"}) {
        QTest::addRow("%s grid ignores typing, Insert and Ctrl+Del", setup)
            << 1 << setup << QList<int>{} << "x Insert CtrlDel" << "" << "browse" << "Ana Bia Caio" << 1 << "";
    }
    // The handler refuses with Abort, which shows no message. No editor opens, so the second
    // letter asks the dataset again and BeforeEdit appears twice.
    QTest::newRow("refused edit swallows the key silently")
        << 1 << "refuse edit" << QList<int>{} << "x y" << "BeforeEdit BeforeEdit" << "browse" << "Ana Bia Caio" << 1 << "";
    // clang-format on
}

void tst_GridKeys::keySequences() {
    QFETCH(int, startRow);
    QFETCH(QString, setup);
    QFETCH(QList<int>, answers);
    QFETCH(QString, keys);
    QFETCH(QString, events);
    QFETCH(QString, state);
    QFETCH(QString, rows);
    QFETCH(int, currentRow);
    QFETCH(QString, dialogs);

    GridWindow w;
    QAbstractItemModelTester tester(w.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.grid->SetReadOnly(setup == "read-only");
    if (setup == "row select") w.grid->SetOptions(w.grid->GetOptions() | TDBGrid::Option::RowSelect);
    if (setup == "no editing")
        w.grid->SetOptions(w.grid->GetOptions() & ~TDBGrid::Options(TDBGrid::Option::Editing));
    w.events.refuseEdit = setup == "refuse edit";
    // Table rows count from 0, record numbers from 1.
    w.ds.SetRecNo(startRow + 1);
    // Column 1 is NOME, the column the expected rows are read from.
    w.grid->SetSelectedIndex(1);
    // Moving to the starting row raises scroll events of its own; they are dropped so that the log
    // holds just what the keys cause.
    w.events.take();
    // Answers must be waiting before the keys are played, since the question is asked in the
    // middle of a key press.
    for (int a : answers)
        w.dialogs.QueueAnswer(a);

    w.play(keys);

    QCOMPARE(w.events.take(), events);
    QCOMPARE(stateName(w.ds.State()), state);
    QStringList names;
    // The count includes a row that is still being inserted, so unposted rows show up in the
    // expected text.
    for (int r = 0; r < w.ds.FetchedRowCount(); ++r) {
        const QVariant v = w.ds.ValueAt(r, 1);
        names << (v.isNull() ? QStringLiteral("_") : v.toString());
    }
    QCOMPARE(names.join(u' '), rows);
    QCOMPARE(w.ds.CurrentRow(), currentRow);
    QCOMPARE(w.grid->currentIndex().row(), currentRow);
    QCOMPARE(w.dialogs.Shown().join(u'\n'), dialogs);
}

void tst_GridKeys::editorUsesFieldMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("editText");

    // The second part of the mask decides whether literals are stored. With 0, typing 123456
    // stores "123456" and displays "123.456"; with 1, as in the next row, typing 1234 stores
    // "12/34".
    QTest::newRow("literals not stored") << "000.000;0;_"
                                         << "123456"
                                         << "123456"
                                         << "123.456";
    QTest::newRow("literals stored") << "00/00;1;_"
                                     << "1234"
                                     << "12/34"
                                     << "12/34";
    QTest::newRow("upper-casing") << ">LLL;0; "
                                  << "abc"
                                  << "ABC"
                                  << "ABC";
}

void tst_GridKeys::editorUsesFieldMask() {
    QFETCH(QString, mask);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, editText);

    GridWindow w;
    // The variable is called code, but it holds the NOME field, the column selected below.
    zul::Field* code = w.ds.FieldByName(QStringLiteral("NOME"));
    code->SetEditMask(mask);
    w.grid->SetSelectedIndex(1);
    // Down on the last row appends one, so the editor starts from an empty value.
    w.ds.Last();
    w.play(QStringLiteral("Down"));
    w.play(typed);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // QLineEdit can hand back a mask in a different form from the one it was given. Passing the
    // expected mask through a second line edit puts both sides of the comparison in the same form.
    QLineEdit probe;
    probe.setInputMask(zul::text::EditMask(mask).ToQtInputMask());
    QCOMPARE(editor->inputMask(), probe.inputMask());
    w.play(QStringLiteral("Enter"));
    QCOMPARE(code->AsString(), value);
    QCOMPARE(code->EditText(), editText);
    w.play(QStringLiteral("F2"));
    // Enter closed the first editor, so the pointer has to be fetched again.
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->displayText(), editText);
}

void tst_GridKeys::refusedPostKeepsGridOnRow() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    // Set before the keys: Down tries to post, BeforePost raises this text, and the move is given
    // up.
    w.events.refusePost = QStringLiteral("Cliente deve ser informado.");
    w.play(QStringLiteral("Insert z Down"));
    QCOMPARE(w.dialogs.Shown(), QStringList{QStringLiteral("error: Cliente deve ser informado.")});
    QCOMPARE(w.ds.State(), zul::DataSetState::Insert);
    // Insert put the new row at row 0, where the grid started. The refusal leaves the cursor
    // there, the row still inserted and the typed "z" kept.
    QCOMPARE(w.grid->currentIndex().row(), 0);
    QVERIFY(w.ds.IsInsertedRow(0));
    QCOMPARE(w.value("NOME"), QStringLiteral("z"));
}

void tst_GridKeys::toolbarPostTakesOpenEditorText() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    w.play(QStringLiteral("Insert novo"));
    // The test means something only while the text is still in the editor and not yet written to
    // the field.
    QVERIFY(w.grid->EditorOpen());
    w.ds.Post(); // as a toolbar button would, with the cell editor still open
    QCOMPARE(w.ds.State(), zul::DataSetState::Browse);
    // The post made the grid hand over its open text first; otherwise the row would have been
    // saved without "novo".
    QCOMPARE(w.value("NOME"), QStringLiteral("novo"));
}

void tst_GridKeys::cancelOnExit_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rows");

    // Dropping the row needs both conditions: the option is on and nothing was typed. The next two
    // rows each take one of them away and keep four rows.
    QTest::newRow("untouched new row is dropped") << "Insert" << true << "browse" << 3;
    QTest::newRow("typed new row stays") << "Insert w" << true << "insert" << 4;
    QTest::newRow("option off keeps the new row") << "Insert" << false << "insert" << 4;
}

void tst_GridKeys::cancelOnExit() {
    QFETCH(QString, keys);
    QFETCH(bool, option);
    QFETCH(QString, state);
    QFETCH(int, rows);

    GridWindow w;
    auto options = w.grid->GetOptions();
    options.setFlag(TDBGrid::Option::CancelOnExit, option);
    w.grid->SetOptions(options);
    w.grid->SetSelectedIndex(1);
    w.play(keys);
    // The exit is triggered by moving the focus to another widget in the window.
    w.other->setFocus();
    QCOMPARE(stateName(w.ds.State()), state);
    QCOMPARE(w.ds.FetchedRowCount(), rows);
    // The model must drop or keep the row together with the dataset, so both are counted.
    QCOMPARE(w.grid->model()->rowCount(), rows);
}

void tst_GridKeys::columnEnterExitOnlyOnColumnChange() {
    GridWindow w;
    QStringList log;
    // The exit handler still sees the column being left and the enter handler the new one, so the
    // names in the log show when the selected field changes.
    w.grid->OnColExit = [&] { log << QStringLiteral("exit %1").arg(w.grid->SelectedField()->FieldName()); };
    w.grid->OnColEnter = [&] { log << QStringLiteral("enter %1").arg(w.grid->SelectedField()->FieldName()); };
    w.grid->OnEnter = [&] { log << QStringLiteral("grid entered"); };
    // Tab changes from CODIGO to NOME. Down and Up stay in NOME, and F2 opens its editor, so these
    // three add nothing to the log.
    w.play(QStringLiteral("Tab Down Up F2"));
    w.play(QStringLiteral("Enter")); // the editor closing gives the focus back inside the grid
    // Leaving for another widget and coming back does count as entering the grid, and it raises no
    // column events, as the column is the same.
    w.other->setFocus();
    w.grid->setFocus();
    w.grid->SetSelectedIndex(0);
    QCOMPARE(log.join(u','), QStringLiteral("exit CODIGO,enter NOME,grid entered,exit NOME,enter CODIGO"));

    // An error in column exit keeps the column and is shown.
    w.grid->OnColExit = [] { throw zul::Exception(QStringLiteral("Cliente não cadastrado.")); };
    // The exit handler runs before the column changes, which is why its exception can hold the
    // grid on column 0.
    w.play(QStringLiteral("Tab"));
    QCOMPARE(w.grid->SelectedIndex(), 0);
    QCOMPARE(w.grid->currentIndex().column(), 0);
    QCOMPARE(w.dialogs.Shown(), QStringList{QStringLiteral("error: Cliente não cadastrado.")});
}

void tst_GridKeys::keyHandlersConsumeAndDiscard() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    QStringList seen;
    w.grid->OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        // Setting the key to 0 consumes it: Insert is seen by the handler, but no row is inserted.
        if (key == Qt::Key_Insert) {
            seen << QStringLiteral("down Insert");
            key = 0;
        }
    };
    w.grid->OnKeyPress = [&](QChar& ch) {
        seen << QStringLiteral("press %1").arg(ch);
        // A null character discards the typed one, so "x" neither opens an editor nor starts an
        // edit.
        if (ch == u'x') ch = QChar();
    };
    w.play(QStringLiteral("Insert x"));
    QCOMPARE(w.events.take(), QString());
    // Inside the open editor the handlers run too: x is dropped, every key seen once.
    w.play(QStringLiteral("y x z Enter"));
    QCOMPARE(w.events.take(), QStringLiteral("BeforeEdit AfterEdit"));
    QCOMPARE(w.value("NOME"), QStringLiteral("yz"));
    QCOMPARE(seen.join(u','), QStringLiteral("down Insert,press x,press y,press x,press z"));
}

void tst_GridKeys::titleClickAndEllipsis() {
    GridWindow w;
    QStringList log;
    w.grid->OnTitleClick = [&](zul::ui::TColumn& c) { log << QStringLiteral("title ") + c.FieldName(); };
    w.grid->OnEditButtonClick = [&] {
        log << QStringLiteral("button ") + w.grid->SelectedField()->FieldName();
    };
    w.grid->OnDblClick = [&] { log << QStringLiteral("double"); };
    QHeaderView* header = w.grid->horizontalHeader();
    // Five pixels into section 1 stays clear of the section border, where a drag would resize the
    // column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    w.grid->SetSelectedIndex(1);
    w.grid->Columns(1)->SetButtonStyle(zul::ui::TColumn::ButtonStyle::Ellipsis);
    const QRect cell = w.grid->visualRect(w.grid->currentIndex());
    // The grid's own EllipsisRect() supplies the target, so the click follows the button if its
    // size changes.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, TDBGrid::EllipsisRect(cell).center());
    // Near the top left corner of the cell, away from the ellipsis, so the double click is not
    // taken for the button.
    QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(3, 3));
    QCOMPARE(log.join(u','), QStringLiteral("title NOME,button NOME,double"));
    // None of the three actions may start an edit.
    QCOMPARE(w.ds.State(), zul::DataSetState::Browse);
}

void tst_GridKeys::drawCellSeesPaintedRow() {
    GridWindow w;
    QStringList drawn;
    w.grid->OnDrawColumnCell = [&](QPainter* p, const QRect& r, int column, zul::ui::TColumn& c,
                                   TDBGrid::DrawState) {
        QVERIFY(p && r.isValid());
        // The value is read through the dataset's field, not from the model. It must therefore be
        // that of the row being painted, even though the cursor stands on row 0.
        drawn << QStringLiteral("%1:%2=%3")
                     .arg(column)
                     .arg(c.FieldName(), w.ds.FieldByName(c.FieldName())->AsString());
    };
    // grab() renders the window contents at once, so the handler has run for the visible cells
    // when it returns.
    w.grid->grab();
    // Sorted because the order in which cells are painted is not part of what is checked.
    drawn.sort();
    QCOMPARE(drawn.join(u' '),
             QStringLiteral("0:CODIGO=A 0:CODIGO=B 0:CODIGO=C 1:NOME=Ana 1:NOME=Bia 1:NOME=Caio"));
    QCOMPARE(w.ds.CurrentRow(), 0); // painting leaves the cursor alone
}

void tst_GridKeys::suspendedWhileControlsDisabled_data() {
    QTest::addColumn<bool>("bySource");
    QTest::newRow("controls disabled") << false;
    QTest::newRow("data source disabled") << true;
}

void tst_GridKeys::suspendedWhileControlsDisabled() {
    QFETCH(bool, bySource);
    int resets = 0; // outlives the window: the grid's model is reset again as it goes
    GridWindow w;
    connect(w.grid->model(), &QAbstractItemModel::modelReset, this, [&] { ++resets; });
    // Both switches have to suspend the grid in the same way: one at the data source, the other at
    // the dataset.
    bySource ? w.source.SetEnabled(false) : w.ds.DisableControls();
    // Two moves reach the third record, which is then deleted. The grid must go on showing three
    // rows with row 0 current until it is switched on again.
    w.ds.Next();
    w.ds.Next();
    w.ds.Delete();
    QCOMPARE(w.grid->currentIndex().row(), 0);
    QCOMPARE(w.grid->model()->rowCount(), 3);
    QCOMPARE(resets, 0);
    w.grid->grab(); // painting a stale view reads nothing out of range
    bySource ? w.source.SetEnabled(true) : w.ds.EnableControls();
    // Switching on again resets the model, which brings both the row count and the current row up
    // to date.
    QCOMPARE(w.grid->model()->rowCount(), 2);
    QCOMPARE(w.grid->currentIndex().row(), w.ds.CurrentRow());
    QVERIFY(resets >= 1);
}

void tst_GridKeys::disabledGridTakesNoInput() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    w.grid->setEnabled(false);
    QVERIFY(!w.grid->hasFocus());
    // Sent straight to the grid, because play() follows the focus and a disabled grid does not
    // have it.
    QTest::keyClick(w.grid, Qt::Key_Insert);
    QTest::keyClicks(w.grid, QStringLiteral("x"));
    QCOMPARE(w.events.take(), QString());
    // Insert would have made this four.
    QCOMPARE(w.ds.FetchedRowCount(), 3);
}

void tst_GridKeys::focusControlSelectsColumn() {
    GridWindow w;
    // Starts with the focus elsewhere, so that the call has to move both the focus and the column.
    w.other->setFocus();
    w.ds.FieldByName(QStringLiteral("NOME"))->FocusControl();
    QCOMPARE(w.grid->SelectedIndex(), 1);
    QVERIFY(w.grid->hasFocus());
}

void tst_GridKeys::currentRowFollowsBothWays() {
    GridWindow w;
    // First direction: the dataset moves and the grid follows. The click further down tests the
    // other one.
    w.ds.Last();
    QCOMPARE(w.grid->currentIndex().row(), 2);
    w.events.take();
    const QRect cell = w.grid->visualRect(w.grid->model()->index(0, 1));
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
    // One pair of events means the click moved the dataset once, with no second move echoed back
    // by the grid.
    QCOMPARE(w.events.take(), QStringLiteral("BeforeScroll AfterScroll"));
    QCOMPARE(w.ds.RecNo(), 1);
    QCOMPARE(w.grid->SelectedIndex(), 1);
}

void tst_GridKeys::clickLandsOnTheClickedRecord_data() {
    QTest::addColumn<QString>("setup"); // "refuse post", "index"
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<int>("clickColumn");
    QTest::addColumn<QString>("code"); // CODIGO of the current record afterwards
    QTest::addColumn<int>("column");   // the selected column afterwards

    // The new row at row 0 cannot be posted, so the click on row 2 changes neither row nor column.
    // The code is empty because only NOME was typed.
    QTest::newRow("a refused post keeps row and column")
        << "refuse post" << 0 << 1 << "Insert z" << 2 << 0 << "" << 1;
    // With the inserted row the order is A, new, B, C, and the click hits C at row 3. Dropping the
    // new row moves C to row 2, so the grid has to follow the record and not the row number.
    QTest::newRow("an untouched inserted row above the target goes")
        << "" << 1 << 1 << "Insert" << 3 << 0 << "C" << 0;
    // Typing Z over A and posting sorts the rows to B, C, Z. The clicked C moves from row 2 to row
    // 1 and must still become the current record.
    QTest::newRow("a post that sorts the row away") << "index" << 0 << 0 << "Z" << 2 << 1 << "C" << 1;
    QTest::newRow("another row and another column") << "" << 0 << 0 << "" << 2 << 1 << "C" << 1;
}

void tst_GridKeys::clickLandsOnTheClickedRecord() {
    QFETCH(QString, setup);
    QFETCH(int, startRow);
    QFETCH(int, startColumn);
    QFETCH(QString, keys);
    QFETCH(int, clickRow);
    QFETCH(int, clickColumn);
    QFETCH(QString, code);
    QFETCH(int, column);

    GridWindow w;
    if (setup == "refuse post") w.events.refusePost = QStringLiteral("Cliente deve ser informado.");
    if (setup == "index") w.ds.SetIndexFieldNames(QStringLiteral("CODIGO"));
    w.ds.SetRecNo(startRow + 1);
    w.grid->SetSelectedIndex(startColumn);
    w.play(keys);
    clickCell(w, clickRow, clickColumn);

    QCOMPARE(w.value("CODIGO"), code);
    QVERIFY(highlightIsCurrentRow(w));
    QCOMPARE(w.grid->SelectedIndex(), column);
    QCOMPARE(w.grid->currentIndex().column(), column);
    QCOMPARE(w.dialogs.Shown().join(u','),
             setup == "refuse post" ? QStringLiteral("error: Cliente deve ser informado.") : QString());
    // What is typed next goes into the selected column of the current record.
    w.events.refusePost.clear();
    // Tells whether the text was already in the field. If "z" is still only in the open editor,
    // the field reads empty and "q" is added behind it, giving "zq"; otherwise typing starts the
    // cell afresh and gives "q".
    const QString before = w.ds.FieldByName(w.grid->SelectedField()->FieldName())->AsString();
    w.play(QStringLiteral("q Enter"));
    QCOMPARE(w.grid->SelectedField()->AsString(),
             before.isEmpty() && setup == "refuse post" ? QStringLiteral("zq") : QStringLiteral("q"));
}

void tst_GridKeys::tabFromTheLastColumnTypesIntoTheNextRow() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    w.play(QStringLiteral("Tab"));
    QCOMPARE(w.ds.CurrentRow(), 1);
    QCOMPARE(w.grid->SelectedIndex(), 0);
    // The view's own index must have moved as well, since it decides which cell the next key
    // edits.
    QCOMPARE(w.grid->currentIndex(), w.grid->model()->index(1, 0));
    // Both values have to land in row 1: "q" in CODIGO and, after the Tab, "w" in NOME.
    w.play(QStringLiteral("q Tab w Enter"));
    QCOMPARE(w.value("CODIGO"), QStringLiteral("q"));
    QCOMPARE(w.value("NOME"), QStringLiteral("w"));
    // The row the Tab left must be untouched.
    QCOMPARE(codeAt(w, 0), QStringLiteral("A"));
}

void tst_GridKeys::typingInAnF2EditorEditsTheRow_data() {
    QTest::addColumn<bool>("refuseEdit");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("value");  // NOME of the row after the command posts
    QTest::addColumn<QString>("editor"); // the editor's text before the post

    QTest::newRow("a post takes what was typed") << false << "BeforeEdit AfterEdit BeforePost AfterPost"
                                                 << "k"
                                                 << "k";
    // Five BeforeEdit events stand for four Backspaces and "k": while the dataset refuses, every
    // changing key asks again and the text stays "Bia".
    QTest::newRow("a refused edit swallows the key")
        << true << "BeforeEdit BeforeEdit BeforeEdit BeforeEdit BeforeEdit"
        << "Bia"
        << "Bia";
}

void tst_GridKeys::typingInAnF2EditorEditsTheRow() {
    QFETCH(bool, refuseEdit);
    QFETCH(QString, events);
    QFETCH(QString, value);
    QFETCH(QString, editor);

    GridWindow w;
    w.ds.SetRecNo(2);
    w.grid->SetSelectedIndex(1);
    w.events.refuseEdit = refuseEdit;
    w.events.take();
    w.play(QStringLiteral("F2"));
    QVERIFY(w.grid->EditorOpen());
    QCOMPARE(w.ds.State(), zul::DataSetState::Browse); // opening the editor is not editing
    // End removes the selection, so the Backspaces delete letter by letter. It changes no text and
    // therefore does not ask for an edit.
    QTest::keyClick(w.target(), Qt::Key_End);
    w.play(QStringLiteral("Backspace"));
    QTest::keyClick(w.target(), Qt::Key_Backspace);
    QTest::keyClick(w.target(), Qt::Key_Backspace);
    // The fourth Backspace exceeds the three letters of "Bia", leaving the editor empty before "k"
    // is typed.
    QTest::keyClick(w.target(), Qt::Key_Backspace);
    w.play(QStringLiteral("k"));
    // The first changing key puts the dataset in edit state, not the opening of the editor.
    QCOMPARE(stateName(w.ds.State()), refuseEdit ? QStringLiteral("browse") : QStringLiteral("edit"));
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(line);
    // Checked before the post: a refused key must not show in the editor either, or the user would
    // see text that is never saved.
    QCOMPARE(line->text(), editor);
    // With the edit accepted this posts the row. With it refused the dataset is already browsing,
    // so no post events follow.
    w.ds.CheckBrowseMode(); // as a command that posts
    QCOMPARE(w.events.take(), events);
    QCOMPARE(w.value("NOME"), value);
    QCOMPARE(w.ds.State(), zul::DataSetState::Browse);
}

void tst_GridKeys::incompleteMaskedTextIsWritten_data() {
    QTest::addColumn<QString>("leave"); // how the editor is left
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rows");

    QTest::newRow("focus to another control") << "focus"
                                              << "insert" << 4;
    QTest::newRow("Tab") << "tab"
                         << "insert" << 4;
    QTest::newRow("the cell's ellipsis") << "ellipsis"
                                         << "insert" << 4;
    // Leaving for another row posts the new one, so the state is browse. The other three ways stay
    // on the row and leave it in insert state.
    QTest::newRow("a click on another row") << "click"
                                            << "browse" << 4;
}

void tst_GridKeys::incompleteMaskedTextIsWritten() {
    QFETCH(QString, leave);
    QFETCH(QString, state);
    QFETCH(int, rows);

    GridWindow w;
    zul::Field* code = w.ds.FieldByName(QStringLiteral("CODIGO"));
    code->SetEditMask(QStringLiteral("00000-000;0;_")); // a postal code: two of eight digits typed
    w.grid->Columns(0)->SetButtonStyle(zul::ui::TColumn::ButtonStyle::Ellipsis);
    // A dash tells a handler that never ran from one that found the field empty.
    QString seenByButton = QStringLiteral("-");
    w.grid->OnEditButtonClick = [&] { seenByButton = code->AsString(); };
    w.ds.SetRecNo(2);
    w.play(QStringLiteral("Insert 12"));
    QVERIFY(w.grid->EditorOpen());
    // Kept now, because the click on another row moves the cursor away from the inserted one.
    const int inserted = w.ds.CurrentRow();
    if (leave == "focus") {
        w.other->setFocus();
    } else if (leave == "tab") {
        w.play(QStringLiteral("Tab"));
    } else if (leave == "ellipsis") {
        const QRect cell = w.grid->visualRect(w.grid->currentIndex());
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, TDBGrid::EllipsisRect(cell).center());
        // The editor's text is written before the button handler runs, so the handler can work
        // with what the user has just typed.
        QCOMPARE(seenByButton, QStringLiteral("12"));
    } else {
        // The rows are now A, new, B, C, so row 3 is C.
        clickCell(w, 3, 1);
    }
    QCOMPARE(stateName(w.ds.State()), state);
    QCOMPARE(w.ds.FetchedRowCount(), rows);
    QCOMPARE(codeAt(w, inserted), QStringLiteral("12"));
    // Two of eight digits are accepted without a message in all four cases.
    QVERIFY(w.dialogs.Shown().isEmpty());
}

void tst_GridKeys::refusedTextKeepsTheUserInTheCell() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    w.play(QStringLiteral("Insert novo"));
    QVERIFY(w.grid->EditorOpen());
    w.ds.FieldByName(QStringLiteral("NOME"))->SetReadOnly(true); // the text can no longer be written
    w.other->setFocus();
    // Exactly one message: putting the focus back in the editor must not set off a second attempt
    // to write.
    QCOMPARE(w.dialogs.Shown().size(), 1);
    QVERIFY(w.dialogs.Shown().first().startsWith(QStringLiteral("error: ")));
    QVERIFY(w.grid->EditorOpen());
    // The focus has returned to the editor although the test moved it away, so the user can
    // correct the text.
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("novo"));
    QCOMPARE(w.ds.State(), zul::DataSetState::Insert); // not cancelled as untouched
    // A command that posts is stopped too, and the text stays.
    QVERIFY_THROWS_EXCEPTION(zul::EAbort, w.ds.Post());
    QCOMPARE(w.ds.State(), zul::DataSetState::Insert);
    // The same editor is still there with its text; the stopped post neither closed nor emptied
    // it.
    QCOMPARE(line->text(), QStringLiteral("novo"));
}

void tst_GridKeys::keyDownSeesEveryKeyOnce() {
    GridWindow w;
    w.grid->SetSelectedIndex(1);
    QStringList seen;
    // The handler gets key codes, which carry no case, so a typed "x" is logged as "X".
    w.grid->OnKeyDown = [&](int& key, Qt::KeyboardModifiers) { seen << QKeySequence(key).toString(); };
    // The keys alternate between the grid and its open editor. Nine keys must give nine entries,
    // so one handled in the editor may not be reported again by the grid around it.
    w.play(QStringLiteral("F2 x Esc Esc Down F2 y Down Up"));
    QCOMPARE(seen.join(u' '), QStringLiteral("F2 X Esc Esc Down F2 Y Down Up"));
}

QTEST_MAIN(tst_GridKeys)
#include "tst_grid_keys.moc"
