// The picker's ordering and incremental search: one filter per typing pause, quotes and letter
// case in the search text, re-ordering with a filter in force, non-string ordering fields,
// locating over a query, a failing search, and the selection across filters and orderings.

#include "PickerFixture.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TMaskEdit.h"

#include <QComboBox>
#include <QTimer>
#include <QtTest>

using namespace pickertest;
using Cli_zul02402::ChosenKeys;

namespace {

// The fixture gives the searches something to tell apart: "Arroz" and "arroz doce" differ in
// letter case, "D'Agua" holds a quote, and the services run in another order than the keys.
// Ordered by service the keys read B,E,C,D,A (Almoço, Ceia, Jantar, Lanche, Merenda), a result two
// later tests rely on.
std::vector<Row> SearchRows() {
    return {{"A", "Arroz", "Merenda"},
            {"B", "Bolo", "Almoço"},
            {"C", "Caldo", "Jantar"},
            {"D", "arroz doce", "Lanche"},
            {"E", "D'Agua", "Ceia"}};
}

// Keys of the visible rows in their shown order.
QString VisibleKeys(zul::DataSet& ds) {
    QStringList keys;
    // Rows are read by position instead of stepping the cursor, so looking at them does not
    // disturb the current row that the tests check.
    for (int row = 0; row < ds.FetchedRowCount(); ++row)
        keys << ds.ValueAt(row, ds.FieldByName(KeyField)->Index()).toString();
    return keys.join(u',');
}

// Types into the search box as the user would, then lets the pause pass.
void TypeAndPause(TfrmPesqServico& f, const QString& text) {
    QTest::keyClicks(f.medProcurar, text);
    // The wait ends when the pause timer has stopped, which is when the search has had its turn.
    // If it times out, the failure is recorded and just this helper returns; the calling script
    // goes on.
    QTRY_VERIFY(!f.tmrPesquisa->isActive());
}

// QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is sent
// by hand. Without it the picker would show the new item and not react to it.
void Pick(TfrmPesqServico& f, int item) {
    f.cbbOrdem->setCurrentIndex(item);
    emit f.cbbOrdem->activated(item);
}

} // namespace

class tst_PickerSearch : public QObject {
    Q_OBJECT
private slots:
    void searchFiltersOncePerPause_data();
    void searchFiltersOncePerPause();
    void reorderingKeepsTheFilterUntilTheNextKey();
    void orderingFieldSetsTheSearchBox_data();
    void orderingFieldSetsTheSearchBox();
    void queryIsSearchedByLocate();
    void failedSearchLeavesTheRowsUnfiltered();
    void selectionSurvivesFilteringAndReordering();
};

// The typed text is lower case and the box shows it in capitals; the filter is built from the box.
// Matching ignores case, hence "arr" finds both A (Arroz) and D (arroz doce).
void tst_PickerSearch::searchFiltersOncePerPause_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // the search box
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("visible");
    QTest::newRow("lower case matches either case") << "arr"
                                                    << "ARR"
                                                    << "NMTIPOCARD LIKE 'ARR%'"
                                                    << "A,D";
    // The quote is doubled inside the filter's string literal: D'A becomes 'D''A%'. Left single,
    // it would end the literal after the D.
    QTest::newRow("a quote in the text") << "d'a"
                                         << "D'A"
                                         << "NMTIPOCARD LIKE 'D''A%'"
                                         << "E";
    QTest::newRow("nothing begins so") << "xyz"
                                       << "XYZ"
                                       << "NMTIPOCARD LIKE 'XYZ%'"
                                       << "";
    QTest::newRow("one letter") << "c"
                                << "C"
                                << "NMTIPOCARD LIKE 'C%'"
                                << "C";
}

void tst_PickerSearch::searchFiltersOncePerPause() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, filter);
    QFETCH(QString, visible);
    Caller caller(SearchRows());
    // Declared after the caller, the counter is destroyed first, while the data source it is
    // linked to still exists.
    RebuildCounter counter;
    counter.SetDataSource(&caller.dts);
    QStringList frozen;
    // Starting at -1 keeps a script that did not run from passing: 0 is a valid expected value for
    // the ticks.
    int rebuilds = -1, ticks = -1;
    QString box, filterText, rows, cleared, marked;
    caller.Run("", [&](TfrmPesqServico& f) {
        // The window's drawing is frozen while the filter changes.
        caller.cds.AfterScroll = [&](zul::DataSet&) { frozen << QString::number(f.updatesEnabled()); };
        TypeAndPause(f, typed);
        // The results are copied here because the double click and the clearing below change the
        // selection, the filter and the rebuild count again.
        rebuilds = counter.rebuilds;
        ticks = Cli_zul02402::SearchTicks;
        box = f.medProcurar->Text();
        filterText = caller.cds.Filtered() ? caller.cds.Filter() : QString();
        rows = VisibleKeys(caller.cds);
        // This entry is taken after the search and must read "1", drawing enabled again. Its place
        // in the list depends on whether the filter left a row to scroll to.
        frozen << QString::number(f.updatesEnabled());
        // A double click marks the first row shown; on a grid with no rows it marks nothing.
        f.dbgArquivoDblClick();
        marked = ChosenKeys->Keys().join(u',');
        // Clearing the box shows every row again.
        f.medProcurar->clear();
        QTRY_VERIFY(!f.tmrPesquisa->isActive());
        cleared = VisibleKeys(caller.cds);
        // The handler holds references to the form and to local variables, so it is taken off the
        // dataset before the script ends.
        caller.cds.AfterScroll = nullptr;
    });
    QCOMPARE(rebuilds, 1); // every key restarted the pause: one filter for the word
    // A search that went through leaves the counter at 0; the failing search further down leaves
    // it at 11.
    QCOMPARE(ticks, 0);
    QCOMPARE(box, shown);
    QCOMPARE(filterText, filter);
    QCOMPARE(rows, visible);
    // The first key of the expected rows is the one marked: "A" out of "A,D", and an empty text
    // when no row matched.
    QCOMPARE(marked, visible.section(u',', 0, 0));
    QVERIFY(frozen.size() >= 2);
    // With rows left, entry 0 comes from the scroll during filtering ("0", frozen) and entry 1
    // from the reading after it ("1"). With none left there is no scroll while filtering, so the
    // later reading is already entry 0.
    QCOMPARE(frozen.first(), visible.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(frozen.at(visible.isEmpty() ? 0 : 1), QStringLiteral("1"));
    QCOMPARE(cleared, QStringLiteral("A,B,C,D,E"));
    QCOMPARE(caller.dialogs.Unscripted(), QStringList());
}

// Choosing another ordering sorts the rows at once but leaves the old field's filter in place. The
// filter moves to the new field with the next typed search.
void tst_PickerSearch::reorderingKeepsTheFilterUntilTheNextKey() {
    Caller caller(SearchRows());
    QStringList seen;
    caller.Run("", [&](TfrmPesqServico& f) {
        TypeAndPause(f, "a");
        seen << VisibleKeys(caller.cds) << caller.cds.Filter();
        Pick(f, 1); // "Serviço"
        // Picking an ordering must not start the typing pause, otherwise the filter would be
        // rebuilt without a key having been pressed.
        QVERIFY(!f.tmrPesquisa->isActive());
        seen << VisibleKeys(caller.cds) << caller.cds.Filter() << caller.cds.IndexFieldNames();
        // keyClicks turns "\b" into the Backspace key. The box is emptied first, so the next
        // filter reads 'M%' and not 'AM%'.
        TypeAndPause(f, "\b");
        TypeAndPause(f, "m");
        seen << VisibleKeys(caller.cds) << caller.cds.Filter();
    });
    // Under the filter 'A%' rows A and D remain; by service, Lanche (D) comes before Merenda (A),
    // giving "D,A". The last search runs on NMSERVICO and finds Merenda alone.
    QCOMPARE(seen, (QStringList{"A,D", "NMTIPOCARD LIKE 'A%'", "D,A", "NMTIPOCARD LIKE 'A%'", "NMSERVICO",
                                "A", "NMSERVICO LIKE 'M%'"}));
}

void tst_PickerSearch::orderingFieldSetsTheSearchBox_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("visible");
    // Items: 0 CDX (masked string), 1 QTDE (integer, size 6), 2 NMX (string, 20).
    QTest::newRow("integer: no mask, its size") << 1 << "" << 6 << "12"
                                                << "K1,K2";
    QTest::newRow("masked string: its mask, length kept") << 0 << ">aaaa;0; " << 30 << "ab"
                                                          << "K1";
    QTest::newRow("plain string: its size") << 2 << "" << 20 << "ze"
                                            << "K3";
}

void tst_PickerSearch::orderingFieldSetsTheSearchBox() {
    QFETCH(int, item);
    QFETCH(QString, mask);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, visible);
    // The hidden key field is not offered for ordering, so item n of the combo box stands for
    // defs[n + 1].
    std::vector<zul::FieldDef> defs = {
        zul::FieldDef("CDTIPOSERV", zul::FieldType::String, 4).Hidden(),
        zul::FieldDef("CDX", zul::FieldType::String, 4).Label("Código").Mask(">aaaa;0; "),
        zul::FieldDef("QTDE", zul::FieldType::Integer, 6).Label("Quantidade"),
        zul::FieldDef("NMX", zul::FieldType::String, 20).Label("Nome")};
    zul::ClientDataSet cds;
    cds.AddFields(defs);
    zul::DataPacket p(zul::domain::PacketFieldsOf(defs));
    // The integer column is searched by its leading digits: "12" matches 12 and 123 but not 7.
    p.AppendRow({"K1", "ABCD", 12, "Uva"});
    p.AppendRow({"K2", "XYZW", 123, "Pera"});
    p.AppendRow({"K3", "QRST", 7, "Zebu"});
    cds.SetData(p);
    zul::DataSource source;
    source.SetDataSet(&cds);
    // This caller lends its scripted dialogs; its own rows play no part, since Run is given
    // another source.
    Caller caller;
    QString shownMask, rows;
    int shownLength = -1;
    caller.Run(
        "",
        [&](TfrmPesqServico& f) {
            // 30 differs from the sizes of the fields, so a length the picker kept can be told
            // from one it set: 6 for the integer, 20 for the plain string, 30 still there for the
            // masked one.
            f.medProcurar->SetMaxLength(30);
            Pick(f, item);
            shownMask = f.medProcurar->EditMask();
            shownLength = f.medProcurar->MaxLength();
            TypeAndPause(f, typed);
            rows = VisibleKeys(cds);
        },
        QStringLiteral("Itens"), &source);
    QCOMPARE(shownMask, mask);
    QCOMPARE(shownLength, maxLength);
    QCOMPARE(rows, visible);
    // Item 1, for instance, must have ordered the rows by defs[2], which is QTDE.
    QCOMPARE(cds.IndexFieldNames(), defs[static_cast<std::size_t>(item) + 1].name);
}

// Over a query the search moves the cursor to the first match and leaves the rows and their order
// alone, unlike the client dataset, which is filtered and re-ordered.
void tst_PickerSearch::queryIsSearchedByLocate() {
    Caller caller; // the dialogs
    QueryCaller query(SearchRows());
    RebuildCounter counter;
    counter.SetDataSource(&query.dts);
    QStringList seen;
    caller.Run(
        "_C_",
        [&](TfrmPesqServico& f) {
            zul::DataSet& ds = *query.qry;
            f.medProcurar->SetMaxLength(30);
            Pick(f, 1); // "Serviço": neither re-orders nor touches the search box
            seen << VisibleKeys(ds) << f.medProcurar->EditMask()
                 << QString::number(f.medProcurar->MaxLength());
            TypeAndPause(f, "ja");
            // "ja" lands on Jantar, key C, while the record count stays 5 because nothing is
            // filtered out.
            seen << ds.FieldByName(KeyField)->AsString() << QString::number(ds.RecordCount());
            f.medProcurar->clear();
            QTRY_VERIFY(!f.tmrPesquisa->isActive());
            // Clearing the box does not move the cursor: it stays on C.
            seen << ds.FieldByName(KeyField)->AsString();
            Pick(f, 0);
            // The text is long enough to pass over "Arroz" (A) and stop at "arroz doce" (D).
            // Moving there does not touch the selection, which still holds just C.
            TypeAndPause(f, "arroz d");
            seen << ds.FieldByName(KeyField)->AsString() << Chosen(f);
            f.sbtConfirma->click();
        },
        Title, &query.dts);
    QCOMPARE(seen, (QStringList{"A,B,C,D,E", "", "30", "C", "5", "C", "D", "Caldo / Jantar=C"}));
    QCOMPARE(counter.rebuilds, 1); // the preselection's walk: no search rebuilt the rows
    QVERIFY(!query.qry->Filtered());
}

void tst_PickerSearch::failedSearchLeavesTheRowsUnfiltered() {
    // A field whose name the filter cannot read makes the search fail.
    std::vector<zul::FieldDef> defs = {zul::FieldDef("CDTIPOSERV", zul::FieldType::String, 4).Hidden(),
                                       zul::FieldDef("NM X", zul::FieldType::String, 20).Label("Nome")};
    zul::ClientDataSet cds;
    cds.AddFields(defs);
    zul::DataPacket p(zul::domain::PacketFieldsOf(defs));
    p.AppendRow({"K1", "Uva"});
    p.AppendRow({"K2", "Pera"});
    cds.SetData(p);
    zul::DataSource source;
    source.SetDataSet(&cds);
    Caller caller;
    QStringList seen;
    // No ordering is picked here: "NM X" begins with NM and is already the default, so the first
    // typed key searches on it.
    caller.Run(
        "",
        [&](TfrmPesqServico& f) {
            TypeAndPause(f, "u");
            seen << QString::number(cds.Filtered()) << cds.Filter() << QString::number(cds.RecordCount())
                 << QString::number(f.updatesEnabled()) << QString::number(Cli_zul02402::SearchTicks);
        },
        QStringLiteral("Frutas"), &source);
    // After the failure the filter is off and empty, both rows are there and drawing is enabled
    // again. The tick counter stands at 11 instead of the 0 that a finished search leaves.
    QCOMPARE(seen, (QStringList{"0", "", "2", "1", "11"}));
    // The first entry is the picker itself, the second the error message.
    QCOMPARE(caller.dialogs.Shown().size(), 2);
    QVERIFY(caller.dialogs.Shown().at(1).startsWith(QStringLiteral("error: ")));
}

void tst_PickerSearch::selectionSurvivesFilteringAndReordering() {
    Caller caller(SearchRows());
    QStringList seen;
    const Call call = caller.Run("_A_C_", [&](TfrmPesqServico& f) {
        // The keys are sorted so that the comparison does not depend on their position in the
        // chosen list.
        auto chosen = [] {
            QStringList k = ChosenKeys->Keys();
            k.sort();
            return k.join(u',');
        };
        TypeAndPause(f, "b");
        seen << VisibleKeys(caller.cds) << chosen();
        // A sweep under a filter touches the visible rows only, in both directions.
        zul::ui::TColumn& check = *f.dbgArquivo->Columns(0);
        // The visible row B is unmarked, so the first sweep marks it and the second unmarks it. A
        // and C are filtered out and stay marked through both.
        f.dbgArquivoTitleClick(check);
        seen << chosen();
        f.dbgArquivoTitleClick(check);
        seen << chosen();
        TypeAndPause(f, "\b");
        Pick(f, 1);
        seen << VisibleKeys(caller.cds) << chosen();
        f.sbtConfirma->click();
    });
    QCOMPARE(seen, (QStringList{"B", "A,C", "A,B,C", "A,C", "B,E,C,D,A", "A,C"}));
    // The result follows the chosen texts, Arroz before Caldo, although the grid now shows C
    // before A.
    QCOMPARE(call.list, QStringLiteral("_A_C_"));
}

// The test class is declared in this .cpp, so the generated moc code has to be included at the end
// of the same file.
QTEST_MAIN(tst_PickerSearch)
#include "tst_picker_search.moc"
