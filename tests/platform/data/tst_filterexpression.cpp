// The filter language: which rows a filter keeps, and the errors malformed filters give.

#include "DataSetFixture.h"
#include "platform/data/FilterExpression.h"

#include <QtTest>

using namespace zul;

class tst_FilterExpression : public QObject {
    Q_OBJECT
private slots:
    void rowsKept_data();
    void rowsKept();
    void malformedFilterNamesThePosition_data();
    void malformedFilterNamesThePosition();
    void malformedFilterLeavesTheDataSetAsItWas();
    void filterPersistsAcrossCloseAndReload();
    void likeMatch_data();
    void likeMatch();
    void quotedLiteralRoundTrips();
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
    QTest::newRow("like prefix, case-sensitive") << "NAME LIKE 'ab%'" << false << "0002";
    QTest::newRow("like prefix, case-insensitive") << "NAME LIKE 'ab%'" << true << "0001 0002";
    QTest::newRow("like underscore") << "CODE LIKE '00_2'" << false << "0002 0042";
    QTest::newRow("like inner percent") << "NAME LIKE 'B%n%'" << false << "0042";
    QTest::newRow("like contains") << "NAME LIKE '%an%'" << false << "0042";
    QTest::newRow("like without wildcard is equality") << "NAME LIKE 'Banana'" << false << "0042";
    QTest::newRow("not like") << "NOT NAME LIKE 'A%'" << false << "0002 0042 0100 0200";
    QTest::newRow("infix not like") << "NAME NOT LIKE 'A%'" << false << "0002 0042 0100 0200";
    QTest::newRow("and, or, parentheses")
        << "(CODE = '0001' OR CODE = '0042') AND NAME LIKE 'B%'" << false << "0042";
    QTest::newRow("and binds tighter than or")
        << "CODE = '0001' OR CODE = '0042' AND NAME LIKE 'X%'" << false << "0001";
    QTest::newRow("is null") << "NAME IS NULL" << false << "0100";
    QTest::newRow("is not null") << "NAME IS NOT NULL" << false << "0001 0002 0042 0200";
    QTest::newRow("doubled quote is one quote") << "NAME = 'O''Neil'" << false << "0200";
    QTest::newRow("quote inside a prefix") << "NAME LIKE 'O''%'" << false << "0200";
    QTest::newRow("keywords in any case") << "code = '0001' or Code = '0002'" << false << "0001 0002";
    QTest::newRow("case-insensitive equality") << "NAME = 'BANANA'" << true << "0042";
    QTest::newRow("accented letters fold") << "NAME LIKE 'ABÓ%'" << true << "0002";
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
    QCOMPARE(ds->RecordCount(), kept.isEmpty() ? 0 : int(kept.split(u' ').size()));
}

void tst_FilterExpression::malformedFilterNamesThePosition_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    QTest::newRow("unterminated literal") << "CODE = 'abc"
                                          << "posição 8";
    QTest::newRow("missing operand") << "CODE = "
                                     << "posição 8";
    QTest::newRow("unknown field") << "NOPE = 'x'"
                                   << "campo 'NOPE' desconhecido";
    QTest::newRow("missing closing parenthesis") << "(CODE = 'a'"
                                                 << "esperado ')'";
    QTest::newRow("trailing garbage") << "CODE = 'a' 'b'"
                                      << "posição 12";
    QTest::newRow("stray character") << "CODE = 'a' ; drop"
                                     << "posição 12";
    QTest::newRow("is without null") << "CODE IS 'a'"
                                     << "NULL";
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
    QVERIFY_THROWS_EXCEPTION(EParseError, ds->SetFilter("CODE = "));
    QCOMPARE(ds->Filter(), QString("CODE = 'B'"));
    QCOMPARE(fixture::codes(*ds), QString("B"));
}

void tst_FilterExpression::filterPersistsAcrossCloseAndReload() {
    auto ds = fixture::codesDataSet();
    ds->SetFilterOptions(FilterOption::CaseInsensitive);
    ds->SetFilter("CODE = 'b'");
    ds->SetFiltered(true);
    ds->SetData(fixture::codesPacket({"A", "B"}));
    QCOMPARE(fixture::codes(*ds), QString("B"));
    ds->Close();
    QVERIFY(ds->Filtered());
    QCOMPARE(ds->Filter(), QString("CODE = 'b'"));
    ds->SetData(fixture::codesPacket({"B", "C", "B"}));
    QCOMPARE(fixture::codes(*ds), QString("B B"));
    QVERIFY(ds->GetFilterOptions().testFlag(FilterOption::CaseInsensitive));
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
    QTest::newRow("backtracking") << "aXbXc"
                                  << "a%b%c" << true;
    QTest::newRow("backtracking fails") << "aXbXd"
                                        << "a%b%c" << false;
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
    const QString hostile = "x' OR CODE <> '";
    auto ds = fixture::codesDataSet();
    ds->SetData(fixture::codesPacket({"A", "B"}, {"x' OR CODE <> '", "other"}));
    ds->SetFilter("NAME = " + FilterExpression::QuotedLiteral(hostile));
    ds->SetFiltered(true);
    QCOMPARE(fixture::codes(*ds), QString("A"));
}

QTEST_GUILESS_MAIN(tst_FilterExpression)
#include "tst_filterexpression.moc"
