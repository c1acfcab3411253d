// States, navigation and the order of dataset events, driven by short scripts.

#include "DataSetFixture.h"

#include <QtTest>

using namespace zul;
using fixture::Recorder;

namespace {

// The enum value is the index into the table, so the names must stand in the order of the
// enumerators. A state beyond Edit would read past the end of the array.
const char* stateName(DataSetState s) {
    static const char* names[] = {"Inactive", "Browse", "Insert", "Edit"};
    return names[static_cast<int>(s)];
}

// Runs "cmd arg; cmd arg; ..." against the dataset; a command that throws logs "error" or "abort".
void run(ClientDataSet& ds, Recorder& rec, const QString& script) {
    // Commands are cut at every semicolon before anything else is parsed, so no argument can
    // contain one. A truly empty piece is skipped, but a piece holding only blanks trims to an
    // empty verb and ends in QFAIL. QFAIL returns from this function alone, and the calling test
    // goes on to its own comparisons.
    for (QString cmd : script.split(u';', Qt::SkipEmptyParts)) {
        cmd = cmd.trimmed();
        const QString verb = cmd.section(u' ', 0, 0);
        // Everything after the first space is the argument, spaces included: "filter CODE >= 'B'"
        // gives "CODE >= 'B'". A bare "load" gives an empty argument, which splits into no codes
        // and so loads an empty packet.
        const QString arg = cmd.section(u' ', 1);
        // The try block wraps one command, not the script, so commands after a refused one still
        // run. That lets a script show what state a refusal leaves behind.
        try {
            if (verb == u"load")
                ds.SetData(fixture::codesPacket(arg.split(u' ', Qt::SkipEmptyParts)));
            else if (verb == u"open")
                ds.Open();
            else if (verb == u"close")
                ds.Close();
            else if (verb == u"first")
                ds.First();
            else if (verb == u"last")
                ds.Last();
            else if (verb == u"next")
                ds.Next();
            else if (verb == u"prior")
                ds.Prior();
            else if (verb == u"insert")
                ds.Insert();
            else if (verb == u"append")
                ds.Append();
            else if (verb == u"edit")
                ds.Edit();
            else if (verb == u"post")
                ds.Post();
            else if (verb == u"cancel")
                ds.Cancel();
            else if (verb == u"delete")
                ds.Delete();
            else if (verb == u"set")
                ds.FieldByName(arg.section(u'=', 0, 0))->SetAsString(arg.section(u'=', 1));
            else if (verb == u"locate")
                rec.log << (ds.Locate(arg.section(u'=', 0, 0), arg.section(u'=', 1)) ? "found" : "missing");
            else if (verb == u"filter")
                ds.SetFilter(arg);
            else if (verb == u"filtered")
                ds.SetFiltered(arg == u"1");
            else if (verb == u"index")
                ds.SetIndexFieldNames(arg);
            else if (verb == u"mark")
                rec.log << QStringLiteral("|");
            else if (verb == u"refusepost")
                ds.BeforePost = [&rec](DataSet&) {
                    // Assigning the handler replaces the one held before, so this one logs the
                    // event name itself to keep it in the expected sequence. It stays installed
                    // for the rest of the script and refers to the recorder, which must still
                    // exist whenever a post runs.
                    rec.log << "BeforePost";
                    throw Exception("refused");
                };
            else if (verb == u"abortedit")
                ds.BeforeEdit = [&rec](DataSet&) {
                    rec.log << "BeforeEdit";
                    // This leaves the handler by way of EAbort, which run() logs as "abort" rather
                    // than "error".
                    Abort();
                };
            else
                QFAIL(qPrintable("unknown command " + verb));
        } catch (const EAbort&) {
            // Catch clauses are tried in order, so this one has to stay ahead of the general one
            // for a silent abort to be told apart from an error.
            rec.log << QStringLiteral("abort");
        } catch (const Exception&) {
            rec.log << QStringLiteral("error");
        }
    }
}

// Condenses the position into one line for comparison. CODE is read only when there is a row, so
// "-" means no current row, while a blank CODE leaves two spaces, as in "Insert  eof=0". The flags
// are cast to int to print as 0 or 1.
QString where(ClientDataSet& ds) {
    return QStringLiteral("%1 %2 eof=%3 bof=%4 [%5]")
        .arg(QLatin1String(stateName(ds.State())),
             ds.Active() && !ds.IsEmpty() ? ds.FieldByName("CODE")->AsString() : QStringLiteral("-"))
        .arg(int(ds.Eof()))
        .arg(int(ds.Bof()))
        .arg(fixture::codes(ds));
}

} // namespace

// Checks the dataset through its public calls. The two data-driven tests take their rows from the
// function of the same name ending in _data, and run() plays each row's script. One compares the
// recorded events and final position, the other the row notices a link receives. The remaining
// tests cover what scripts cannot express, such as exception types, handler lifetimes and nested
// calls. Each test, and each data row, builds its own dataset, so none depends on what another
// left behind.
class tst_DataSet : public QObject {
    Q_OBJECT
private slots:
    void scriptedSequences_data();
    void scriptedSequences();
    void closedDataSetReadsEmptyAndRefusesWrites();
    void assignmentIsTypeAndWidthChecked();
    void modifiedFlagCountsAfterInsertAssignments();
    void disableControlsNotifiesLinksOnceAtTheEnd();
    void handlersCanBeSavedAndRestored();
    void handlerMayReplaceItselfWhileRunning();
    void activeRowScopeReadsAnotherRowWithoutEvents();
    void rowNoticesTellEachRowChange_data();
    void rowNoticesTellEachRowChange();
};

// Events are the recorder's log joined by commas, in the exact order they ran, and state is the
// line built by where(). A change in the order of events breaks these rows even when the final
// position is the same.
void tst_DataSet::scriptedSequences_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("state");

    QTest::newRow("closing a closed dataset runs nothing") << "close"
                                                           << ""
                                                           << "Inactive - eof=1 bof=1 []";
    // Opening on a row runs AfterScroll with no BeforeScroll, since there was no row to leave. The
    // dataset starts with bof set.
    QTest::newRow("load opens on the first row") << "load A B C"
                                                 << "BeforeOpen,state:Browse,AfterOpen,AfterScroll"
                                                 << "Browse A eof=0 bof=1 [A B C]";
    QTest::newRow("load of an empty packet runs no scroll") << "load"
                                                            << "BeforeOpen,state:Browse,AfterOpen"
                                                            << "Browse - eof=1 bof=1 []";
    QTest::newRow("reload closes and reopens")
        << "load A; mark; load B C"
        << "|,BeforeClose,state:Inactive,AfterClose,BeforeOpen,state:Browse,AfterOpen,AfterScroll"
        << "Browse B eof=0 bof=1 [B C]";
    // The first next goes from A to B and leaves eof clear; the second finds no further row, stays
    // on B and sets eof. Both run the scroll pair.
    QTest::newRow("next past the last row stays there with eof, still scrolling")
        << "load A B; mark; next; next"
        << "|,BeforeScroll,AfterScroll,BeforeScroll,AfterScroll"
        << "Browse B eof=1 bof=0 [A B]";
    QTest::newRow("prior before the first row sets bof")
        << "load A B; last; mark; prior; prior"
        << "|,BeforeScroll,AfterScroll,BeforeScroll,AfterScroll"
        << "Browse A eof=0 bof=1 [A B]";
    // The new row takes index 1 and pushes B to index 2; the double space in [A  B] is its blank
    // code. BeforeScroll runs ahead of the state change, and AfterInsert ahead of AfterScroll.
    QTest::newRow("insert goes before the current row")
        << "load A B; next; mark; insert"
        << "|,BeforeInsert,BeforeScroll,state:Insert,AfterInsert,AfterScroll"
        << "Insert  eof=0 bof=0 [A  B]";
    QTest::newRow("append goes at the end") << "load A B; mark; append; set CODE=Z; post"
                                            << "|,BeforeInsert,BeforeScroll,state:Insert,AfterInsert,"
                                               "AfterScroll,BeforePost,state:Browse,AfterPost"
                                            << "Browse Z eof=0 bof=0 [A B Z]";
    // B is current when the insertion starts, and the new row goes between A and B. Cancelling
    // removes it and returns to B, with no scroll events.
    QTest::newRow("cancel of an insertion brings back the row that was current")
        << "load A B; next; insert; set CODE=X; mark; cancel"
        << "|,BeforeCancel,state:Browse,AfterCancel"
        << "Browse B eof=0 bof=0 [A B]";
    QTest::newRow("cancel of an edit restores the values") << "load A B; edit; set CODE=X; mark; cancel"
                                                           << "|,BeforeCancel,state:Browse,AfterCancel"
                                                           << "Browse A eof=0 bof=1 [A B]";
    // Nothing was assigned during the edit, so insert cancels it instead of posting it. The blank
    // row then lands before A, giving [ A].
    QTest::newRow("edit while editing does nothing; insert cancels the unmodified edit")
        << "load A; edit; mark; edit; insert"
        << "|,BeforeCancel,state:Browse,AfterCancel,BeforeInsert,BeforeScroll,state:Insert,AfterInsert,"
           "AfterScroll"
        << "Insert  eof=0 bof=0 [ A]";
    // The exception leaves BeforePost before the state changes, so the row is still in insertion
    // and keeps X for another attempt.
    QTest::newRow("a refused post leaves the row in insertion with its values")
        << "load A; refusepost; insert; set CODE=X; mark; post"
        << "|,BeforePost,error"
        << "Insert X eof=0 bof=0 [X A]";
    // The aborted edit leaves the dataset in browse state, so the following assignment is refused
    // too. That accounts for the second entry, "error".
    QTest::newRow("a silent abort from before-edit refuses the edit")
        << "load A; abortedit; mark; edit; set CODE=X"
        << "|,BeforeEdit,abort,error"
        << "Browse A eof=0 bof=1 [A]";
    // The pending X is at index 0 and modified, so next first posts it and then moves from X to A.
    // Compare the next row, where the untouched insertion is cancelled, A becomes current again
    // and the move ends on B.
    QTest::newRow("navigation posts a modified row")
        << "load A B; insert; set CODE=X; mark; next"
        << "|,BeforePost,state:Browse,AfterPost,BeforeScroll,AfterScroll"
        << "Browse A eof=0 bof=0 [X A B]";
    QTest::newRow("navigation cancels an unmodified row")
        << "load A B; insert; mark; next"
        << "|,BeforeCancel,state:Browse,AfterCancel,BeforeScroll,AfterScroll"
        << "Browse B eof=0 bof=0 [A B]";
    QTest::newRow("delete moves to the next row") << "load A B C; next; mark; delete"
                                                  << "|,BeforeDelete,BeforeScroll,AfterDelete,AfterScroll"
                                                  << "Browse C eof=0 bof=0 [A C]";
    // Deleting index 2 leaves no row at that position, so the cursor steps back to B. In the row
    // above, C slides into the deleted row's index and becomes current.
    QTest::newRow("delete of the last row makes the new last current")
        << "load A B C; last; mark; delete"
        << "|,BeforeDelete,BeforeScroll,AfterDelete,AfterScroll"
        << "Browse B eof=0 bof=0 [A B]";
    // Only the pending row goes and A survives, so neither delete event runs. Note that bof stays
    // clear although A is the first row.
    QTest::newRow("delete while inserting cancels") << "load A; insert; mark; delete"
                                                    << "|,BeforeCancel,state:Browse,AfterCancel"
                                                    << "Browse A eof=0 bof=0 [A]";
    QTest::newRow("delete on an empty dataset is an error") << "load; mark; delete"
                                                            << "|,error"
                                                            << "Browse - eof=1 bof=1 []";
    // The result is logged after Locate returns, so "found" follows the scroll pair. The second
    // search matches the row already current and still scrolls.
    QTest::newRow("locate lands and scrolls, also on the current row")
        << "load A B C; mark; locate CODE=C; locate CODE=C"
        << "|,BeforeScroll,AfterScroll,found,BeforeScroll,AfterScroll,found"
        << "Browse C eof=0 bof=0 [A B C]";
    QTest::newRow("locate that misses does not move") << "load A B C; mark; locate CODE=Q"
                                                      << "|,missing"
                                                      << "Browse A eof=0 bof=1 [A B C]";
    // C is visible under the filter and was current, yet the cursor goes to B, the first visible
    // row, with bof set.
    QTest::newRow("applying a filter moves to the first visible row")
        << "load A B C; last; filter CODE >= 'B'; mark; filtered 1"
        << "|,BeforeScroll,AfterScroll"
        << "Browse B eof=0 bof=1 [B C]";
    QTest::newRow("a filter text set while unfiltered waits") << "load A B C; mark; filter CODE = 'C'"
                                                              << "|"
                                                              << "Browse A eof=0 bof=1 [A B C]";
    // With no visible row to land on, the scroll pair is left out altogether, unlike the filter
    // above that keeps rows.
    QTest::newRow("a filter that keeps nothing runs no scroll")
        << "load A B; filter CODE = 'Q'; mark; filtered 1"
        << "|"
        << "Browse - eof=1 bof=1 []";
    // The values are posted first and the filter is applied to the result, so the post events run
    // as usual. The row then disappears and B becomes current without scroll events.
    QTest::newRow("a posted row that fails the filter leaves the view")
        << "load A B; filter CODE <> 'X'; filtered 1; edit; set CODE=X; mark; post"
        << "|,BeforePost,state:Browse,AfterPost"
        << "Browse B eof=0 bof=0 [B]";
    // Closing runs neither cancel nor post events for the pending row. The loaded rows go as well,
    // so the reopened dataset lacks A as much as X.
    QTest::newRow("close discards a pending row")
        << "load A; insert; set CODE=X; mark; close; open"
        << "|,BeforeClose,state:Inactive,AfterClose,BeforeOpen,state:Browse,AfterOpen"
        << "Browse - eof=1 bof=1 []";
}

void tst_DataSet::scriptedSequences() {
    QFETCH(QString, script);
    QFETCH(QString, events);
    QFETCH(QString, state);
    auto ds = fixture::codesDataSet();
    // The recorder is attached before the script runs, so the events of the first load are logged
    // too.
    Recorder rec(*ds);
    run(*ds, rec, script);
    QString got = rec.take();
    // Only what follows the first mark is compared when the script has one; an empty
    // expectation means that no event ran.
    const int m = got.indexOf(u'|');
    // The mark itself stays in the text, which is why expectations start with "|" and a lone "|"
    // means nothing ran after it.
    if (m >= 0) got = got.mid(m);
    QCOMPARE(got, events);
    QCOMPARE(where(*ds), state);
}

// Fields are defined before any data arrives, so they can be looked up on a closed dataset and
// read as null. Writing, moving and asking for an unknown field name throw instead.
void tst_DataSet::closedDataSetReadsEmptyAndRefusesWrites() {
    auto ds = fixture::codesDataSet();
    QVERIFY(ds->FieldByName("CODE")->IsNull());
    QCOMPARE(ds->FieldByName("CODE")->AsString(), QString());
    QVERIFY(ds->IsEmpty());
    QCOMPARE(ds->RecordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds->FieldByName("CODE")->SetAsString("A"));
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds->Next());
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds->FieldByName("MISSING"));

    ds->SetData(fixture::codesPacket({"A"}));
    // The exception is caught by hand because its text is examined, which the throws macro does
    // not do. The expected fragment is the Portuguese for "edit mode", so rewording that message
    // breaks this test.
    try {
        ds->FieldByName("CODE")->SetAsString("B");
        QFAIL("assignment in browse state must fail");
    } catch (const EDataSetError& e) {
        QVERIFY2(e.Message().contains("modo de edição"), qPrintable(e.Message()));
    }
}

void tst_DataSet::assignmentIsTypeAndWidthChecked() {
    ClientDataSet ds;
    ds.AddField({"S", FieldType::String, 3});
    ds.AddField({"I", FieldType::Integer});
    ds.AddField({"D", FieldType::Date});
    ds.CreateDataSet();
    // Assignments are accepted only while a row is being inserted or edited, so a pending row is
    // opened here. All the checks below work on it until Post.
    ds.Append();
    ds.FieldByName("S")->SetAsString("abc");
    // The field is three characters wide. A value of four is refused, not cut, and the earlier
    // "abc" remains.
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds.FieldByName("S")->SetAsString("abcd"));
    QCOMPARE(ds.FieldByName("S")->AsString(), QString("abc"));
    ds.FieldByName("I")->SetAsString(" 42 ");
    QCOMPARE(ds.FieldByName("I")->AsInteger(), 42);
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds.FieldByName("I")->SetAsString("4x"));
    // A fraction is refused rather than rounded, and after both failed assignments the field still
    // holds 42.
    QVERIFY_THROWS_EXCEPTION(EDataSetError, ds.FieldByName("I")->SetValue(1.5));
    QCOMPARE(ds.FieldByName("I")->AsInteger(), 42);
    ds.FieldByName("D")->SetAsString("2026-12-18");
    QCOMPARE(ds.FieldByName("D")->AsDate(), QDate(2026, 12, 18));
    // An empty string is an absent value.
    ds.FieldByName("S")->SetAsString("");
    QVERIFY(ds.FieldByName("S")->IsNull());
    ds.Post();
    QCOMPARE(ds.RecordCount(), 1);
}

void tst_DataSet::modifiedFlagCountsAfterInsertAssignments() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A"}));
    // An assignment made inside AfterInsert counts as a change by the user would, so defaults set
    // there are enough to have the row posted.
    ds->AfterInsert = [](DataSet& d) { d.FieldByName("NAME")->SetAsString("default"); };
    ds->Insert();
    QVERIFY(ds->Modified());
    ds->CheckBrowseMode(); // modified: posted, not cancelled
    // The posted row has a NAME but a blank CODE and stands before A, hence the leading space. The
    // second insertion has no assignment, is cancelled, and leaves this list unchanged.
    QCOMPARE(fixture::codes(*ds), QString(" A"));
    ds->AfterInsert = nullptr;
    ds->Insert();
    QVERIFY(!ds->Modified());
    ds->CheckBrowseMode();
    QCOMPARE(fixture::codes(*ds), QString(" A"));
}

namespace {
struct CountingLink : DataLink {
    QStringList events;
    void OnDataEvent(DataEvent e, Field*) override { events << QString::number(static_cast<int>(e)); }
};
} // namespace

void tst_DataSet::disableControlsNotifiesLinksOnceAtTheEnd() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B", "C"}));
    DataSource src;
    src.SetDataSet(ds.get());
    CountingLink link;
    link.SetDataSource(&src);
    // Whatever attaching the link reported is dropped, so that the checks below see only what the
    // moves cause.
    link.events.clear();
    int scrolls = 0;
    ds->AfterScroll = [&](DataSet&) { ++scrolls; };

    // Disabling nests: two calls need two EnableControls. After the first of them the link has
    // still heard nothing, and the second delivers a single DataSetChange for both moves.
    ds->DisableControls();
    ds->DisableControls();
    ds->Next();
    ds->Next();
    ds->EnableControls();
    QVERIFY(link.events.isEmpty());
    ds->EnableControls();
    QCOMPARE(link.events, QStringList{QString::number(static_cast<int>(DataEvent::DataSetChange))});
    QCOMPARE(scrolls, 2); // events still run while controls are disabled
    QVERIFY(!ds->ControlsDisabled());
}

void tst_DataSet::handlersCanBeSavedAndRestored() {
    auto ds = fixture::codesDataSet();
    QStringList log;
    ds->AfterOpen = [&](DataSet&) { log << "own"; };
    // This takes a copy of the handler, so overwriting the event does not touch it. The first load
    // runs "borrowed" and, once the copy is put back, the reload runs "own".
    const auto saved = ds->AfterOpen;
    ds->AfterOpen = [&](DataSet&) { log << "borrowed"; };
    ds->SetData(fixture::codesPacket({"A"}));
    ds->AfterOpen = saved;
    ds->SetData(fixture::codesPacket({"B"}));
    QCOMPARE(log, (QStringList{"borrowed", "own"}));
}

void tst_DataSet::handlerMayReplaceItselfWhileRunning() {
    auto ds = fixture::codesDataSet();
    QStringList log;
    const QString tag = "first";
    // The tag is captured by value, so it lives inside the handler that the next line overwrites.
    // The inner handler refers to the test's own log, not to the outer handler's captures, and so
    // outlives it.
    ds->AfterOpen = [&, tag](DataSet& d) {
        d.AfterOpen = [&](DataSet&) { log << "second"; };
        log << tag; // the running handler's captures must still be alive here
    };
    ds->SetData(fixture::codesPacket({"A"}));
    ds->SetData(fixture::codesPacket({"B"}));
    QCOMPARE(log, (QStringList{"first", "second"}));
}

void tst_DataSet::activeRowScopeReadsAnotherRowWithoutEvents() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B"}));
    int scrolls = 0;
    ds->AfterScroll = [&](DataSet&) { ++scrolls; };
    // The handler reads CODE through the field's dataset, so the text reveals whether a sibling
    // field follows the scope to the same row.
    ds->FieldByName("NAME")->OnGetText = [](Field& f, QString& text, bool) {
        text = f.Dataset()->FieldByName("CODE")->AsString() + ":" + text;
    };
    {
        // Rows count from zero, so 1 is B. The scope ends with the enclosing braces, after which
        // reads come from A again, and neither switch runs AfterScroll.
        DataSet::ActiveRowScope scope(*ds, 1);
        QCOMPARE(ds->FieldByName("NAME")->DisplayText(), QString("B:name B"));
    }
    QCOMPARE(ds->FieldByName("NAME")->DisplayText(), QString("A:name A"));
    QCOMPARE(scrolls, 0);
}

namespace {
// Records row notices with the rows the link sees at that moment, and any other event.
struct RowLink : DataLink {
    QStringList events;
    void OnDataEvent(DataEvent e, Field*) override {
        // Only a whole-dataset change is recorded here; other events arriving by this route leave
        // no entry.
        if (e == DataEvent::DataSetChange) events << QStringLiteral("everything");
    }
    void OnRowEvent(DataEvent e, RowPhase phase, int row, int toRow) override {
        static const QHash<DataEvent, QString> names = {{DataEvent::RowInserted, "inserted"},
                                                        {DataEvent::RowRemoved, "removed"},
                                                        {DataEvent::RowMoved, "moved"},
                                                        {DataEvent::RowChanged, "changed"}};
        // The codes are read during the notice itself, so a "before" entry lists the rows still
        // unmoved and an "after" entry the result. The target row is printed only when it is not
        // negative, as in "0>2".
        events << QStringLiteral("%1 %2 %3%4 [%5]")
                      .arg(phase == RowPhase::Before ? "before" : "after", names.value(e))
                      .arg(row)
                      .arg(toRow >= 0 ? QStringLiteral(">%1").arg(toRow) : QString())
                      .arg(fixture::codes(*GetDataSet()));
    }
};
} // namespace

void tst_DataSet::rowNoticesTellEachRowChange_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("notices");

    // The insertion at index 1 is told before and after, while the post gives only an "after
    // changed", because the row keeps its place.
    QTest::newRow("insert and post")
        << "next; mark; insert; set CODE=X; post"
        << "before inserted 1 [A B C],after inserted 1 [A  B C],after changed 1 [A X B C]";
    QTest::newRow("cancel an insertion") << "insert; mark; cancel"
                                         << "before removed 0 [ A B C],after removed 0 [A B C]";
    QTest::newRow("cancel an edit") << "edit; set CODE=X; mark; cancel"
                                    << "after changed 0 [A B C]";
    QTest::newRow("delete") << "next; mark; delete"
                            << "before removed 1 [A B C],after removed 1 [A C]";
    // Changing A to Z breaks the CODE order, so the post moves the row from index 0 to 2. The new
    // value already shows in the "before" list, and the target is the index in the final order.
    QTest::newRow("a post sorted into place") << "index CODE; edit; set CODE=Z; mark; post"
                                              << "before moved 0>2 [Z B C],after moved 0>2 [B C Z]";
    // A row the filter drops is announced as removed, not changed, since it no longer has a place
    // in the view.
    QTest::newRow("a post the filter drops") << "filter CODE <> 'X'; filtered 1; edit; set CODE=X; mark; post"
                                             << "before removed 0 [X B C],after removed 0 [B C]";
    QTest::newRow("bulk changes are told whole") << "mark; filter CODE = 'B'; filtered 1"
                                                 << "everything";
}

void tst_DataSet::rowNoticesTellEachRowChange() {
    QFETCH(QString, script);
    QFETCH(QString, notices);
    auto ds = fixture::codesDataSet();
    Recorder rec(*ds);
    ds->SetData(fixture::codesPacket({"A", "B", "C"}));
    RowLink link;
    link.SetDataSource(&rec.source);
    // Here the script is cut at "mark;", so the mark never reaches run(). Trimming matters: "next;
    // " becomes "next;", whose empty tail is skipped, whereas a leftover blank would count as an
    // unknown command. A script that starts with the mark has nothing to run beforehand.
    const QString before = script.section(QStringLiteral("mark;"), 0, 0).trimmed(),
                  after = script.section(QStringLiteral("mark;"), 1).trimmed();
    run(*ds, rec, before);
    link.events.clear();
    run(*ds, rec, after);
    QCOMPARE(link.events.join(u','), notices);
}

QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_dataset.moc"
