// The picker's entry and its selection list: ordering choices, empty datasets, preselection,
// toggles and sweeps from every toggle mode, the length limit, the chosen list, confirm and
// cancel, the check column, and what the caller's dataset is left with.

#include "PickerFixture.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TMaskEdit.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QtTest>

using namespace pickertest;
using Cli_zul02402::ChosenKeys;
using zul::ui::TColumn;

namespace {

// The wording is the same in both cases; the tests add "error: " or "warning: " in front,
// depending on which dialog is expected.
const QString CapEsg = QStringLiteral("Tamanho da lista acima dos limites.");

// Marks the rows with these keys one by one, as double clicks would.
void Mark(TfrmPesqServico& f, const QStringList& keys) {
    // Going through the grid's dataset makes this work for whichever source the picker was opened
    // on.
    zul::DataSet& ds = *f.dbgArquivo->GetDataSet();
    for (const QString& k : keys) {
        // The double click acts on the current row, so the key has to be found first. An unknown
        // key fails the test and ends this helper, leaving the remaining keys unmarked.
        QVERIFY(ds.Locate(KeyField, k));
        f.dbgArquivoDblClick();
    }
}

// The column is looked up by its field name, so the callers do not depend on its position in the
// grid.
TColumn& CheckColumn(TfrmPesqServico& f) {
    return *f.dbgArquivo->Columns(zul::ui::IndiceCol(f.dbgArquivo, QStringLiteral("IDMARCADO")));
}

// Keys of 1,001 rows, one character each and distinct whatever the case.
std::vector<Row> OneCharacterRows(int count) {
    std::vector<Row> rows;
    // The code points from 0x4E00 on are ideographs, which have no letter case. One-character keys
    // make the list length easy to work out: 1 + 2 per key. The texts are padded to four digits
    // (T0000, T0001...), so text order equals row order for up to 10,000 rows.
    for (int i = 0; i < count; ++i)
        rows.push_back({QString(QChar(char16_t(0x4E00 + i))),
                        QStringLiteral("T%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("S")});
    return rows;
}

// Fields given as "NAME|label|flags" (flags: h hidden, t tag 99, c calculated, i integer).
std::vector<zul::FieldDef> Defs(const QStringList& specs) {
    std::vector<zul::FieldDef> defs;
    for (const QString& s : specs) {
        // Empty parts are kept, so "NMC| |" has a blank label. A missing part is read through
        // value(), which returns an empty string instead of failing.
        const QStringList p = s.split(u'|');
        zul::FieldDef d(p[0], p.value(2).contains(u'i') ? zul::FieldType::Integer : zul::FieldType::String,
                        10);
        d.displayLabel = p.value(1);
        d.visible = !p.value(2).contains(u'h');
        d.calculated = p.value(2).contains(u'c');
        if (p.value(2).contains(u't')) d.tag = 99;
        defs.push_back(d);
    }
    return defs;
}

} // namespace

// A failing check inside a script leaves that lambda alone, not the test function. That is why the
// scripts collect values and the comparisons mostly follow after Run.
class tst_PickerSelection : public QObject {
    Q_OBJECT
private slots:
    void orderingListAndDefault_data();
    void orderingListAndDefault();
    void emptyDatasetIsReportedAndNotShown_data();
    void emptyDatasetIsReportedAndNotShown();
    void preselectionMarksTheIncomingKeys_data();
    void preselectionMarksTheIncomingKeys();
    void toggleFollowsTheToggleMode_data();
    void toggleFollowsTheToggleMode();
    void sweepMarksOrUnmarksEveryRow_data();
    void sweepMarksOrUnmarksEveryRow();
    void lengthLimitStopsAtTheThousandthKey_data();
    void lengthLimitStopsAtTheThousandthKey();
    void chosenListEntryIsDropped_data();
    void chosenListEntryIsDropped();
    void confirmHandsBackTheKeysInListOrder_data();
    void confirmHandsBackTheKeysInListOrder();
    void closingWithoutConfirmKeepsTheIncomingList();
    void gateDisabledConfirmEmptiesTheListAndStaysOpen();
    void checkColumnShowsTheMarks();
    void activationSetsUpTheColumns();
    void reopenWithMarkedRowsTakesEveryRow();
    void gridKeysAndTyping();
    void keyboardAloneMovesBetweenControlsAndConfirms();
    void callerDatasetIsLeftAsFound();
};

// The order map is indexed by combo position and holds the field's index in the dataset; it has
// one slot per field, and unused slots are 0. For the menu types {2, 3, 0...} means that item 0
// orders by field 2 (NMTIPOCARD) and item 1 by field 3 (NMSERVICO). A 0 can therefore also be
// field 0; the number of items tells which slots count.
void tst_PickerSelection::orderingListAndDefault_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("orderMap");

    const QStringList none;
    QTest::newRow("menu types/services")
        << none << QStringList{"Tipo de Cardápio", "Serviço"} << 0 << QList<int>{2, 3, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("no NM or DS field: the first") << QStringList{"CDTIPOSERV|Código|", "VALOR|Valor|i"}
                                                  << QStringList{"Código", "Valor"} << 0 << QList<int>{0, 1};
    // The default is the first offered field whose name begins with NM or DS, in field order: DSX
    // stands before NMX and wins.
    QTest::newRow("DS after a code: the DS one")
        << QStringList{"CDTIPOSERV|Código|", "DSX|Descrição|", "NMX|Nome|"}
        << QStringList{"Código", "Descrição", "Nome"} << 1 << QList<int>{0, 1, 2};
    QTest::newRow("lower-case nm is no name field") << QStringList{"CDTIPOSERV|Código|", "nmx|Nome|"}
                                                    << QStringList{"Código", "Nome"} << 0 << QList<int>{0, 1};
    // Four of the five fields drop out, so the single item maps to field 4. Its label keeps its
    // leading blanks.
    QTest::newRow("hidden, calculated, tag 99 and blank labels left out")
        << QStringList{"CDTIPOSERV|Código|h", "NMA|Nome|c", "NMB|Outro|t", "NMC| |", "DSD|  Desc|"}
        << QStringList{"  Desc"} << 0 << QList<int>{4, 0, 0, 0, 0};
    // With an empty combo box the current index is -1, as Qt reports it.
    QTest::newRow("no field offered")
        << QStringList{"CDTIPOSERV|Código|h", "NMA|Nome|t"} << QStringList{} << -1 << QList<int>{0, 0};
}

void tst_PickerSelection::orderingListAndDefault() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QFETCH(QList<int>, orderMap);

    Caller caller;
    // Declared before the data source that points to it, the dataset outlives that source.
    zul::ClientDataSet other;
    zul::DataSource source;
    if (!fields.isEmpty()) {
        other.AddFields(Defs(fields));
        zul::DataPacket p(zul::domain::PacketFieldsOf(Defs(fields)));
        std::vector<QVariant> values;
        // One row is enough, but it is needed: an empty dataset would be reported and the picker
        // not shown.
        for (const zul::FieldDef& d : Defs(fields))
            values.push_back(d.type == zul::FieldType::Integer ? QVariant(7) : QVariant(QStringLiteral("x")));
        p.AppendRow(values);
        other.SetData(p);
        source.SetDataSet(&other);
    }
    QStringList shownItems;
    // -1 is a valid result here, so the start value has to be a different one.
    int shownSelected = -2;
    QList<int> map;
    QString chosenAfterTyping;
    caller.Run(
        QString(),
        [&](TfrmPesqServico& f) {
            for (int i = 0; i < f.cbbOrdem->count(); ++i)
                shownItems << f.cbbOrdem->itemText(i);
            shownSelected = f.cbbOrdem->currentIndex();
            map = QList<int>(Cli_zul02402::OrderMap.begin(), Cli_zul02402::OrderMap.end());
            // With nothing to order by, a search does nothing and leaves the rows alone.
            QTest::keyClicks(f.medProcurar, "zz");
            QTRY_VERIFY(!f.tmrPesquisa->isActive());
            chosenAfterTyping = QString::number(f.dbgArquivo->GetDataSet()->RecordCount());
        },
        Title, fields.isEmpty() ? nullptr : &source);
    QCOMPARE(shownItems, items);
    QCOMPARE(shownSelected, selected);
    QCOMPARE(map, orderMap);
    // The row's text is "x", so a filter on "zz" would have brought the count down to 0.
    if (items.isEmpty()) QCOMPARE(chosenAfterTyping, QStringLiteral("1"));
    // Selecting the default by code does not re-order the caller's rows.
    QCOMPARE(caller.cds.IndexFieldNames(), QString());
    QCOMPARE(caller.dialogs.Unscripted(), QStringList());
}

// The title may carry its own message after a bar. The split is at the first bar, so "X|a|b" gives
// "a|b". When nothing or just blanks follow the bar, the standard sentence is built from the part
// before it.
void tst_PickerSelection::emptyDatasetIsReportedAndNotShown_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no bar") << Title << "error: Não há tipo de cardápio / serviço cadastrado(a).";
    // Lowering reaches the letters A to Z and leaves accented capitals: SERVIÇO ÁGUA becomes
    // "serviÇo Água".
    QTest::newRow("only A to Z lowered") << "SERVIÇO ÁGUA"
                                         << "error: Não há serviÇo Água cadastrado(a).";
    QTest::newRow("bar and message") << "Serviço|Nenhum serviço nesta filial."
                                     << "error: Nenhum serviço nesta filial.";
    QTest::newRow("ends in bar") << "Serviço|"
                                 << "error: Não há serviço cadastrado(a).";
    QTest::newRow("blank after bar") << "Serviço|   "
                                     << "error: Não há serviço cadastrado(a).";
    QTest::newRow("two bars") << "X|a|b"
                              << "error: a|b";
}

void tst_PickerSelection::emptyDatasetIsReportedAndNotShown() {
    QFETCH(QString, title);
    QFETCH(QString, shown);
    Caller caller(std::vector<Row>{});
    bool callerHandlerRan = false;
    caller.cds.AfterOpen = [&](zul::DataSet&) { callerHandlerRan = true; };
    QString list = QStringLiteral("_A_");
    // The function is called directly and not through Run, which would queue a script for a window
    // that does not open. An empty dataset still returns true, and the list comes back untouched.
    QVERIFY(PesquisaTipoServ(&caller.dts, KeyField, title, false, list));
    QCOMPARE(list, QStringLiteral("_A_"));
    QCOMPARE(caller.dialogs.Shown(), QStringList{shown});
    // Both globals must be empty again, although the picker ended before being shown.
    QCOMPARE(frmPesqServico, nullptr);
    QVERIFY(!ChosenKeys);
    // Never shown: the mark's label stays as the caller had it, and its own handler is back.
    QCOMPARE(caller.cds.FieldByName("IDMARCADO")->DisplayLabel(), QStringLiteral("IDMARCADO"));
    // Reopening the dataset fires AfterOpen, which proves that the caller's own handler is in
    // place.
    caller.cds.Close();
    caller.cds.Open();
    QVERIFY(callerHandlerRan);
    QCOMPARE(caller.dialogs.PendingModals(), 0);
}

// Preselection goes through the rows and looks for "_" + key + "_" in the incoming list, matching
// case. The confirmed list is an opening bar followed by each chosen key and a bar; with nothing
// chosen it is an empty string, not a single bar.
void tst_PickerSelection::preselectionMarksTheIncomingKeys_data() {
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("confirmed");
    // A key holding a bar matches wherever "_" + key + "_" occurs, across the list's separators.
    QTest::newRow("A and C") << "_A_C_"
                             << "Arroz / Merenda=A;Caldo / Jantar=C;Dupla / X=A_C"
                             << "_A_C_A_C_";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << ""
                           << "";
    // Since rows are looked up in the list and not the other way round, a key listed twice is
    // still chosen once.
    QTest::newRow("a key twice") << "_B_B_"
                                 << "Bolo / Almoço=B"
                                 << "_B_";
    QTest::newRow("unknown keys") << "_X_Y_"
                                  << ""
                                  << "";
    QTest::newRow("case counts") << "_a_c_"
                                 << ""
                                 << "";
    // "A" does not contain "_A_", so a list without its outer bars selects nothing.
    QTest::newRow("without its bars") << "A"
                                      << ""
                                      << "";
    // For the empty key the text looked for is "__", which occurs between A and C. On confirming,
    // the empty key adds just its closing bar: "_A_C_" becomes "_A_C__".
    QTest::newRow("empty key between two bars") << "_A__C_"
                                                << "Arroz / Merenda=A;Caldo / Jantar=C;Vazio / X="
                                                << "_A_C__";
}

void tst_PickerSelection::preselectionMarksTheIncomingKeys() {
    QFETCH(QString, incoming);
    QFETCH(QString, chosen);
    QFETCH(QString, confirmed);
    std::vector<Row> rows = StandardRows();
    // These two rows serve the special cases: a key that itself holds the separator, and an empty
    // key.
    rows.push_back({"A_C", "Dupla", "X"});
    rows.push_back({"", "Vazio", "X"});
    Caller caller(rows);
    QString shownChosen;
    // -9 is neither a toggle mode nor a row number, so a script that did not run shows up.
    int tag = -9, row = -9;
    const Call call = caller.Run(incoming, [&](TfrmPesqServico& f) {
        shownChosen = Chosen(f);
        tag = f.dbgArquivo->Tag();
        row = f.dbgArquivo->GetDataSet()->RecNo();
        f.sbtConfirma->click();
    });
    QCOMPARE(shownChosen, chosen);
    // After the preselection the grid must be in free toggling, or the user's first double click
    // would be taken as part of a sweep.
    QCOMPARE(tag, int(Cli_zul02402::FreeToggle));
    QCOMPARE(row, 1); // back on the first row
    QCOMPARE(call.list, confirmed);
    QVERIFY(call.result);
}

// The start mode takes its direction from the row it meets: unmarked switches to marking, marked
// to unmarking. The two sweep modes then force their state, so a row already in that state is left
// alone. Free toggling flips the row and keeps its mode.
void tst_PickerSelection::toggleFollowsTheToggleMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("markedAfter");
    QTest::addColumn<int>("modeAfter");
    using namespace Cli_zul02402;
    QTest::newRow("start, unmarked") << int(SweepStart) << false << true << int(SweepMarking);
    QTest::newRow("start, marked") << int(SweepStart) << true << false << int(SweepUnmarking);
    QTest::newRow("marking, unmarked") << int(SweepMarking) << false << true << int(SweepMarking);
    QTest::newRow("marking, marked") << int(SweepMarking) << true << true << int(SweepMarking);
    QTest::newRow("unmarking, unmarked") << int(SweepUnmarking) << false << false << int(SweepUnmarking);
    QTest::newRow("unmarking, marked") << int(SweepUnmarking) << true << false << int(SweepUnmarking);
    QTest::newRow("free, unmarked") << int(FreeToggle) << false << true << int(FreeToggle);
    QTest::newRow("free, marked") << int(FreeToggle) << true << false << int(FreeToggle);
}

void tst_PickerSelection::toggleFollowsTheToggleMode() {
    QFETCH(int, mode);
    QFETCH(bool, marked);
    QFETCH(bool, markedAfter);
    QFETCH(int, modeAfter);
    Caller caller;
    QString before, after;
    int tag = -9;
    caller.Run(marked ? "_B_" : "", [&](TfrmPesqServico& f) {
        // C is marked first, while the grid still toggles freely. It gives the list a second
        // entry, which must survive whatever happens to B.
        Mark(f, {"C"});
        before = Chosen(f);
        // Mark has left the cursor on C, so B must be made current again before the mode is set
        // and the double click sent.
        QVERIFY(f.dbgArquivo->GetDataSet()->Locate(KeyField, "B"));
        f.dbgArquivo->SetTag(mode);
        f.dbgArquivoDblClick();
        after = Chosen(f);
        tag = f.dbgArquivo->Tag();
    });
    const QString withB = QStringLiteral("Bolo / Almoço=B;Caldo / Jantar=C");
    const QString withoutB = QStringLiteral("Caldo / Jantar=C");
    QCOMPARE(before, marked ? withB : withoutB);
    QCOMPARE(after, markedAfter ? withB : withoutB);
    QCOMPARE(tag, modeAfter);
}

// A sweep takes its direction from the first row. With "_B_" row A is unmarked, so the first sweep
// marks A,B,C and the second clears them; with "_A_" it is the reverse.
void tst_PickerSelection::sweepMarksOrUnmarksEveryRow_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString all = QStringLiteral("A,B,C");
    // The four toggle modes are tried as starting points because a sweep must give the same result
    // whatever mode the grid was left in.
    for (int mode : {0, 1, -1, 2}) {
        const QByteArray m = QByteArray::number(mode);
        QTest::newRow("first unmarked, mode " + m) << mode << "_B_"
                                                   << "title" << all << "";
        QTest::newRow("first marked, mode " + m) << mode << "_A_"
                                                 << "title"
                                                 << "" << all;
    }
    QTest::newRow("ctrl+space, nothing marked") << 2 << ""
                                                << "ctrl+space" << all << "";
    QTest::newRow("ctrl+space, first marked") << 2 << "_A_C_"
                                              << "ctrl+space"
                                              << "" << all;
}

void tst_PickerSelection::sweepMarksOrUnmarksEveryRow() {
    QFETCH(int, mode);
    QFETCH(QString, incoming);
    QFETCH(QString, how);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Caller caller;
    QStringList keys, tags;
    QList<int> viewRows;
    bool eof = false;
    caller.Run(incoming, [&](TfrmPesqServico& f) {
        // The spies watch the list's model: a reset tells the view once about the whole change,
        // while rowsInserted would show entries being added under its eyes.
        QSignalSpy resets(f.lsbEscolhidos->model(), &QAbstractItemModel::modelReset);
        QSignalSpy rowSignals(f.lsbEscolhidos->model(), &QAbstractItemModel::rowsInserted);
        for (int i = 0; i < 2; ++i) {
            // The mode is set again for the second pass, because the first sweep has left the grid
            // in mode 2.
            f.dbgArquivo->SetTag(mode);
            if (how == QLatin1String("title")) {
                f.dbgArquivoTitleClick(CheckColumn(f));
            } else {
                f.dbgArquivo->setFocus();
                QTest::keyClick(f.dbgArquivo, Qt::Key_Space, Qt::ControlModifier);
            }
            // Sorted, the keys can be compared without regard to their position in the list.
            QStringList k = ChosenKeys->Keys();
            k.sort();
            keys << k.join(u',');
            tags << QString::number(f.dbgArquivo->Tag());
            eof = f.dbgArquivo->GetDataSet()->Eof();
            // The list's view was told once, not row by row.
            viewRows << resets.count() << rowSignals.count();
            // Cleared, the spies count the second sweep by itself, which gives the expected {1, 0,
            // 1, 0}.
            resets.clear();
            rowSignals.clear();
        }
        // A click on another title changes nothing but the toggle mode.
        f.dbgArquivo->SetTag(0);
        f.dbgArquivoTitleClick(*f.dbgArquivo->Columns(1));
        keys << ChosenKeys->Keys().join(u',');
        tags << QString::number(f.dbgArquivo->Tag());
    });
    QCOMPARE(keys, (QStringList{first, second, second}));
    QCOMPARE(tags, (QStringList{"2", "2", "2"}));
    QVERIFY(eof); // left after its last row
    QCOMPARE(viewRows, (QList<int>{1, 0, 1, 0}));
    // The picker is the one dialog shown: neither sweep raised a message.
    QCOMPARE(caller.dialogs.Shown(), QStringList{"modal: frmPesqServico"});
}

// The same limit is reported in two ways: as an error when the user marks rows, as a warning when
// the incoming list is too long.
void tst_PickerSelection::lengthLimitStopsAtTheThousandthKey_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");
    QTest::newRow("toggle") << "toggle"
                            << "error: " + CapEsg;
    QTest::newRow("sweep") << "sweep"
                           << "error: " + CapEsg;
    QTest::newRow("preselection") << "preselection"
                                  << "warning: " + CapEsg;
}

void tst_PickerSelection::lengthLimitStopsAtTheThousandthKey() {
    QFETCH(QString, how);
    QFETCH(QString, shown);
    const std::vector<Row> rows = OneCharacterRows(1001);
    Caller caller(rows);
    QString incoming;
    if (how == QLatin1String("preselection")) {
        // The incoming list names one key more than fits, so the preselection itself has to hit
        // the limit.
        incoming = QStringLiteral("_");
        for (const Row& r : rows)
            incoming += r.key + u'_';
    }
    int marked = -1, failedAt = -1;
    bool lastChosen = true;
    const Call call = caller.Run(incoming, [&](TfrmPesqServico& f) {
        zul::DataSet& ds = *f.dbgArquivo->GetDataSet();
        if (how == QLatin1String("toggle")) {
            ds.First();
            // The first 1000 double clicks succeed and the last one fails. Guarded turns that
            // failure into the error dialog the test expects, and the loop can finish.
            for (int i = 0; i < 1001; ++i, ds.Next())
                zul::ui::Guarded([&] { f.dbgArquivoDblClick(); }); // as the grid runs a double click
            ds.Last();
        } else if (how == QLatin1String("sweep")) {
            f.dbgArquivoTitleClick(CheckColumn(f));
        }
        failedAt = ds.RecNo();
        marked = ChosenKeys->Count();
        // The row that did not fit is the last one; the keys taken before it stay chosen.
        lastChosen = ChosenKeys->Contains(rows.back().key);
        f.sbtConfirma->click();
    });
    QCOMPARE(marked, 1000);
    QVERIFY(!lastChosen);
    // An opening bar plus 1000 times a one-character key and its bar: 1 + 1000 * 2 = 2001. One
    // more key would make 2003.
    QCOMPARE(call.list.size(), 2001);
    QVERIFY(call.list.startsWith(QStringLiteral("_") + rows[0].key + u'_'));
    // The preselection runs before the picker is shown.
    const QStringList expected = how == QLatin1String("preselection")
                                     ? QStringList{shown, "modal: frmPesqServico"}
                                     : QStringList{"modal: frmPesqServico", shown};
    QCOMPARE(caller.dialogs.Shown(), expected);
    // The sweep stays where it stopped, so the user sees which row did not fit. The preselection
    // goes back to row 1 even when it was cut short.
    if (how == QLatin1String("sweep")) QCOMPARE(failedAt, 1001);     // on the row that failed
    if (how == QLatin1String("preselection")) QCOMPARE(failedAt, 1); // back on the first row
}

void tst_PickerSelection::chosenListEntryIsDropped_data() {
    QTest::addColumn<bool>("bySpace");
    QTest::newRow("double click") << false;
    QTest::newRow("space") << true;
}

void tst_PickerSelection::chosenListEntryIsDropped() {
    QFETCH(bool, bySpace);
    Caller caller;
    QString after;
    QString focus;
    const Call call = caller.Run("_A_B_C_", [&](TfrmPesqServico& f) {
        // Keyboard focus is checked below, which needs an active window.
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Item 1 is "Bolo / Almoço", so dropping it must leave A and C and remove the key at the
        // same position.
        f.lsbEscolhidos->SetItemIndex(1);
        if (bySpace) {
            f.lsbEscolhidos->setFocus();
            QTest::keyClick(f.lsbEscolhidos, Qt::Key_Space);
        } else {
            const QRect r = f.lsbEscolhidos->visualRect(f.lsbEscolhidos->model()->index(1, 0));
            // Item views take mouse events on their viewport, and the rectangle of the entry is
            // given in viewport coordinates.
            QTest::mouseDClick(f.lsbEscolhidos->viewport(), Qt::LeftButton, {}, r.center());
        }
        after = Chosen(f);
        focus = f.focusWidget() ? f.focusWidget()->objectName() : QString();
        f.sbtConfirma->click();
    });
    QCOMPARE(after, QStringLiteral("Arroz / Merenda=A;Caldo / Jantar=C"));
    // Space leaves the focus in the list, so several entries can be dropped one after another;
    // after a double click it is in the search box.
    QCOMPARE(focus, bySpace ? QStringLiteral("lsbEscolhidos") : QStringLiteral("medProcurar"));
    QCOMPARE(call.list, QStringLiteral("_A_C_"));
}

void tst_PickerSelection::confirmHandsBackTheKeysInListOrder_data() {
    QTest::addColumn<QStringList>("texts"); // one row per text, keys K0, K1...
    QTest::addColumn<QString>("toMark");
    QTest::addColumn<QString>("list");
    // Confirming with nothing marked hands back an empty list, not the incoming one.
    QTest::newRow("nothing marked") << QStringList{"Beta", "Alfa"} << ""
                                    << "";
    // The order is that of the texts, not of the marking: Alfa (K1) comes before Beta (K0),
    // although K0 was marked first.
    QTest::newRow("B's text after A's") << QStringList{"Beta", "Alfa"} << "K0,K1"
                                        << "_K1_K0_";
    // Portuguese, ignoring case: Ábaco, Alfa, alface, beta, Zebu (code points would put Ábaco last).
    QTest::newRow("language order, case ignored")
        << QStringList{"beta", "Zebu", "alface", "Ábaco", "Alfa"} << "K0,K1,K2,K3,K4"
        << "_K3_K4_K2_K0_K1_";
    // Texts that differ in case alone count as equal, and equal texts keep the order they were
    // marked in: K2, K0, K1.
    QTest::newRow("equal texts in marking order") << QStringList{"Igual", "igual", "Igual"} << "K2,K0,K1"
                                                  << "_K2_K0_K1_";
}

void tst_PickerSelection::confirmHandsBackTheKeysInListOrder() {
    QFETCH(QStringList, texts);
    QFETCH(QString, toMark);
    QFETCH(QString, list);
    zul::ClientDataSet cds;
    // There is no mark field among these fields: the selection has to work from the chosen list
    // alone.
    const std::vector<zul::FieldDef> defs = {{"CDTIPOSERV", zul::FieldType::String, 4},
                                             {"NMTEXTO", zul::FieldType::String, 20}};
    cds.AddFields(defs);
    zul::DataPacket p(zul::domain::PacketFieldsOf(defs));
    for (int i = 0; i < texts.size(); ++i)
        p.AppendRow({QStringLiteral("K%1").arg(i), texts[i]});
    cds.SetData(p);
    zul::DataSource source;
    source.SetDataSet(&cds);
    Caller caller;
    // No row has the key Z, so it is not preselected and must not turn up in the confirmed list.
    const Call call = caller.Run(
        "_Z_",
        [&](TfrmPesqServico& f) {
            // Skipping empty parts matters for the first case: an empty text would otherwise give
            // one empty key, which Mark could not find.
            Mark(f, toMark.split(u',', Qt::SkipEmptyParts));
            f.sbtConfirma->click();
        },
        QStringLiteral("Textos"), &source);
    QCOMPARE(call.list, list);
    QVERIFY(call.result);
}

void tst_PickerSelection::closingWithoutConfirmKeepsTheIncomingList() {
    // Both ways out are cancels: the marks on B and C are dropped, and the caller gets back "_A_"
    // with a false result.
    for (const char* how : {"escape", "close"}) {
        Caller caller;
        const Call call = caller.Run("_A_", [&](TfrmPesqServico& f) {
            Mark(f, {"B", "C"});
            if (QByteArray(how) == "escape")
                QTest::keyClick(&f, Qt::Key_Escape);
            else
                f.close();
        });
        QCOMPARE(call.list, QStringLiteral("_A_"));
        QVERIFY(!call.result);
    }
}

// This differs from a cancel: once the confirm handler has run with the button disabled, the
// incoming "_A_" is gone and the list is empty, yet the result is false and the window stays open
// until it is closed.
void tst_PickerSelection::gateDisabledConfirmEmptiesTheListAndStaysOpen() {
    Caller caller;
    bool open = false;
    const Call call = caller.Run("_A_", [&](TfrmPesqServico& f) {
        f.sbtConfirma->setEnabled(false);
        // The handler is called directly, because click() does nothing on a disabled Qt button.
        f.sbtConfirmaClick();
        // Read before close(), since afterwards the window would be hidden either way.
        open = f.isVisible();
        f.close();
    });
    QVERIFY(open);
    QCOMPARE(call.list, QString());
    QVERIFY(!call.result);
}

void tst_PickerSelection::checkColumnShowsTheMarks() {
    Caller caller;
    QStringList pixels;
    caller.Run("_B_", [&](TfrmPesqServico& f) {
        zul::DataSet& ds = *f.dbgArquivo->GetDataSet();
        for (int row = 0; row < 3; ++row) {
            QImage cell(20, 20, QImage::Format_RGB32);
            // Red is a colour the picture does not use at the tested points, so a cell left
            // unpainted can be recognised.
            cell.fill(Qt::red);
            {
                // The inner block ends the painter before the pixels are read. The scope makes the
                // dataset answer for the given row while the cell is drawn, then gives the former
                // row back.
                QPainter painter(&cell);
                const zul::DataSet::ActiveRowScope scope(ds, row);
                f.dbgArquivoDrawColumnCell(&painter, cell.rect(), 0, CheckColumn(f), {});
            }
            // The picture sits centred at (2, 2): its tick pixel (4, 6) lands on (6, 8), the box's
            // black corner on (4, 4), and its olive background leaves the cell's own colour.
            const QColor background = cell.pixelColor(2, 2);
            pixels << QStringLiteral("%1 %2 %3")
                          .arg(cell.pixelColor(6, 8).name(), cell.pixelColor(4, 4).name())
                          .arg(background == QColor(128, 128, 0) || background == QColor(Qt::red) ? "shown"
                                                                                                  : "cell");
        }
    });
    // Just the middle row, B, has a black tick. The box's corner is black in the three rows,
    // marked or not.
    QCOMPARE(pixels, (QStringList{"#ffffff #000000 cell", "#000000 #000000 cell", "#ffffff #000000 cell"}));
}

void tst_PickerSelection::activationSetsUpTheColumns() {
    Caller caller;
    QStringList seen;
    caller.Run("", [&](TfrmPesqServico& f) {
        f.activateWindow();
        // The set-up belongs to the window's activation, so the columns are read after the window
        // has become active.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        const TColumn& check = CheckColumn(f);
        seen << check.Title() << QString::number(int(check.TitleAlignment()))
             << QString::number(check.ReadOnly());
        // The description already joins type and service, so it stays visible while the two single
        // columns are hidden.
        for (const char* name : {"DSTIPOSERV", "NMTIPOCARD", "NMSERVICO"})
            seen << QStringLiteral("%1 %2").arg(name).arg(
                f.dbgArquivo->isColumnHidden(zul::ui::IndiceCol(f.dbgArquivo, QLatin1String(name))));
        seen << f.windowTitle() << f.lblCodTela->text();
    });
    QCOMPARE(seen, (QStringList{"\u2713", QString::number(int(Qt::AlignCenter)), "1", "DSTIPOSERV 0",
                                "NMTIPOCARD 1", "NMSERVICO 1", Title, "Zul02402"}));
}

void tst_PickerSelection::reopenWithMarkedRowsTakesEveryRow() {
    std::vector<Row> rows = StandardRows();
    // "S" in the mark field is the marked state; the fixture's rows otherwise carry "N".
    for (Row& r : rows)
        r.mark = QStringLiteral("S");
    Caller caller;
    QString chosen, title;
    bool eof = false;
    const Call call = caller.Run("", [&](TfrmPesqServico& f) {
        // The new packet is loaded while the picker is open, so the chosen list must be filled
        // from the data, not from the empty incoming list.
        caller.cds.SetData(PacketOf(rows));
        chosen = Chosen(f);
        eof = caller.cds.Eof();
        title = CheckColumn(f).Title();
        f.sbtConfirma->click();
    });
    // Every visible field from position 1 on, each followed by two blanks.
    QCOMPARE(chosen, QStringLiteral("Arroz / Merenda  Arroz  Merenda  =A;Bolo / Almoço  Bolo  Almoço  =B;"
                                    "Caldo / Jantar  Caldo  Jantar  =C"));
    QVERIFY(eof);
    // Loading the data anew must not lose the tick in the column's title.
    QCOMPARE(title, QStringLiteral("\u2713"));
    QCOMPARE(call.list, QStringLiteral("_A_B_C_"));

    // Taken whole, the rows stop at the list's limit with a warning.
    std::vector<Row> many = OneCharacterRows(1001);
    for (Row& r : many)
        r.mark = QStringLiteral("S");
    Caller big;
    int count = 0;
    const Call bigCall = big.Run("", [&](TfrmPesqServico& f) {
        big.cds.SetData(PacketOf(many));
        count = ChosenKeys->Count();
        // Unmarking a row the open took in drops its own entry, whatever its text.
        QVERIFY(big.cds.Locate(KeyField, many[0].key));
        // The row is already marked, so this double click unmarks it. The entry is found by its
        // key, since its text is not the one a normal marking would have given it.
        f.dbgArquivoDblClick();
        // Two numbers are packed into one: the keys before the unmarking times 10,000, plus the
        // entries after it. 1000 and 999 give 10000999.
        count = count * 10000 + f.lsbEscolhidos->Count();
        f.sbtConfirma->click();
    });
    QCOMPARE(count, 1000 * 10000 + 999);
    // An opening bar and 999 keys of one character with their bars: 1999 characters.
    QCOMPARE(bigCall.list.size(), 1 + 999 * 2);
    // The warning follows the picker here, because the limit is met while the window is already
    // open.
    QCOMPARE(big.dialogs.Shown(), (QStringList{"modal: frmPesqServico", "warning: " + CapEsg}));
}

void tst_PickerSelection::gridKeysAndTyping() {
    Caller caller;
    QStringList seen;
    caller.Run("", [&](TfrmPesqServico& f) {
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.dbgArquivo->setFocus();
        zul::DataSet& ds = *f.dbgArquivo->GetDataSet();
        QTest::keyClick(f.dbgArquivo, Qt::Key_Space); // check column: toggles A
        seen << Chosen(f);
        // The cursor moves to B, which is also the row the typing below is tried on.
        QTest::keyClick(f.dbgArquivo, Qt::Key_Down);
        QTest::keyClick(f.dbgArquivo, Qt::Key_Space); // toggles B
        seen << ChosenKeys->Keys().join(u',');
        f.dbgArquivo->SetSelectedIndex(1); // the description column
        // Editing is switched on in the description column and off in the check column, so the two
        // readings must give "1" and "0".
        seen << QString::number(f.dbgArquivo->GetOptions().testFlag(zul::ui::TDBGrid::Option::Editing));
        QTest::keyClick(f.dbgArquivo, Qt::Key_Space); // toggles nothing
        QTest::keyClicks(f.dbgArquivo, "xyz");        // typing changes nothing
        // The text of row B is unchanged and the dataset still in its browse state: the typing did
        // not even begin an edit.
        seen << ChosenKeys->Keys().join(u',') << ds.FieldByName("DSTIPOSERV")->AsString()
             << QString::number(int(ds.State()));
        f.dbgArquivo->SetSelectedIndex(0);
        seen << QString::number(f.dbgArquivo->GetOptions().testFlag(zul::ui::TDBGrid::Option::Editing));
        // A double click on the grid toggles the current row.
        const QRect cell = f.dbgArquivo->visualRect(f.dbgArquivo->model()->index(2, 0));
        QTest::mouseDClick(f.dbgArquivo->viewport(), Qt::LeftButton, {}, cell.center());
        seen << ChosenKeys->Keys().join(u',');
    });
    QCOMPARE(seen, (QStringList{"Arroz / Merenda=A", "A,B", "1", "A,B", "Bolo / Almoço",
                                QString::number(int(zul::DataSetState::Browse)), "0", "A,B,C"}));
}

void tst_PickerSelection::keyboardAloneMovesBetweenControlsAndConfirms() {
    Caller caller;
    QStringList focus;
    const Call call = caller.Run("", [&](TfrmPesqServico& f) {
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto name = [&] { return f.focusWidget() ? f.focusWidget()->objectName() : QString(); };
        f.dbgArquivo->setFocus();
        // Alt+PageDown goes from the grid to the chosen list and Alt+PageUp to the search box, so
        // the focus is put back in the grid between the two.
        QTest::keyClick(f.dbgArquivo, Qt::Key_PageDown, Qt::AltModifier);
        focus << name();
        f.dbgArquivo->setFocus();
        QTest::keyClick(f.dbgArquivo, Qt::Key_PageUp, Qt::AltModifier);
        focus << name();
        // Back in the grid: mark all, drop the first from the chosen list, confirm.
        f.dbgArquivo->setFocus();
        QTest::keyClick(f.dbgArquivo, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyClick(f.dbgArquivo, Qt::Key_PageDown, Qt::AltModifier);
        focus << name();
        // With the three rows marked, item 0 is "Arroz / Merenda"; Space drops A, and Ctrl+Enter
        // confirms from within the list, leaving "_B_C_".
        f.lsbEscolhidos->SetItemIndex(0);
        QTest::keyClick(f.lsbEscolhidos, Qt::Key_Space);
        QTest::keyClick(f.lsbEscolhidos, Qt::Key_Return, Qt::ControlModifier);
    });
    QCOMPARE(focus, (QStringList{"lsbEscolhidos", "medProcurar", "lsbEscolhidos"}));
    QCOMPARE(call.list, QStringLiteral("_B_C_"));
    QVERIFY(call.result);
}

// What comes back to the caller is its AfterOpen handler and a dataset without a filter. The
// picker's filter options, the chosen ordering, the blank label of the mark field and the cursor
// position stay behind.
void tst_PickerSelection::callerDatasetIsLeftAsFound() {
    Caller caller;
    int ownOpens = 0;
    caller.cds.AfterOpen = [&](zul::DataSet&) { ++ownOpens; };
    // The caller's own filter would leave one row, A. It is set so that the picker has something
    // to override when it opens.
    caller.cds.SetFilterOptions(zul::FilterOption::NoPartialCompare);
    caller.cds.SetFilter(QStringLiteral("CDTIPOSERV = 'A'"));
    caller.cds.SetFiltered(true);
    QString during;
    const Call call = caller.Run("", [&](TfrmPesqServico& f) {
        during = QStringLiteral("%1 %2 %3")
                     .arg(caller.cds.RecordCount())
                     .arg(caller.cds.Filtered())
                     .arg(int(caller.cds.GetFilterOptions()));
        f.cbbOrdem->setCurrentIndex(1);
        emit f.cbbOrdem->activated(1); // the user picks "Serviço"
        // "j" is matched against the service picked just above, so Jantar is the one row left.
        QTest::keyClicks(f.medProcurar, "j");
        QTRY_VERIFY(!f.tmrPesquisa->isActive());
        QCOMPARE(caller.cds.RecordCount(), 1);
        // A cleared search box shows every row again; the user leaves the picker on C.
        f.medProcurar->clear();
        QTRY_VERIFY(!f.tmrPesquisa->isActive());
        QCOMPARE(caller.cds.RecordCount(), 3);
        QVERIFY(caller.cds.Locate(KeyField, "C"));
        f.close();
    });
    // While the picker is open the three rows are there and the caller's filter is off.
    QCOMPARE(during, QStringLiteral("3 0 1"));
    QVERIFY(!call.result);
    QCOMPARE(caller.cds.GetFilterOptions(), zul::FilterOptions(zul::FilterOption::CaseInsensitive));
    QCOMPARE(caller.cds.Filter(), QString());
    QVERIFY(!caller.cds.Filtered());
    // The ordering picked last remains on the dataset, and so does the current row C checked
    // below.
    QCOMPARE(caller.cds.IndexFieldNames(), QStringLiteral("NMSERVICO"));
    QCOMPARE(caller.cds.FieldByName("IDMARCADO")->DisplayLabel(), QStringLiteral(" "));
    QCOMPARE(caller.cds.FieldByName(KeyField)->AsString(), QStringLiteral("C"));
    caller.cds.Close();
    caller.cds.Open();
    // One call, from the reopening just above: the picker itself did not set off the caller's
    // handler.
    QCOMPARE(ownOpens, 1);
    // The form is released once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmPesqServico*>(w));
    QCOMPARE(caller.dialogs.Unscripted(), QStringList());
}

// The main function made here creates the QApplication that the widgets, focus changes and key
// events need.
QTEST_MAIN(tst_PickerSelection)
#include "tst_picker_selection.moc"
