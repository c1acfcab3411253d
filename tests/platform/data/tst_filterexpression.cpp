// The filter language: which rows a filter keeps, and the errors malformed filters give.

#include "DataSetFixture.h"
#include "platform/data/FilterExpression.h"

#include <QtTest>

using namespace zul;

// Each test loads a small packet into a client data set, sets a filter text, switches filtering on
// and compares the rows still visible with a list written by hand. Refused filters are checked by
// what the error message names and by what the data set still holds afterwards. Three tests skip
// the data set: they call the pattern matcher directly or run a compiled filter over a bare
// column. A filter text is compiled when it takes effect: at once if filtering is on, otherwise
// when filtering is switched on or, for a closed data set, when data arrives.
class tst_FilterExpression : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by name and runs it once per row added in the _data
    // slot, so both halves have to be renamed together.
    void rowsKept_data();
    void rowsKept();
    void malformedFilterNamesThePosition_data();
    void malformedFilterNamesThePosition();
    void malformedFilterLeavesTheDataSetAsItWas();
    void filterPersistsAcrossCloseAndReload();
    void reloadBindsFilterAndIndexToTheNewFields_data();
    void reloadBindsFilterAndIndexToTheNewFields();
    void numberFieldAgainstQuotedLiteral_data();
    void numberFieldAgainstQuotedLiteral();
    void nestingIsLimited_data();
    void nestingIsLimited();
    void likeMatch_data();
    void likeMatch();
    void quotedLiteralRoundTrips();
    void wholeColumnAgreesWithEachRow_data();
    void wholeColumnAgreesWithEachRow();
};

void tst_FilterExpression::rowsKept_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<QString>("kept");

    // Rows: CODE / NAME = 0001 Abacaxi, 0002 abóbora, 0042 Banana, 0100 (null name), 0200 O'Neil
    QTest::newRow("equal") << "CODE = '0042'" << false << "0042";
    QTest::newRow("not equal") << "CODE <> '0042'" << false << "0001 0002 0100 0200";
    QTest::newRow("less") << "CODE < '0042'" << false << "0001 0002";
    QTest::newRow("greater or equal") << "CODE >= '0100'" << false << "0100 0200";
    QTest::newRow("less or equal") << "CODE <= '0002'" << false << "0001 0002";
    QTest::newRow("greater") << "CODE > '0100'" << false << "0200";
    // Case counts here, so 'ab%' takes abóbora (0002) but not Abacaxi (0001), which starts with a
    // capital A. The next row adds it by folding case.
    QTest::newRow("like prefix, case-sensitive") << "NAME LIKE 'ab%'" << false << "0002";
    QTest::newRow("like prefix, case-insensitive") << "NAME LIKE 'ab%'" << true << "0001 0002";
    // An underscore stands for exactly one character: 0002 and 0042 differ just in the third
    // place, while 0001 fails on the last one.
    QTest::newRow("like underscore") << "CODE LIKE '00_2'" << false << "0002 0042";
    QTest::newRow("like inner percent") << "NAME LIKE 'B%n%'" << false << "0042";
    QTest::newRow("like contains") << "NAME LIKE '%an%'" << false << "0042";
    QTest::newRow("like without wildcard is equality") << "NAME LIKE 'Banana'" << false << "0042";
    // The row without a name (0100) is kept. LIKE on a null is plainly false and NOT turns it into
    // true, unlike SQL, where the result would be unknown and the row dropped. The infix form
    // below must agree.
    QTest::newRow("not like") << "NOT NAME LIKE 'A%'" << false << "0002 0042 0100 0200";
    QTest::newRow("infix not like") << "NAME NOT LIKE 'A%'" << false << "0002 0042 0100 0200";
    QTest::newRow("and, or, parentheses")
        << "(CODE = '0001' OR CODE = '0042') AND NAME LIKE 'B%'" << false << "0042";
    // Read as 0001 OR (0042 AND 'X%'), the right side is false and 0001 stays. Grouped from the
    // left instead, 'X%' would apply to both codes and nothing would be kept.
    QTest::newRow("and binds tighter than or")
        << "CODE = '0001' OR CODE = '0042' AND NAME LIKE 'X%'" << false << "0001";
    // The packet is given "" as the name of 0100, and IS NULL has to find that row.
    QTest::newRow("is null") << "NAME IS NULL" << false << "0100";
    QTest::newRow("is not null") << "NAME IS NOT NULL" << false << "0001 0002 0042 0200";
    QTest::newRow("doubled quote is one quote") << "NAME = 'O''Neil'" << false << "0200";
    QTest::newRow("quote inside a prefix") << "NAME LIKE 'O''%'" << false << "0200";
    QTest::newRow("keywords in any case") << "code = '0001' or Code = '0002'" << false << "0001 0002";
    QTest::newRow("case-insensitive equality") << "NAME = 'BANANA'" << true << "0042";
    // Ó and ó must fold to each other. Abacaxi still fails, because its third letter is a plain a.
    QTest::newRow("accented letters fold") << "NAME LIKE 'ABÓ%'" << true << "0002";
    // Filtering is on but the text holds only blanks; that counts as no condition and must not
    // raise a parse error.
    QTest::newRow("blank text keeps everything") << "   " << false << "0001 0002 0042 0100 0200";
}

void tst_FilterExpression::rowsKept() {
    QFETCH(QString, filter);
    QFETCH(bool, caseInsensitive);
    QFETCH(QString, kept);
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"0001", "0002", "0042", "0100", "0200"},
                                     {"Abacaxi", "abóbora", "Banana", "", "O'Neil"}));
    if (caseInsensitive) ds->SetFilterOptions(FilterOption::CaseInsensitive);
    ds->SetFilter(filter);
    ds->SetFiltered(true);
    QCOMPARE(fixture::codes(*ds), kept);
    // Splitting an empty string gives a list with one empty item, so an empty expectation needs
    // its own zero. Otherwise the count follows the codes: "0001 0002" means two records.
    QCOMPARE(ds->RecordCount(), kept.isEmpty() ? 0 : int(kept.split(u' ').size()));
}

void tst_FilterExpression::malformedFilterNamesThePosition_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    // Positions count from 1. In CODE = 'abc the opening quote is the eighth character, so the
    // error points at where the literal starts and not at the end of the text where it was missed.
    QTest::newRow("unterminated literal") << "CODE = 'abc"
                                          << "posição 8";
    // When something is missing at the end, the position is one past the last character: the text
    // has seven characters, the blank included, so the message says 8.
    QTest::newRow("missing operand") << "CODE = "
                                     << "posição 8";
    QTest::newRow("unknown field") << "NOPE = 'x'"
                                   << "campo 'NOPE' desconhecido";
    QTest::newRow("missing closing parenthesis") << "(CODE = 'a'"
                                                 << "esperado ')'";
    // A complete condition followed by anything but AND or OR is refused. The first condition ends
    // at character 10 and a blank follows, so the leftover starts at 12.
    QTest::newRow("trailing garbage") << "CODE = 'a' 'b'"
                                      << "posição 12";
    QTest::newRow("stray character") << "CODE = 'a' ; drop"
                                     << "posição 12";
    QTest::newRow("is without null") << "CODE IS 'a'"
                                     << "NULL";
    // AND fills characters 12 to 14, so the condition it still needs is missed at 15.
    QTest::newRow("dangling and") << "CODE = 'a' AND"
                                  << "posição 15";
    QTest::newRow("operator alone") << "="
                                    << "posição 1";
}

void tst_FilterExpression::malformedFilterNamesThePosition() {
    QFETCH(QString, filter);
    QFETCH(QString, message);
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A"}));
    // Filtering is off, so even a malformed text is accepted here without an exception. This call
    // stands outside the try on purpose: the error belongs to SetFiltered.
    ds->SetFilter(filter);
    try {
        ds->SetFiltered(true);
        QFAIL("a malformed filter must be refused");
    } catch (const EParseError& e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
}

void tst_FilterExpression::malformedFilterLeavesTheDataSetAsItWas() {
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B"}));
    ds->SetFilter("CODE = 'B'");
    ds->SetFiltered(true);
    // With filtering already on, the setter has to compile the new text at once, so it is the
    // setter that throws. Both the old text and the rows it selected must survive, which means the
    // new filter may replace the old one only after it has compiled.
    QVERIFY_THROWS_EXCEPTION(EParseError, ds->SetFilter("CODE = "));
    QCOMPARE(ds->Filter(), QString("CODE = 'B'"));
    QCOMPARE(fixture::codes(*ds), QString("B"));
}

void tst_FilterExpression::filterPersistsAcrossCloseAndReload() {
    auto ds = fixture::codesDataSet();
    // The options, the text and the switch are all set before any data has arrived. Nothing can be
    // bound to a field yet, so the filter must wait for SetData and then apply, with 'b' finding
    // "B".
    ds->SetFilterOptions(FilterOption::CaseInsensitive);
    ds->SetFilter("CODE = 'b'");
    ds->SetFiltered(true);
    ds->SetData(fixture::codesPacket({"A", "B"}));
    QCOMPARE(fixture::codes(*ds), QString("B"));
    ds->Close();
    QVERIFY(ds->Filtered());
    QCOMPARE(ds->Filter(), QString("CODE = 'b'"));
    // The second packet repeats a code. Both copies pass the filter and stay in packet order,
    // which shows that the kept text is evaluated again on the new rows.
    ds->SetData(fixture::codesPacket({"B", "C", "B"}));
    QCOMPARE(fixture::codes(*ds), QString("B B"));
    QVERIFY(ds->GetFilterOptions().testFlag(FilterOption::CaseInsensitive));
}

namespace {

// A packet of the given layout ("NAME,QTY" or "QTY,NAME"...), rows as "name:qty".
DataPacket layoutPacket(const QString& layout, const QStringList& rows) {
    // QTY is the one integer field; any other name becomes a string of up to 10 characters. The
    // field order follows the layout text, which is how the tests move a field to another
    // position.
    std::vector<PacketField> fields;
    for (const QString& f : layout.split(u',', Qt::SkipEmptyParts))
        fields.push_back({f, f == u"QTY" ? FieldType::Integer : FieldType::String, f == u"QTY" ? 0 : 10});
    DataPacket p(fields);
    // The same row text serves every layout because values are picked by field name. For "a:1"
    // NAME takes the part before the first colon and QTY the number after it; a layout without QTY
    // just leaves the number out.
    for (const QString& r : rows) {
        std::vector<QVariant> values;
        for (const auto& f : fields)
            values.push_back(f.name == u"QTY" ? QVariant(r.section(u':', 1).toInt())
                                              : QVariant(r.section(u':', 0, 0)));
        p.AppendRow(values);
    }
    return p;
}

// Lists the visible rows in their current order, so it shows the effect of the filter and of the
// index alike. NAME is looked up by name because its position changes with the layout.
QString names(DataSet& ds) {
    QStringList out;
    for (int r = 0; r < ds.FetchedRowCount(); ++r)
        out << ds.ValueAt(r, ds.FieldByName("NAME")->Index()).toString();
    return out.join(u' ');
}

} // namespace

void tst_FilterExpression::reloadBindsFilterAndIndexToTheNewFields_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("layout"); // of the second packet; the first is "NAME,QTY"
    QTest::addColumn<QString>("shown");  // names shown after the reload; "error: ..." when refused

    // QTY goes from position 1 to position 0. A filter still bound to the old position would
    // compare names with 10; bound again, it reads 2, 40 and 20 and keeps b and c.
    QTest::newRow("filtered field moved") << "QTY >= 10"
                                          << ""
                                          << "QTY,NAME"
                                          << "b c";
    QTest::newRow("filtered field gone") << "QTY >= 10"
                                         << ""
                                         << "NAME"
                                         << "error: campo 'QTY' desconhecido";
    // Sorted by QTY the second packet reads 2, 20, 40, hence a, c, b. Packet order would give a b
    // c.
    QTest::newRow("index field moved") << ""
                                       << "QTY"
                                       << "QTY,NAME"
                                       << "a c b";
    QTest::newRow("index field gone") << ""
                                      << "QTY"
                                      << "NAME"
                                      << "error: QTY";
}

void tst_FilterExpression::reloadBindsFilterAndIndexToTheNewFields() {
    QFETCH(QString, filter);
    QFETCH(QString, index);
    QFETCH(QString, layout);
    QFETCH(QString, shown);

    // No fields of its own: every field comes with the packet and goes with it.
    ClientDataSet ds;
    // The name has to appear in the error, so that a failed reload tells which data set was
    // refused.
    ds.setObjectName("cdsQty");
    // The first load fixes the field positions that the filter and the index bind to, so it must
    // come before both. The second packet then makes those positions wrong.
    ds.SetData(layoutPacket("NAME,QTY", {"a:1", "b:30", "c:10"}));
    if (!filter.isEmpty()) {
        ds.SetFilter(filter);
        ds.SetFiltered(true);
    }
    if (!index.isEmpty()) ds.SetIndexFieldNames(index);
    const DataPacket second = layoutPacket(layout, {"a:2", "b:40", "c:20"});
    try {
        ds.SetData(second);
        QCOMPARE(names(ds), shown);
    } catch (const Exception& e) {
        // mid(7) cuts off "error: " and leaves the text the message must contain. A row that
        // expects names fails here if the reload throws, since its text lacks that prefix.
        QVERIFY2(shown.startsWith("error: ") && e.Message().contains(shown.mid(7)), qPrintable(e.Message()));
        QVERIFY(e.Message().contains("cdsQty"));
        // A refused reload leaves the data set closed, neither showing the new rows unfiltered nor
        // going on with the old ones.
        QVERIFY(!ds.Active());
        // The settings stay; a packet that has the field opens again.
        QCOMPARE(ds.Filter(), filter);
        // Filter and index survive the refusal, so the next packet that has QTY opens without
        // being set up again.
        QCOMPARE(ds.IndexFieldNames(), index);
        ds.SetData(layoutPacket("QTY,NAME", {"a:2", "b:40", "c:20"}));
        QVERIFY(ds.Active());
    }
}

// A literal in quotes compared with a number field is converted to a number. Compared as text, QTY
// >= '10' would also keep d, because "9" sorts after "10".
void tst_FilterExpression::numberFieldAgainstQuotedLiteral_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown"); // "error: ..." when refused

    // Rows: a 1, b 30, c 10, d 9 (as text "9" sorts after "10")
    QTest::newRow("quoted number is read as a number") << "QTY >= '10'"
                                                       << "b c";
    QTest::newRow("quoted number on the left") << "'10' > QTY"
                                               << "a d";
    QTest::newRow("quoted number with blanks") << "QTY = ' 9 '"
                                               << "d";
    // The literal keeps its fraction although the field is an integer: 9 is below 9.5, so d stays.
    // Cut down to 9, the literal would lose it.
    QTest::newRow("quoted decimal") << "QTY < '9.5'"
                                    << "a d";
    QTest::newRow("plain number") << "QTY >= 10"
                                  << "b c";
    // A literal that can't be read as a number is refused when the filter is switched on, and the
    // message names both the literal and the field. It must not turn into zero or into a
    // comparison that matches nothing.
    QTest::newRow("quoted text is refused") << "QTY >= 'dez'"
                                            << "error: 'dez'";
    QTest::newRow("malformed number is refused") << "QTY >= 1.2.3"
                                                 << "error: 1.2.3";
}

void tst_FilterExpression::numberFieldAgainstQuotedLiteral() {
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    ClientDataSet ds;
    ds.SetData(layoutPacket("NAME,QTY", {"a:1", "b:30", "c:10", "d:9"}));
    ds.SetFilter(filter);
    try {
        ds.SetFiltered(true);
        QCOMPARE(names(ds), shown);
    } catch (const EParseError& e) {
        QVERIFY2(shown.startsWith("error: ") && e.Message().contains(shown.mid(7)), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains("QTY"), qPrintable(e.Message()));
        // A failed switch leaves filtering off and the four rows visible, as they were before the
        // attempt.
        QVERIFY(!ds.Filtered());
        QCOMPARE(names(ds), QString("a b c d"));
    }
}

void tst_FilterExpression::nestingIsLimited_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("accepted");

    const QString cond = "CODE = 'A'";
    // The rows fix two points only: 64 levels must work and 100000 must be refused. The limit
    // itself may lie anywhere between them.
    QTest::newRow("64 parentheses") << QString(64, u'(') + cond + QString(64, u')') << true;
    QTest::newRow("100000 parentheses") << QString(100000, u'(') + cond + QString(100000, u')') << false;
    // This text is wrong in two ways, and the test wants the nesting error. The depth therefore
    // has to be checked on the way in, before the missing parenthesis is noticed.
    QTest::newRow("100000 unclosed parentheses") << QString(100000, u'(') << false;
    QTest::newRow("100000 NOTs") << QString("NOT ").repeated(100000) + cond << false;
    // A chain without parentheses isn't nested, however long it gets, so 50000 conditions must
    // pass. A parser or evaluator that goes one call deeper per AND would run out of stack here.
    // Repeating one condition doesn't change the result, so A is kept both times.
    QStringList chain(50000, cond);
    QTest::newRow("a long flat chain of AND") << chain.join(" AND ") << true;
    QTest::newRow("a long flat chain of OR") << chain.join(" OR ") << true;
}

void tst_FilterExpression::nestingIsLimited() {
    QFETCH(QString, filter);
    QFETCH(bool, accepted);
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B"}));
    ds->SetFilter(filter);
    try {
        ds->SetFiltered(true);
        QVERIFY(accepted);
        QCOMPARE(fixture::codes(*ds), QString("A"));
    } catch (const EParseError& e) {
        QVERIFY2(!accepted, qPrintable(e.Message()));
        QVERIFY2(e.Message().contains("aninhamento"), qPrintable(e.Message()));
        QCOMPARE(fixture::codes(*ds), QString("A B"));
    }
    ds.reset(); // the compiled filter, however long, goes without exhausting the stack
}

void tst_FilterExpression::likeMatch_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty both") << ""
                                << "" << true;
    QTest::newRow("percent matches empty") << ""
                                           << "%" << true;
    QTest::newRow("underscore needs one") << ""
                                          << "_" << false;
    // The first % takes one X and the second the other. In the next row the value ends in d, so no
    // way of sharing out the letters works and the search has to end in false.
    QTest::newRow("backtracking") << "aXbXc"
                                  << "a%b%c" << true;
    QTest::newRow("backtracking fails") << "aXbXd"
                                        << "a%b%c" << false;
    // The first "na" in banana isn't at the end of the value. The matcher has to go back, let %
    // take "bana" and match the last two letters.
    QTest::newRow("suffix") << "banana"
                            << "%na" << true;
    QTest::newRow("percent and underscore") << "abc"
                                            << "%_c" << true;
}

void tst_FilterExpression::likeMatch() {
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(LikeMatch(value, pattern, false), matches);
}

void tst_FilterExpression::quotedLiteralRoundTrips() {
    // Put between plain quotes as it is, this value would end the literal early and read as NAME =
    // 'x' OR CODE <> '', which keeps both rows. With its quotes doubled it stays one literal and
    // matches just the name of row A.
    const QString hostile = "x' OR CODE <> '";
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B"}, {"x' OR CODE <> '", "other"}));
    ds->SetFilter("NAME = " + FilterExpression::QuotedLiteral(hostile));
    ds->SetFiltered(true);
    QCOMPARE(fixture::codes(*ds), QString("A"));
}

QTEST_GUILESS_MAIN(tst_FilterExpression)
#include "tst_filterexpression.moc"

void tst_FilterExpression::wholeColumnAgreesWithEachRow_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("caseInsensitive");
    // The 17 filters run with and without case folding. They mix equality, LIKE without a
    // wildcard, prefixes of several lengths and an accented prefix, since a whole-column run may
    // treat such shapes differently from a single row.
    const char* filters[] = {"NAME = 'kelvin'",     "NAME LIKE 'ke%'",   "NAME LIKE 's%'",
                             "NAME = 'ab'",         "NAME LIKE 'ab%'",   "NOT NAME LIKE 'ab%'",
                             "NAME NOT LIKE 'AB'",  "NAME LIKE 'abc'",   "NAME = ''",
                             "NAME LIKE 'abç%'",    "NAME LIKE '%'",     "NAME = 'ABÇ'",
                             "NAME LIKE 'abcdef%'", "NAME = 'ABCDEFGH'", "NAME LIKE '@%'",
                             "NAME LIKE '[%'",      "NAME = 'Zz'"};
    for (const char* f : filters)
        for (const bool ci : {false, true})
            QTest::newRow(qPrintable(
                QStringLiteral("%1%2").arg(QLatin1String(f), ci ? QStringLiteral(", ci") : QString())))
                << QString::fromUtf8(f) << ci;
}

// The filter run over a whole column keeps exactly the rows it accepts one by one, also for
// characters outside ASCII that fold to ASCII letters (the Kelvin sign, the long s).
void tst_FilterExpression::wholeColumnAgreesWithEachRow() {
    QFETCH(QString, filter);
    QFETCH(bool, caseInsensitive);
    std::vector<Column> columns(1, Column(FieldType::String));
    // @ and [ are the neighbours of A and Z in ASCII, and ` and { are the same characters with the
    // lower-case bit set. Folding by that bit alone would make '@%' accept "`b", so these values
    // show that only letters fold.
    const QStringList values{QStringLiteral("\u212Aelvin"),
                             QStringLiteral("kelvin"),
                             QStringLiteral("KELVIN"),
                             QStringLiteral("\u017Fanto"),
                             QStringLiteral("Santo"),
                             QStringLiteral("ab"),
                             QStringLiteral("a"),
                             QString(),
                             QStringLiteral("ÁB"),
                             QStringLiteral("abc"),
                             QStringLiteral("ABC"),
                             QStringLiteral("abç"),
                             QStringLiteral("ABÇ"),
                             QStringLiteral("aB\u212A"),
                             QStringLiteral("abcdefgh"),
                             QStringLiteral("ABCDEFGX"),
                             QStringLiteral("abcdefgH\u212A"),
                             QStringLiteral("@b"),
                             QStringLiteral("`b"),
                             QStringLiteral("[b"),
                             QStringLiteral("{b"),
                             QStringLiteral("zZ"),
                             QStringLiteral("[Z")};
    for (const QString& v : values)
        columns[0].AppendString(v);
    columns[0].AppendNull();
    // Values changed in place are read as they are now.
    columns[0].Set(1, QStringLiteral("ABCDEFGH"));
    // Null changes are covered both ways: the row that held "KELVIN" becomes null, and the last
    // row, appended as null, gets a value.
    columns[0].SetNull(2);
    columns[0].Set(columns[0].Size() - 1, QStringLiteral("zz"));
    // The resolver gives the filter a column position for each field name, 0 for NAME, and -1 for
    // a name it doesn't know.
    const FilterExpression e(
        filter, [](const QString& name) { return name == QLatin1String("NAME") ? 0 : -1; }, caseInsensitive);
    std::vector<int> expected, records;
    for (int rec = 0; rec < columns[0].Size(); ++rec) {
        records.push_back(rec);
        if (e.Matches(columns, rec)) expected.push_back(rec);
    }
    // Keep narrows the list of record numbers in place. It starts with all of them in rising order
    // and must leave them in that order, because the comparison goes item by item.
    e.Keep(columns, records);
    QCOMPARE(records, expected);
}
