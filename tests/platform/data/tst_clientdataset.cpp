// Client dataset: packet binding, ordering by index fields, locate options and the change log.

#include "DataSetFixture.h"

#include <QtTest>

using namespace zul;

namespace {

// "I:X N;D:A;O:B;M:Z" — row change and CODE of every delta row, in order.
QString describeDelta(const DataPacket& d) {
    static const char* kinds[] = {"O", "M", "I", "D"};
    const int change = d.FieldIndex(DataPacket::RowChangeColumn);
    const int code = d.FieldIndex("CODE");
    QStringList out;
    for (int r = 0; r < d.RowCount(); ++r)
        out << QStringLiteral("%1:%2").arg(QLatin1String(kinds[d.Value(r, change).toInt()]),
                                           d.Value(r, code).toString());
    return out.join(u';');
}

} // namespace

// Each test builds its own dataset, so the tests share no state and can run in any order or alone.
class tst_ClientDataSet : public QObject {
    Q_OBJECT
private slots:
    void packetBindsFieldsByName();
    void packetMissingADefinedFieldIsRefused();
    void packetValueWiderThanItsFieldIsRefused();
    void indexOrdersRowsAndPlacesAPostedRow();
    void indexKeepsLoadOrderForEqualKeysAndTheCurrentRow();
    void locateOptions_data();
    void locateOptions();
    void changeLog_data();
    void changeLog();
    void cancelUpdatesRestoresEverything();
    void failedMergeKeepsChangesForTheNextDelta();
    void loadingEmptiesTheChangeLog();
    void logChangesOffRecordsNothing();
};

// The packet lists code, EXTRA and NAME, but the dataset keeps its own order of NAME and CODE and
// puts the unknown EXTRA after them. Names match without regard to case, so "code" fills CODE, and
// the label and visibility set on the defined fields survive the load.
void tst_ClientDataSet::packetBindsFieldsByName() {
    ClientDataSet ds;
    ds.AddField(FieldDef("NAME", FieldType::String, 30).Label("Nome"));
    ds.AddField(FieldDef("CODE", FieldType::String, 4).Hidden());
    DataPacket p(
        {{"code", FieldType::String, 4}, {"EXTRA", FieldType::Integer}, {"NAME", FieldType::String, 0}});
    p.AppendRow({"A", 7, "Ana"});
    ds.SetData(p);
    QCOMPARE(ds.FieldNames(), (QStringList{"NAME", "CODE", "EXTRA"}));
    QCOMPARE(ds.FieldByName("NAME")->DisplayLabel(), QString("Nome"));
    QCOMPARE(ds.FieldByName("CODE")->DisplayLabel(), QString("CODE"));
    QVERIFY(!ds.FieldByName("CODE")->Visible());
    QCOMPARE(ds.FieldByName("CODE")->AsString(), QString("A"));
    QCOMPARE(ds.FieldByName("EXTRA")->AsInteger(), 7);
    // Fields of the packet alone go with it.
    ds.Close();
    QCOMPARE(ds.FieldNames(), (QStringList{"NAME", "CODE"}));
}

void tst_ClientDataSet::packetMissingADefinedFieldIsRefused() {
    auto ds = fixture::codesDataSet();
    DataPacket p({{"CODE", FieldType::String, 4}});
    p.AppendRow({"A"});
    try {
        ds->SetData(p);
        // QFAIL records the failure and returns from the test, so the checks after the try block
        // run only when the packet was refused.
        QFAIL("a packet without NAME must be refused");
    } catch (const EDataSetError& e) {
        QVERIFY2(e.Message().contains("NAME"), qPrintable(e.Message()));
    }
    // A refused packet leaves the dataset closed, with just the two fields it was defined with.
    QVERIFY(!ds->Active());
    QCOMPARE(ds->FieldCount(), 2);
}

void tst_ClientDataSet::packetValueWiderThanItsFieldIsRefused() {
    auto ds = fixture::codesDataSet();
    try {
        // TOOLONG has seven characters and CODE takes four. The message must name the field and
        // the row, counted from 1, so the second row is "linha 2".
        ds->SetData(fixture::codesPacket({"A", "TOOLONG"}));
        QFAIL("a value wider than CODE must be refused");
    } catch (const EDataSetError& e) {
        QVERIFY2(e.Message().contains("CODE") && e.Message().contains("linha 2"), qPrintable(e.Message()));
    }
    QVERIFY(!ds->Active());
}

// Sorted by name the rows run Ângela, Cecília, Diego, which are the codes A C D.
void tst_ClientDataSet::indexOrdersRowsAndPlacesAPostedRow() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"C", "A", "D"}, {"Cecília", "Ângela", "Diego"}));
    ds->SetIndexFieldNames("NAME");
    // The user's language sorts the accented capital with its letter, not after Z.
    QCOMPARE(fixture::codes(*ds), QString("A C D"));
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("B");
    ds->FieldByName("NAME")->SetAsString("Bruno");
    QCOMPARE(fixture::codes(*ds), QString("A C D B")); // shown where inserted until posted
    ds->Post();
    // Posting moves the new row to its sorted place: Bruno falls between Ângela and Cecília. The
    // cursor goes with the row, so B is still current.
    QCOMPARE(fixture::codes(*ds), QString("A B C D"));
    QCOMPARE(ds->FieldByName("CODE")->AsString(), QString("B"));
    ds->SetIndexFieldNames("CODE;NAME");
    QCOMPARE(ds->IndexFieldNames(), QString("CODE;NAME"));
    QCOMPARE(fixture::codes(*ds), QString("A B C D"));
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds->SetIndexFieldNames("NOPE"));
}

// Rows 2 and 4 share the name "a", rows 1 and 3 the name "b". Equal keys keep the order they were
// loaded in, which gives 2 4 1 3.
void tst_ClientDataSet::indexKeepsLoadOrderForEqualKeysAndTheCurrentRow() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"1", "2", "3", "4"}, {"b", "a", "b", "a"}));
    ds->Locate("CODE", "3");
    int scrolls = 0;
    ds->AfterScroll = [&](DataSet&) { ++scrolls; };
    ds->SetIndexFieldNames("NAME");
    QCOMPARE(fixture::codes(*ds), QString("2 4 1 3"));
    QCOMPARE(ds->FieldByName("CODE")->AsString(), QString("3"));
    // Row 3 moves from third to last place but stays the current record, so ordering must not
    // report a scroll.
    QCOMPARE(scrolls, 0);
    // An empty index removes the ordering and brings back the order of loading.
    ds->SetIndexFieldNames("");
    QCOMPARE(fixture::codes(*ds), QString("1 2 3 4"));
}

// An empty found means that the search must fail. Options travel as an int so that two of them can
// be combined with a bitwise or.
void tst_ClientDataSet::locateOptions_data() {
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("found");
    const int ci = int(LocateOption::CaseInsensitive), pk = int(LocateOption::PartialKey);
    QTest::newRow("exact") << "NAME" << QVariant("Beta") << 0 << "B";
    QTest::newRow("case matters by default") << "NAME" << QVariant("beta") << 0 << "";
    QTest::newRow("case-insensitive") << "NAME" << QVariant("beta") << ci << "B";
    QTest::newRow("partial key") << "NAME" << QVariant("Gam") << pk << "C";
    QTest::newRow("partial and case-insensitive") << "NAME" << QVariant("gAm") << (ci | pk) << "C";
    QTest::newRow("partial key is a prefix, not a substring") << "NAME" << QVariant("amma") << pk << "";
    // With several fields the values come as a list in the order of the names, and all of them
    // must match the same row. Gamma occurs in both C and D, so the code decides.
    QTest::newRow("two fields") << "CODE;NAME" << QVariant(QVariantList{"D", "Gamma"}) << 0 << "D";
    QTest::newRow("two fields, one differs") << "CODE;NAME" << QVariant(QVariantList{"D", "Beta"}) << 0 << "";
    QTest::newRow("empty value matches a null field") << "NAME" << QVariant(QString()) << 0 << "E";
}

void tst_ClientDataSet::locateOptions() {
    QFETCH(QString, fields);
    QFETCH(QVariant, values);
    QFETCH(int, options);
    QFETCH(QString, found);
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B", "C", "D", "E"}, {"Alpha", "Beta", "Gamma", "Gamma", ""}));
    const bool ok = ds->Locate(fields, values, LocateOptions(options));
    QCOMPARE(ok, !found.isEmpty());
    // A failed search leaves the cursor where it was. After loading that is the first row, so A is
    // expected.
    QCOMPARE(ds->FieldByName("CODE")->AsString(), found.isEmpty() ? QString("A") : found);
}

// Steps are separated by semicolons and their words by spaces: "edit B Z" finds the row with code
// B and changes the code to Z. The change count is per changed row, not per delta row, so an edit
// counts once although it gives two rows, O and M.
void tst_ClientDataSet::changeLog_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("changeCount");
    QTest::addColumn<QString>("delta");
    QTest::newRow("insert") << "insert X" << 1 << "I:X";
    QTest::newRow("delete") << "delete A" << 1 << "D:A";
    QTest::newRow("edit keeps the original") << "edit B Z" << 1 << "O:B;M:Z";
    QTest::newRow("two pending changes in one delta") << "insert X;delete B" << 2 << "I:X;D:B";
    QTest::newRow("insert then delete leaves nothing") << "insert X;delete X" << 0 << "";
    // The row is called Z when it is deleted, but the receiver knows it only as B, so the delta
    // holds the original values.
    QTest::newRow("edit then delete is a delete of the original") << "edit B Z;delete Z" << 1 << "D:B";
    QTest::newRow("edit twice keeps the first original") << "edit B Z;edit Z Y" << 1 << "O:B;M:Y";
    // The receiver has never seen X, so the later edit folds into the insert and only the final
    // code W is sent.
    QTest::newRow("edit an inserted row stays an insert") << "insert X;edit X W" << 1 << "I:W";
}

// Every step goes through the dataset's public editing calls, and the outcome is checked as a
// count, as a delta and as a delta that has been encoded and decoded again.
void tst_ClientDataSet::changeLog() {
    QFETCH(QString, script);
    QFETCH(int, changeCount);
    QFETCH(QString, delta);
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B", "C"}));
    for (const QString& step : script.split(u';')) {
        const QStringList w = step.split(u' ');
        if (w[0] == u"insert") {
            ds->Insert();
            ds->FieldByName("CODE")->SetAsString(w[1]);
            ds->Post();
        } else if (w[0] == u"delete") {
            QVERIFY(ds->Locate("CODE", w[1]));
            ds->Delete();
        } else if (w[0] == u"edit") {
            QVERIFY(ds->Locate("CODE", w[1]));
            ds->Edit();
            ds->FieldByName("CODE")->SetAsString(w[2]);
            ds->Post();
        }
    }
    QCOMPARE(ds->ChangeCount(), changeCount);
    const DataPacket d = ds->Delta();
    // The two data fields and the row change column, which is there even when the delta has no
    // rows.
    QCOMPARE(d.FieldCount(), 3);
    QCOMPARE(describeDelta(d), delta);
    // The delta survives the wire.
    QCOMPARE(describeDelta(DataPacket::FromCbor(d.ToCbor())), delta);
    // Merging accepts the changes as the new base, so nothing is pending afterwards.
    ds->MergeChangeLog();
    QCOMPARE(ds->ChangeCount(), 0);
    QCOMPARE(ds->Delta().RowCount(), 0);
}

// Makes one change of each kind, a delete, an edit and an insert, and undoes them together. B must
// return to its old place between A and C, not to the end.
void tst_ClientDataSet::cancelUpdatesRestoresEverything() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B", "C", "D"}));
    ds->Locate("CODE", "B");
    ds->Delete();
    ds->Locate("CODE", "C");
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    ds->Post();
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("X");
    ds->Post();
    ds->Locate("CODE", "D");
    QCOMPARE(fixture::codes(*ds), QString("A C D X"));
    // Counting starts after the edits above, so only what happens from the cancel onwards is
    // measured.
    int scrolls = 0;
    ds->AfterScroll = [&](DataSet&) { ++scrolls; };
    ds->CancelUpdates();
    QCOMPARE(fixture::codes(*ds), QString("A B C D"));
    QCOMPARE(ds->ChangeCount(), 0);
    QCOMPARE(ds->FieldByName("CODE")->AsString(), QString("D")); // the current row stays
    QVERIFY(ds->Locate("CODE", "C"));
    QCOMPARE(ds->FieldByName("NAME")->AsString(), QString("name C"));
    // The whole content is compared with a freshly built packet, which also covers the rows and
    // names not looked at one by one.
    QCOMPARE(ds->Data(), fixture::codesPacket({"A", "B", "C", "D"}));

    // The current row gone with the cancel: the first row becomes current.
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("Y");
    ds->Post();
    ds->CancelUpdates();
    QCOMPARE(ds->FieldByName("CODE")->AsString(), QString("A"));
    QCOMPARE(scrolls, 2); // the locate and the append scrolled; cancelling updates does not
}

// The first post happens with the server down and sends I:X without merging. The second must
// therefore send both rows, I:X;I:Y, and only then does the merge clear the log.
void tst_ClientDataSet::failedMergeKeepsChangesForTheNextDelta() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A"}));
    bool serverUp = false;
    QStringList sent;
    // The sender merges only when its call succeeded.
    ds->AfterPost = [&](DataSet& d) {
        // AfterPost passes the base type; the cast holds because the handler is installed on a
        // ClientDataSet.
        auto& c = static_cast<ClientDataSet&>(d);
        sent << describeDelta(c.Delta());
        if (serverUp) c.MergeChangeLog();
    };
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("X");
    ds->Post();
    serverUp = true;
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("Y");
    ds->Post();
    QCOMPARE(sent, (QStringList{"I:X", "I:X;I:Y"}));
    QCOMPARE(ds->ChangeCount(), 0);
}

// A pending delete belongs to the data it was made on, so loading another packet must drop it
// instead of offering it in the next delta.
void tst_ClientDataSet::loadingEmptiesTheChangeLog() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A"}));
    ds->Delete();
    QCOMPARE(ds->ChangeCount(), 1);
    ds->SetData(fixture::codesPacket({"B"}));
    QCOMPARE(ds->ChangeCount(), 0);
}

void tst_ClientDataSet::logChangesOffRecordsNothing() {
    auto ds = fixture::codesDataSet();
    // Switched off before loading, so neither the load nor the later edits can enter the log.
    ds->SetLogChanges(false);
    ds->SetData(fixture::codesPacket({"A", "B"}));
    ds->Delete();
    ds->Append();
    ds->FieldByName("CODE")->SetAsString("Z");
    ds->Post();
    QCOMPARE(ds->ChangeCount(), 0);
    ds->CancelUpdates();
    // With nothing recorded CancelUpdates has nothing to undo: A stays deleted and Z stays added.
    QCOMPARE(fixture::codes(*ds), QString("B Z"));
}

QTEST_GUILESS_MAIN(tst_ClientDataSet)
#include "tst_clientdataset.moc"
