// The lookups' texts, line by line for every dialect, the text each dialect runs, and their fields.

#include "domain/LookupQueries.h"
#include "platform/core/Errors.h"

#include <QTest>
#include <functional>

using namespace zul;
using namespace zul::domain;

namespace {

using Setup = std::function<void(TADOIBQuery&)>;

// All four text properties hold this same list. With P_TCDFILIAL equal to 'T' the second condition
// holds for every row and the code no longer filters; with any other value only the code decides.
const QStringList Filial{
    "SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL",
    "FROM FILIAL",
    "WHERE ((CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T'))",
    "ORDER BY CDFILIAL",
};
// The parameter occurs once, in FROM, where PARAM hands it back as a column of the same name; the
// WHERE clause reads P_CDFILIAL.PARAM instead of the parameter itself. Leading spaces are part of
// the expected text, since lines are compared exactly.
const QStringList CentralIB{
    "SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL",
    "FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL",
    "WHERE (CDFILIAL = NVLSTR(P_CDFILIAL.PARAM, CDFILIAL)) AND",
    "      (IDFILCENTZUL = 'S')",
    "ORDER BY CDFILIAL",
};
// Binds the parameter directly inside NVL, so FROM needs no PARAM source.
const QStringList CentralOracle{
    "SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL",
    "FROM FILIAL",
    "WHERE (CDFILIAL = NVL(:P_CDFILIAL, CDFILIAL)) AND",
    "      (IDFILCENTZUL = 'S')",
    "ORDER BY CDFILIAL",
};
// Differs from the Oracle text in one word, ISNULL for NVL.
const QStringList CentralMssql{
    "SELECT CDFILIAL, NMFILIAL, IDCNTRRESC, IDFILCENTZUL, CDFILCENTZUL",
    "FROM FILIAL",
    "WHERE (CDFILIAL = ISNULL(:P_CDFILIAL, CDFILIAL)) AND",
    "      (IDFILCENTZUL = 'S')",
    "ORDER BY CDFILIAL",
};
// Plain SQL with no null-replacing function, so one text serves every dialect.
const QStringList FiliaisAgre{
    "SELECT CDFILIAL, NMFILIAL",
    "FROM FILIAL",
    "WHERE (CDFILCENTZUL = :P_CDFILCENTZUL)",
    "ORDER BY CDFILIAL",
};
// Laid out in columns to save space, but the order is left to right, then down: after "SELECT"
// come the code, the inscription, the kind and the name.
const QStringList PesqClieOracle{
    "SELECT",           "   CDCLIENTE,",   "   NRINSJURCLIE,",
    "   IDTPIJURCLIE,", "   NMRAZSOCCLIE", "FROM",
    "   CLIENTE",       "WHERE",           "  (NRINSJURCLIE = NVL(:P_NRINSJURCLIE, NRINSJURCLIE))",
    "ORDER BY",         "   CDCLIENTE",
};
// The same eleven lines as for Oracle, with ISNULL in the condition.
const QStringList PesqClieMssql{
    "SELECT",           "   CDCLIENTE,",   "   NRINSJURCLIE,",
    "   IDTPIJURCLIE,", "   NMRAZSOCCLIE", "FROM",
    "   CLIENTE",       "WHERE",           "  (NRINSJURCLIE = ISNULL(:P_NRINSJURCLIE, NRINSJURCLIE))",
    "ORDER BY",         "   CDCLIENTE",
};
// One line longer than the other two, because PARAM joins CLIENTE in the FROM clause.
const QStringList PesqClieIB{
    "SELECT",
    "   CDCLIENTE,",
    "   NRINSJURCLIE,",
    "   IDTPIJURCLIE,",
    "   NMRAZSOCCLIE",
    "FROM",
    "   CLIENTE,",
    "   PARAM(:P_NRINSJURCLIE) P_NRINSJURCLIE",
    "WHERE",
    "  (NRINSJURCLIE = NVLSTR(P_NRINSJURCLIE.PARAM, NRINSJURCLIE))",
    "ORDER BY",
    "   CDCLIENTE",
};

} // namespace

// Lets the setup functions travel through Qt Test's data tables as column values.
Q_DECLARE_METATYPE(Setup)

class tst_LookupQueries : public QObject {
    Q_OBJECT

private slots:
    // Slot order is run order. The first three pairs look at the texts, the choice of text and the
    // metadata; the last slot stands alone because it needs two setups on one query.
    void queriesHoldTheirTextsLineByLine_data();
    void queriesHoldTheirTextsLineByLine();
    void eachDialectRunsItsTextOrTheDefault_data();
    void eachDialectRunsItsTextOrTheDefault();
    void queriesAreNamedReadOnlyClosedWithTheirFields_data();
    void queriesAreNamedReadOnlyClosedWithTheirFields();
    void setupReplacesWhatTheQueryHeld();
};

// The columns follow the four text properties: the default first, then Oracle, SQL Server and
// InterBase. The three ways of filling them all occur.
void tst_LookupQueries::queriesHoldTheirTextsLineByLine_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QStringList>("oracle");
    QTest::addColumn<QStringList>("mssql");
    QTest::addColumn<QStringList>("interbase");
    // Setup(...) is spelled out because a data table takes a value only of its column's declared
    // type, and a bare function is not a std::function.
    QTest::newRow("qryFilial") << Setup(SetupQryFilial) << Filial << Filial << Filial << Filial;
    QTest::newRow("qryCentral") << Setup(SetupQryCentral) << CentralIB << CentralOracle << CentralMssql
                                << CentralIB;
    // Only the default is filled; the empty lists assert that the dialect texts are left empty.
    QTest::newRow("qryFiliaisAgre") << Setup(SetupQryFiliaisAgre) << FiliaisAgre << QStringList()
                                    << QStringList() << QStringList();
    // The reverse case: no default at all, so each dialect depends on its own text.
    QTest::newRow("qryPesqClie") << Setup(SetupQryPesqClie) << QStringList() << PesqClieOracle
                                 << PesqClieMssql << PesqClieIB;
}

void tst_LookupQueries::queriesHoldTheirTextsLineByLine() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, sql);
    QFETCH(QStringList, oracle);
    QFETCH(QStringList, mssql);
    QFETCH(QStringList, interbase);
    TADOIBQuery query;
    setup(query);
    // Compared as lists, so a joined or split line fails even where the SQL would mean the same.
    QCOMPARE(query.SQL, sql);
    QCOMPARE(query.SQL_ORACLE, oracle);
    QCOMPARE(query.SQL_MSSQL, mssql);
    QCOMPARE(query.SQL_IB, interbase);
}

void tst_LookupQueries::eachDialectRunsItsTextOrTheDefault_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QStringList>("text");
    // The dialect goes into the table as an int, which Qt already knows, so this file needs no
    // metatype declaration for it; the test casts it back.
    const int ora = int(db::Dialect::Oracle), ms = int(db::Dialect::MSSQL), ib = int(db::Dialect::InterBase);
    QTest::newRow("qryCentral oracle") << Setup(SetupQryCentral) << ora << CentralOracle;
    QTest::newRow("qryCentral mssql") << Setup(SetupQryCentral) << ms << CentralMssql;
    QTest::newRow("qryCentral interbase") << Setup(SetupQryCentral) << ib << CentralIB;
    // These three rows cover the fallback: with the dialect texts empty, the default must be the
    // one that runs.
    QTest::newRow("qryFiliaisAgre oracle") << Setup(SetupQryFiliaisAgre) << ora << FiliaisAgre;
    QTest::newRow("qryFiliaisAgre mssql") << Setup(SetupQryFiliaisAgre) << ms << FiliaisAgre;
    QTest::newRow("qryFiliaisAgre interbase") << Setup(SetupQryFiliaisAgre) << ib << FiliaisAgre;
    QTest::newRow("qryPesqClie oracle") << Setup(SetupQryPesqClie) << ora << PesqClieOracle;
    QTest::newRow("qryPesqClie mssql") << Setup(SetupQryPesqClie) << ms << PesqClieMssql;
    QTest::newRow("qryPesqClie interbase") << Setup(SetupQryPesqClie) << ib << PesqClieIB;
}

void tst_LookupQueries::eachDialectRunsItsTextOrTheDefault() {
    QFETCH(Setup, setup);
    QFETCH(int, dialect);
    QFETCH(QStringList, text);
    TADOIBQuery query;
    setup(query);
    // An invalid connection is enough, because the query is never opened; only the dialect matters
    // for choosing the text.
    query.SetConnection(QSqlDatabase(), static_cast<db::Dialect>(dialect));
    QCOMPARE(query.ActiveText(), text);
}

void tst_LookupQueries::queriesAreNamedReadOnlyClosedWithTheirFields_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("params");
    // Shared by qryFilial and qryCentral, which select the same five columns.
    const QStringList filial{"CDFILIAL", "NMFILIAL", "IDCNTRRESC", "IDFILCENTZUL", "CDFILCENTZUL"};
    QTest::newRow("qryFilial") << Setup(SetupQryFilial) << "qryFilial" << filial
                               << QStringList{"P_CDFILIAL", "P_TCDFILIAL"};
    QTest::newRow("qryCentral") << Setup(SetupQryCentral) << "qryCentral" << filial
                                << QStringList{"P_CDFILIAL"};
    QTest::newRow("qryFiliaisAgre") << Setup(SetupQryFiliaisAgre) << "qryFiliaisAgre"
                                    << QStringList{"CDFILIAL", "NMFILIAL"} << QStringList{"P_CDFILCENTZUL"};
    // The fields put the kind before the inscription while the texts select them the other way
    // round, so fields must be matched to columns by name.
    QTest::newRow("qryPesqClie") << Setup(SetupQryPesqClie) << "qryPesqClie"
                                 << QStringList{"CDCLIENTE", "IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"}
                                 << QStringList{"P_NRINSJURCLIE"};
}

// Everything here is checked without a connection, so names, fields and parameters have to be
// ready after setup alone.
void tst_LookupQueries::queriesAreNamedReadOnlyClosedWithTheirFields() {
    QFETCH(Setup, setup);
    QFETCH(QString, name);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, params);
    TADOIBQuery query;
    setup(query);
    QCOMPARE(query.objectName(), name);
    QVERIFY(query.ReadOnly());
    QVERIFY(!query.Active());
    QCOMPARE(query.FieldNames(), fields);
    // An unknown name makes ParamByName throw, so getting the same name back shows that setup
    // produced the parameter.
    for (const QString& p : params)
        QCOMPARE(query.ParamByName(p).Name(), p);
    // This name occurs in none of the texts, and asking for it must raise an error instead of
    // creating a parameter.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.ParamByName(QStringLiteral("P_NENHUM")));
}

// A query set up twice keeps one set of fields and only the texts of the last setup.
void tst_LookupQueries::setupReplacesWhatTheQueryHeld() {
    TADOIBQuery query;
    // qryCentral comes first because it fills the default text, which qryPesqClie leaves empty; a
    // leftover would show in SQL.
    SetupQryCentral(query);
    SetupQryPesqClie(query);
    QCOMPARE(query.objectName(), QStringLiteral("qryPesqClie"));
    QVERIFY(query.SQL.isEmpty());
    QCOMPARE(query.SQL_IB, PesqClieIB);
    // Four fields are those of qryPesqClie alone; had the five of qryCentral stayed, there would
    // be nine.
    QCOMPARE(query.FieldCount(), 4);
}

// The texts are checked without any database, so this program needs no server, file or GUI.
QTEST_GUILESS_MAIN(tst_LookupQueries)
#include "tst_lookupqueries.moc"
