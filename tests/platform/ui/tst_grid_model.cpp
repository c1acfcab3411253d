// The grid's item model over a dataset: consistency under every kind of change, rows fetched
// only as far as shown, and cell text through the field's get-text handler.

#include "platform/ui/DataSetModel.h"
#include "platform/ui/GridDelegate.h"
#include "tst_grid_fixture.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

using namespace gridfixture;

namespace {

// A dataset that makes its rows on demand, as a lazily fetched query does.
class LazyDataSet : public zul::DataSet {
public:
    // The fields go in here, before the dataset opens, so InternalFetch can count on N being
    // storage column 0 and TEXTO column 1.
    explicit LazyDataSet(int total)
        : m_total(total) {
        AddField({QStringLiteral("N"), zul::FieldType::Integer});
        AddField({QStringLiteral("TEXTO"), zul::FieldType::String, 20});
    }
    int Made() const { return m_made; }

protected:
    // Starts the count over and makes the first 50 rows at once, so a freshly opened set already
    // has a batch to show. The later batches come through InternalFetch.
    void InternalOpen() override {
        m_made = 0;
        InternalFetch(50);
    }
    bool InternalHasMore() const override { return m_made < m_total; }
    // Makes at most count more rows and returns whether it made any. The batch is cut at the
    // total: with a total of 120 and 100 rows made, a request for 50 makes 20, and the next
    // request makes none and returns false.
    bool InternalFetch(int count) override {
        // Taken before the loop appends, because RecordsAppended needs the index at which the new
        // batch starts.
        const int first = StorageCount();
        const int n = std::min(count, m_total - m_made);
        for (int i = 0; i < n; ++i) {
            const int rec = AppendRecord();
            // The running number is both the value of N and the number in TEXTO, so the row at
            // index 50 reads "linha 50". The fetch test relies on this to recognise a row by its
            // text.
            Storage()[0].Set(rec, m_made);
            Storage()[1].Set(rec, QStringLiteral("linha %1").arg(m_made));
            ++m_made;
        }
        // Announced once for the batch and only after its cells are filled, so a listener that
        // reads the new rows at once finds their values.
        RecordsAppended(first);
        return n > 0;
    }

private:
    int m_total;
    int m_made = 0;
};

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Apart from the painting test, which compares two delegates, the tests change a
// dataset and then look at the grid or its model.
class tst_GridModel : public QObject {
    Q_OBJECT
private slots:
    void staysConsistentThroughChanges_data();
    void staysConsistentThroughChanges();
    void signalsPerStep_data();
    void signalsPerStep();
    void columnsFollowAReloadMadeWhileControlsWereDisabled();
    void fetchesOnlyWhatIsShown();
    void cellTextComesFromGetTextOfThePaintedRow();
    void columnsFollowFieldsUnlessGiven();
    void outlivesItsSourceAndDataSet_data();
    void outlivesItsSourceAndDataSet();
    void cellsLookAsTheStyleDrawsThem_data();
    void cellsLookAsTheStyleDrawsThem();
};

// The expected numbers start from three rows with the second one current, and rows count from 0.
// Insert puts its new row at 1 and append at 3. Delete leaves two rows with the highlight still on
// 1, now the former third row. The filter keeps only C, which becomes row 0. A closed dataset has
// no current row, hence -1.
void tst_GridModel::staysConsistentThroughChanges_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("currentRow");

    QTest::newRow("insert") << "insert" << 4 << 1;
    QTest::newRow("append and post") << "append" << 4 << 3;
    QTest::newRow("edit and post") << "edit" << 3 << 1;
    QTest::newRow("delete") << "delete" << 2 << 1;
    QTest::newRow("filter") << "filter" << 1 << 0;
    QTest::newRow("close") << "close" << 0 << -1;
    QTest::newRow("reload") << "reload" << 2 << 0;
    QTest::newRow("hide a field") << "hide" << 3 << 1;
}

void tst_GridModel::staysConsistentThroughChanges() {
    QFETCH(QString, operation);
    QFETCH(int, rows);
    QFETCH(int, currentRow);

    GridWindow w;
    // The tester listens to the model from here on and checks its signals and indexes after each
    // change, reporting as test failures. It has to be attached before the operation to see it
    // happen.
    QAbstractItemModelTester tester(w.grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Record numbers count from 1 and model rows from 0, so record 2 is model row 1, the row
    // edited and checked below.
    w.ds.SetRecNo(2);
    if (operation == "insert") {
        w.ds.Insert();
    } else if (operation == "append") {
        w.ds.Append();
        w.ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Davi"));
        w.ds.Post();
    } else if (operation == "edit") {
        w.ds.Edit();
        w.ds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Beto"));
        w.ds.Post();
        QCOMPARE(w.grid->model()->index(1, 1).data().toString(), QStringLiteral("Beto"));
    } else if (operation == "delete") {
        w.ds.Delete();
    } else if (operation == "filter") {
        w.ds.SetFilter(QStringLiteral("CODIGO = 'C'"));
        w.ds.SetFiltered(true);
    } else if (operation == "close") {
        w.ds.Close();
    } else if (operation == "reload") {
        w.ds.SetData(packet({"X", "Y"}, {"Xis", "Ypsilon"}));
    } else if (operation == "hide") {
        w.ds.FieldByName(QStringLiteral("CODIGO"))->SetVisible(false);
        // Hiding CODIGO takes its column away and leaves NOME alone, while the row count checked
        // below stays at 3.
        QCOMPARE(w.grid->model()->columnCount(), 1);
    }
    QCOMPARE(w.grid->model()->rowCount(), rows);
    QCOMPARE(w.grid->currentIndex().row(), currentRow);
    // Grabbing renders the grid into a pixmap, which makes it lay out and paint its cells from the
    // changed model.
    w.grid->grab();
}

// Row numbers in the expected text count from 0. A step that signals nothing leaves an empty
// entry, and several signals of one step are parted by a space, as in "reset reset" for a reload.
void tst_GridModel::signalsPerStep_data() {
    QTest::addColumn<QString>("script");   // steps separated by ";"
    QTest::addColumn<QString>("expected"); // the model's signals of each step, separated by ";"

    // Rows CODIGO/NOME: A Ana, B Bia, C Caio; the second row is current.
    // clang-format off
    QTest::newRow("insert, type, post")
        << "insert; set NOME=Davi; post" << "rowsInserted(1); dataChanged(1); dataChanged(1)";
    QTest::newRow("insert, cancel")
        << "insert; cancel" << "rowsInserted(1); rowsRemoved(1)";
    QTest::newRow("append, post")
        << "append; set NOME=Davi; post" << "rowsInserted(3); dataChanged(3); dataChanged(3)";
    QTest::newRow("edit, cancel")
        << "edit; set NOME=Beto; cancel" << "dataChanged(1); dataChanged(1); dataChanged(1)";
    QTest::newRow("delete")
        << "delete" << "rowsRemoved(1)";
    // By name the order is Ana, Bia, Caio, so Zeca belongs last. In 1>3 the target is the position
    // before which the row goes, counted before the move: 3 is past the last row, and the row ends
    // at index 2.
    QTest::newRow("a post sorts the row into place")
        << "index NOME; edit; set NOME=Zeca; post" << "reset; dataChanged(1); dataChanged(1); rowsMoved(1>3)";
    // Going to the last row changes no data, so the first entry is empty. Moving up, the target is
    // also the final index: Caio, renamed Aaron, goes from 2 to 0.
    QTest::newRow("a post sorts the row up")
        << "last; index NOME; edit; set NOME=Aaron; post" << "; reset; dataChanged(2); dataChanged(2); rowsMoved(2>0)";
    // All three rows pass the filter at first, but applying it puts the dataset on its first row,
    // so the edit reports row 0. Sorting, in the rows above, keeps the current row instead. The
    // new code X fails the filter only once posted, and the row leaves then.
    QTest::newRow("a post the filter refuses")
        << "filter CODIGO <> 'X'; edit; set CODIGO=X; post" << "reset; dataChanged(0); dataChanged(0); rowsRemoved(0)";
    QTest::newRow("reload, close, open: one reset each for rows and columns")
        << "reload X Y; close; open" << "reset reset; reset; reset";
    // The steps made while disabled are not replayed one by one: they stay silent and a single
    // reset on enabling covers them.
    QTest::newRow("changes while controls are disabled")
        << "disable; next; delete; insert; enable" << "; ; ; ; reset";
    // With CODIGO hidden, NOME is the first column, so its new label is reported for header
    // section 0.
    QTest::newRow("a field hidden and labelled")
        << "hide CODIGO; label NOME=Nome" << "reset; header(0:Nome)";
    // The first given column replaces both field columns, which takes a reset. The second only
    // adds to the given ones, so it is a plain insertion at 1.
    QTest::newRow("columns given replace and extend the field columns")
        << "column NOME=Razão; column CODIGO=Código" << "reset; columnsInserted(1)";
    // clang-format on
}

// Runs a small script against the dataset and grid, collecting what the model signalled after each
// step. A verb missing from the chain fails the test, so a mistyped script can't pass unnoticed.
void tst_GridModel::signalsPerStep() {
    QFETCH(QString, script);
    QFETCH(QString, expected);

    GridWindow w;
    ModelSignalRecorder recorder(w.grid->model());
    w.ds.SetRecNo(2);
    // Drops what was recorded while moving to the second row, so the first step reports only its
    // own signals.
    recorder.take();
    QStringList got;
    for (QString step : script.split(u';')) {
        step = step.trimmed();
        const QString verb = step.section(u' ', 0, 0);
        // Takes everything after the first space, so an argument with spaces such as CODIGO <> 'X'
        // stays in one piece.
        const QString arg = step.section(u' ', 1);
        // NOME=Davi splits into NOME and Davi. Without an equals sign the name is the whole
        // argument and the value is empty, which is why steps such as hide and index use the
        // argument itself.
        const QString name = arg.section(u'=', 0, 0), value = arg.section(u'=', 1);
        if (verb == "insert")
            w.ds.Insert();
        else if (verb == "append")
            w.ds.Append();
        else if (verb == "edit")
            w.ds.Edit();
        else if (verb == "set")
            w.ds.FieldByName(name)->SetAsString(value);
        else if (verb == "post")
            w.ds.Post();
        else if (verb == "cancel")
            w.ds.Cancel();
        else if (verb == "delete")
            w.ds.Delete();
        else if (verb == "next")
            w.ds.Next();
        else if (verb == "last")
            w.ds.Last();
        else if (verb == "index")
            w.ds.SetIndexFieldNames(arg);
        else if (verb == "filter") {
            w.ds.SetFilter(arg);
            w.ds.SetFiltered(true);
        } else if (verb == "reload")
            w.ds.SetData(packet(arg.split(u' '), {}));
        else if (verb == "close")
            w.ds.Close();
        else if (verb == "open")
            w.ds.SetData(packet({"A"}, {"Ana"}));
        else if (verb == "disable")
            w.ds.DisableControls();
        else if (verb == "enable")
            w.ds.EnableControls();
        else if (verb == "hide")
            w.ds.FieldByName(arg)->SetVisible(false);
        else if (verb == "label")
            w.ds.FieldByName(name)->SetDisplayLabel(value);
        else if (verb == "column")
            w.grid->AddColumn(name, value);
        else
            QFAIL(qPrintable("unknown step " + verb));
        // One entry is added per step even when it is empty, which keeps the entries lined up with
        // the steps. In the check that follows, the highlight is compared with itself while
        // controls are disabled, as the grid doesn't follow the dataset then.
        got << recorder.take();
        // The highlight is always on the dataset's current row.
        QCOMPARE(w.grid->currentIndex().row(),
                 w.ds.ControlsDisabled() ? w.grid->currentIndex().row() : w.ds.CurrentRow());
    }
    QCOMPARE(got.join(u"; "), expected);
    w.grid->grab();
}

void tst_GridModel::columnsFollowAReloadMadeWhileControlsWereDisabled() {
    // No fields of its own: the columns are those of each packet.
    zul::ClientDataSet ds;
    zul::DataSource source;
    source.SetDataSet(&ds);
    ds.SetData(packet({"A", "B"}, {"Ana", "Bia"}));
    zul::ui::TDBGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.SetDataSource(&source);
    grid.show();
    QCOMPARE(grid.ColumnCount(), 2);

    // From here until controls are enabled again the fields change from two to three under a grid
    // that must go on reporting its old columns.
    ds.DisableControls();
    zul::DataPacket other({{QStringLiteral("UF"), zul::FieldType::String, 2},
                           {QStringLiteral("CIDADE"), zul::FieldType::String, 30},
                           {QStringLiteral("CEP"), zul::FieldType::String, 8}});
    other.AppendRow({QStringLiteral("SP"), QStringLiteral("Santos"), QStringLiteral("11010000")});
    ds.SetData(other);
    QCOMPARE(grid.ColumnCount(), 2); // still showing what it showed
    // Enabling makes the grid catch up with both columns and rows, which the titles and the cell
    // below confirm.
    ds.EnableControls();

    QStringList titles;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        titles << grid.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles.join(u','), QStringLiteral("UF,CIDADE,CEP"));
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("Santos"));
    grid.grab();
}

void tst_GridModel::fetchesOnlyWhatIsShown() {
    LazyDataSet ds(1'000'000);
    zul::DataSource source;
    source.SetDataSet(&ds);
    ds.Open();
    zul::ui::TDBGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A small viewport set before showing keeps the number of visible rows low, so few batches are
    // needed to fill it.
    grid.resize(300, 200);
    grid.SetDataSource(&source);
    grid.show();
    grid.grab();
    // A loose bound, since row height depends on style and font: it only has to be far below the
    // million rows on offer.
    QVERIFY(ds.Made() < 1000);
    // The model reports the rows fetched so far, not the total the dataset could make.
    QCOMPARE(grid.model()->rowCount(), ds.FetchedRowCount());

    // Scrolling to the end of what is fetched asks for more, a batch at a time.
    const int before = ds.FetchedRowCount();
    // The maximum belongs to the rows known at this moment, so this reaches the end of the fetched
    // part and not of the million.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    grid.grab();
    QVERIFY(ds.FetchedRowCount() > before);
    QVERIFY(ds.Made() < 10'000);
    QCOMPARE(grid.model()->rowCount(), ds.FetchedRowCount());
    // Rows count from 0, so the old row count is the index of the first row of the new batch. If
    // 50 rows were there before, row 50 must read "linha 50".
    QCOMPARE(grid.model()->index(before, 1).data().toString(), QStringLiteral("linha %1").arg(before));
}

// The handler for NOME also reads CODIGO, so its text is right only if field reads during the call
// see the painted row and not the current one.
void tst_GridModel::cellTextComesFromGetTextOfThePaintedRow() {
    GridWindow w;
    zul::Field* name = w.ds.FieldByName(QStringLiteral("NOME"));
    zul::Field* code = w.ds.FieldByName(QStringLiteral("CODIGO"));
    // The display flag tells painting from editing: the display role gives C-Caio, the edit role
    // adds a star, as in B-Bia*.
    name->OnGetText = [code](zul::Field& f, QString& text, bool display) {
        text = QStringLiteral("%1-%2%3").arg(code->AsString(), f.AsString(),
                                             display ? QString() : QStringLiteral("*"));
    };
    QAbstractItemModel* m = w.grid->model();
    QCOMPARE(m->index(2, 1).data(Qt::DisplayRole).toString(), QStringLiteral("C-Caio"));
    QCOMPARE(m->index(1, 1).data(Qt::EditRole).toString(), QStringLiteral("B-Bia*"));
    // Reading cells of rows 2 and 1 must leave the dataset where it was, on the first row, with
    // its fields reading from that row again.
    QCOMPARE(w.ds.CurrentRow(), 0);
    QCOMPARE(code->AsString(), QStringLiteral("A"));
}

void tst_GridModel::columnsFollowFieldsUnlessGiven() {
    GridWindow w;
    QCOMPARE(w.grid->ColumnCount(), 2);
    QCOMPARE(w.grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOME"));
    w.ds.FieldByName(QStringLiteral("NOME"))->SetDisplayLabel(QStringLiteral("Nome"));
    QCOMPARE(w.grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));

    // Giving one column drops the two made from fields, so the count goes from 2 to 1 and NOME is
    // now column 0.
    zul::ui::TColumn* c = w.grid->AddColumn(QStringLiteral("NOME"), QStringLiteral("Razão Social"), 220);
    QCOMPARE(w.grid->ColumnCount(), 1);
    QCOMPARE(w.grid->columnWidth(0), 220);
    QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Razão Social"));
    w.ds.FieldByName(QStringLiteral("CODIGO"))->SetVisible(false);
    QCOMPARE(w.grid->ColumnCount(), 1); // given columns stay as given
    w.ds.FieldByName(QStringLiteral("NOME"))->SetVisible(false);
    // A given column whose field is hidden stays in the model, and the view hides it. Its own
    // visibility counts as well: below, the field is visible again and the column still disappears
    // once it is set invisible itself.
    QVERIFY(w.grid->isColumnHidden(0)); // a hidden field is never shown
    w.ds.FieldByName(QStringLiteral("NOME"))->SetVisible(true);
    QVERIFY(!w.grid->isColumnHidden(0));
    c->SetVisible(false);
    QVERIFY(w.grid->isColumnHidden(0));
    // CODIGO is still hidden from the step above, so the columns made again from the fields come
    // to one and not two.
    w.grid->ClearColumns();
    QCOMPARE(w.grid->ColumnCount(), 1); // back to one column per visible field: NOME only
    QCOMPARE(w.grid->Columns(0)->FieldName(), QStringLiteral("NOME"));
}

void tst_GridModel::outlivesItsSourceAndDataSet_data() {
    QTest::addColumn<bool>("dataSetFirst");
    QTest::newRow("data source destroyed") << false;
    QTest::newRow("dataset destroyed") << true;
}

// Both objects are held by pointer so that either can be destroyed while the grid still shows its
// rows. In both cases the grid must end up with no rows and no dataset.
void tst_GridModel::outlivesItsSourceAndDataSet() {
    QFETCH(bool, dataSetFirst);
    auto ds = std::make_unique<zul::ClientDataSet>();
    ds->AddField({QStringLiteral("CODIGO"), zul::FieldType::String, 4});
    ds->SetData(packet({"A", "B"}, {}));
    auto source = std::make_unique<zul::DataSource>();
    source->SetDataSet(ds.get());
    zul::ui::TDBGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.SetDataSource(source.get());
    grid.show();
    QCOMPARE(grid.model()->rowCount(), 2);
    if (dataSetFirst) {
        // Only the dataset goes: the grid keeps its data source, which no longer leads to a
        // dataset.
        ds.reset();
        QCOMPARE(grid.GetDataSource(), source.get());
    } else {
        source.reset();
        QCOMPARE(grid.GetDataSource(), nullptr);
    }
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.GetDataSet(), nullptr);
    grid.grab();
    // Insert and typed text would normally act on the dataset. With none left there is no result
    // to compare: the test passes if the keys are handled without a crash.
    QTest::keyClick(&grid, Qt::Key_Insert);
    QTest::keyClicks(&grid, QStringLiteral("x"));
}

// The widths choose the case: 200 leaves room for the text, 90 and 40 are too narrow for theirs,
// and 4 is less than the cell's own margins. The states then vary selection, focus, window
// activity and enabling over the same short text.
void tst_GridModel::cellsLookAsTheStyleDrawsThem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("state");

    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    const int normal = QStyle::State_Enabled | QStyle::State_Active;
    QTest::newRow("text") << "Cliente número 12" << left << 200 << normal;
    QTest::newRow("number") << "1.234,50" << right << 120 << normal;
    QTest::newRow("too long") << "Escola Municipal de Ensino Fundamental" << left << 90 << normal;
    QTest::newRow("too long, right") << "98765432100012" << right << 40 << normal;
    QTest::newRow("empty") << "" << left << 80 << normal;
    QTest::newRow("narrower than its margins") << "C001" << left << 4 << normal;
    QTest::newRow("selected") << "C001" << left << 80 << int(normal | QStyle::State_Selected);
    QTest::newRow("focused") << "C001" << left << 80
                             << int(normal | QStyle::State_Selected | QStyle::State_HasFocus);
    // Leaves out State_Active, so the selection is drawn in the palette colours of an inactive
    // window.
    QTest::newRow("inactive window") << "C001" << left << 80
                                     << int(QStyle::State_Enabled | QStyle::State_Selected);
    QTest::newRow("disabled") << "C001" << left << 80 << int(QStyle::State_Active);
}

// The grid draws plain text cells itself, faster than the style: what it draws must be what the
// style would have drawn, pixel for pixel.
void tst_GridModel::cellsLookAsTheStyleDrawsThem() {
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, width);
    QFETCH(int, state);
    QTableView view;
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text, Qt::DisplayRole);
    model.setData(model.index(0, 0), alignment, Qt::TextAlignmentRole);
    QStyleOptionViewItem option;
    // This fills in the state and rectangle of the view along with its palette and font metrics,
    // so the test's own rectangle and state must be set after it.
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, width, view.fontMetrics().height() + 6);
    option.state = QStyle::State(state);
    // Both delegates get the same option and model index and paint on a fresh image of the cell's
    // size, so a difference can come only from how they draw.
    auto render = [&](const QAbstractItemDelegate& delegate) {
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and a delegate need not paint the background of a
        // plain cell, so the images are filled alike before they are compared.
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    };
    const zul::ui::GridDelegate grid;
    const QStyledItemDelegate styled;
    QCOMPARE(render(grid), render(styled));
}

QTEST_MAIN(tst_GridModel)
#include "tst_grid_model.moc"
