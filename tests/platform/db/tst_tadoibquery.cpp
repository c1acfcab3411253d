// The dual-engine query on SQLite and on Firebird: dialect texts, bound parameters, batched
// fetching, trimming, read-only access and engine errors.

#include "DbEngines.h"
#include "domain/LookupQueries.h"
#include "platform/core/Errors.h"
#include "platform/db/TADOIBQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using zul::TADOIBQuery;
using zul::db::Dialect;

// Lets Dialect travel through a QTest data column; addColumn<Dialect> and QFETCH need the type
// known to the meta-type system before the class below uses it.
Q_DECLARE_METATYPE(Dialect)

class tst_TADOIBQuery : public QObject {
    Q_OBJECT

private:
    // Shared by all tests, while each test builds its own query objects. Apart from the T_CHAR
    // table added in initTestCase, tests rely on the seeded rows staying unchanged.
    dbtest::Engines m_engines;

    // Adds rows only: the caller must have declared the "engine" column first. With a tag the row
    // is called "sqlite/tag", without one just "sqlite".
    void engineRows(const char* tag = nullptr) {
        for (const QString& e : m_engines.Names())
            QTest::newRow(qPrintable(tag ? e + QLatin1Char('/') + QLatin1String(tag) : e)) << e;
    }

    // Every engine is addressed as the InterBase dialect, so the same text runs on SQLite and
    // Firebird. The sql argument becomes the default text; callers that pass {} must set SQL_IB
    // before opening. The caller owns the result.
    std::unique_ptr<TADOIBQuery> query(const QString& engine, const QStringList& sql) {
        auto q = std::make_unique<TADOIBQuery>();
        q->setObjectName(QStringLiteral("qryTeste"));
        q->SetConnection(m_engines.Db(engine), Dialect::InterBase);
        q->SQL = sql;
        return q;
    }

    // The client lookup as the InterBase databases run it.
    static QStringList pesqClieIB() {
        // A throwaway query is set up just to read its text. Only the SQL lines are returned, so
        // callers still have to set the parameter on their own query.
        zul::TADOIBQuery q;
        zul::domain::SetupQryPesqClie(q);
        return q.SQL_IB;
    }

private slots:
    void initTestCase() {
        m_engines.Init(QStringLiteral("query"));
        for (const QString& e : m_engines.Names()) {
            QSqlDatabase db = m_engines.Db(e);
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE T_CHAR (C CHAR(10), V VARCHAR(10))")));
            // Firebird pads the CHAR itself; SQLite stores what it is given.
            const QString c =
                e == QLatin1String("firebird") ? QStringLiteral("AB") : QStringLiteral("AB        ");
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO T_CHAR (C, V) VALUES (?, ?)")));
            q.addBindValue(c);
            // Blanks on both sides let fixedWidthPaddingTrimmed show that reading removes the
            // right-hand ones and keeps the left-hand ones.
            q.addBindValue(QStringLiteral("  CD  "));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }

    void cleanupTestCase() { m_engines.Cleanup(); }

    void firebirdServer() { dbtest::CheckFirebirdServer(); }

    void dialectChoice_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("texts"); // which texts the query holds: d(efault) o m i
        QTest::addColumn<Dialect>("dialect");
        QTest::addColumn<QString>("expected"); // the text that runs; empty: an error
        struct Case {
            const char *name, *texts;
            Dialect dialect;
            const char* expected;
        };
        // Each letter in texts puts one text into the query. "domi" holds all four, so the
        // dialect's own must win; "doi" under MSSQL has to fall back to d; "om" under InterBase
        // must fail rather than borrow the Oracle or MSSQL text.
        const Case cases[] = {
            {"own text wins: InterBase", "domi", Dialect::InterBase, "i"},
            {"own text wins: Oracle", "domi", Dialect::Oracle, "o"},
            {"own text wins: MSSQL", "domi", Dialect::MSSQL, "m"},
            {"default serves all: InterBase", "d", Dialect::InterBase, "d"},
            {"default serves all: Oracle", "d", Dialect::Oracle, "d"},
            {"default where MSSQL has none", "doi", Dialect::MSSQL, "d"},
            {"no default, no InterBase text", "om", Dialect::InterBase, ""},
            {"no text at all", "", Dialect::Oracle, ""},
        };
        for (const QString& e : m_engines.Names())
            for (const Case& c : cases)
                QTest::newRow(qPrintable(e + QLatin1Char('/') + QLatin1String(c.name)))
                    << e << QString::fromLatin1(c.texts) << c.dialect << QString::fromLatin1(c.expected);
    }

    void dialectChoice() {
        QFETCH(QString, engine);
        QFETCH(QString, texts);
        QFETCH(Dialect, dialect);
        QFETCH(QString, expected);
        // The text selects its own tag, so the value read back tells which one ran. Filtering on
        // branch 0001 gives a single row, and spreading the statement over three list entries
        // checks that they are joined with a separator.
        auto text = [](char tag) {
            return QStringList{QStringLiteral("SELECT '%1' AS T").arg(tag), QStringLiteral("FROM FILIAL"),
                               QStringLiteral("WHERE CDFILIAL = '0001'")};
        };
        TADOIBQuery q;
        q.setObjectName(QStringLiteral("qryDialeto"));
        // The dialect only chooses the text here, while the connection remains SQLite or Firebird.
        // That is how the Oracle and MSSQL choices can be tested without those servers.
        q.SetConnection(m_engines.Db(engine), dialect);
        if (texts.contains(QLatin1Char('d'))) q.SQL = text('d');
        if (texts.contains(QLatin1Char('o'))) q.SQL_ORACLE = text('o');
        if (texts.contains(QLatin1Char('m'))) q.SQL_MSSQL = text('m');
        if (texts.contains(QLatin1Char('i'))) q.SQL_IB = text('i');
        const QString error = dbtest::ErrorOf([&] { q.Open(); });
        if (expected.isEmpty()) {
            // With no usable text, the error has to name both the query object and the dialect, so
            // that a failing query can be found among many.
            QVERIFY2(error.contains(QLatin1String("qryDialeto")) &&
                         error.contains(zul::db::DialectName(dialect)),
                     qPrintable(error));
            QVERIFY(!q.Active());
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(q.FieldByName(QStringLiteral("T"))->AsString(), expected);
        }
    }

    void parameterValueArrivesIntact_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        struct Case {
            const char* name;
            QString value;
        };
        // The values contain characters that mean something to SQL, to LIKE or to parameter
        // parsing. ":P_OUTRO ?" in particular must not be taken for further placeholders, since it
        // is data and not part of the statement.
        const Case cases[] = {
            {"quotes", QStringLiteral("O'Brien \"x\" ''")},
            {"injection", QStringLiteral("0001' OR '1'='1'; DROP TABLE FILIAL; --")},
            {"wildcards", QStringLiteral("%_%")},
            {"placeholder text", QStringLiteral(":P_OUTRO ?")},
            {"accents", QStringLiteral("Conceição Ávila")},
            {"long text", QString(4000, QLatin1Char('x'))},
            {"blanks kept", QStringLiteral("  a  ")},
        };
        for (const QString& e : m_engines.Names())
            for (const Case& c : cases)
                QTest::newRow(qPrintable(e + QLatin1Char('/') + QLatin1String(c.name))) << e << c.value;
    }

    void parameterValueArrivesIntact() {
        QFETCH(QString, engine);
        QFETCH(QString, value);
        // PARAM returns its argument as a row, so the field shows the value as the engine received
        // it. P_V is both the parameter name and the alias of the row source, which also checks
        // that the two are kept apart.
        auto q =
            query(engine, {QStringLiteral("SELECT P_V.PARAM AS V"), QStringLiteral("FROM PARAM(:P_V) P_V")});
        q->AddField(zul::FieldDef(QStringLiteral("V")));
        q->ParamByName(QStringLiteral("P_V")).SetAsString(value);
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
        // Trailing blanks are trimmed like any fixed-width padding; the rest arrives as sent.
        QCOMPARE(q->FieldByName(QStringLiteral("V"))->AsString(),
                 value.endsWith(QLatin1Char(' ')) ? QStringLiteral("  a") : value);

        // One of the values contains DROP TABLE FILIAL. Counting the branches through a plain
        // QSqlQuery confirms, independently of the class under test, that the text was never
        // executed.
        QSqlQuery check(m_engines.Db(engine));
        QVERIFY(check.exec(QStringLiteral("SELECT COUNT(*) FROM FILIAL")) && check.next());
        QCOMPARE(check.value(0).toInt(), zul::schema::demo::BranchCount);
    }

    void hostileInscriptionMatchesNothing_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("value");
        for (const QString& e : m_engines.Names()) {
            QTest::newRow(qPrintable(e + QStringLiteral("/always true")))
                << e << QStringLiteral("' OR '1'='1");
            QTest::newRow(qPrintable(e + QStringLiteral("/percent"))) << e << QStringLiteral("%");
            // Would match every inscription beginning with 5299 if the lookup compared with LIKE
            // and let the wildcard through.
            QTest::newRow(qPrintable(e + QStringLiteral("/prefix and percent")))
                << e << QStringLiteral("5299%");
            QTest::newRow(qPrintable(e + QStringLiteral("/long"))) << e << QString(3000, QLatin1Char('9'));
            // Longer than Firebird's PARAM takes: an engine error there, never a truncated match.
            QTest::newRow(qPrintable(e + QStringLiteral("/overlong")))
                << e
                << QString::fromLatin1(zul::schema::demo::SharedInscription) +
                       QString(20000, QLatin1Char('9'));
        }
    }

    void hostileInscriptionMatchesNothing() {
        QFETCH(QString, engine);
        QFETCH(QString, value);
        auto q = query(engine, {});
        q->SQL_IB = pesqClieIB();
        q->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(value);
        const QString error = dbtest::ErrorOf([&] { q->Open(); });
        // The 3000-character value stays under the limit and must simply find nothing on both
        // engines. The overlong one exceeds 20000 characters: Firebird has to report truncation,
        // while SQLite accepts it and finds no row.
        if (engine == QLatin1String("firebird") && value.size() > 4000)
            QVERIFY2(error.contains(QLatin1String("truncation")), qPrintable(error));
        else
            QVERIFY2(error.isEmpty() && q->IsEmpty(), qPrintable(error));
    }

    void optionalParameterLookup_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("inscription");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        using namespace zul::schema::demo;
        for (const QString& e : m_engines.Names()) {
            QTest::newRow(qPrintable(e + QStringLiteral("/shared inscription")))
                << e << QString::fromLatin1(SharedInscription) << 3
                << QString::fromLatin1(SharedInscriptionLowestClient);
            const auto company = ClientOf(1);
            QTest::newRow(qPrintable(e + QStringLiteral("/one company")))
                << e << company.inscription << 1 << company.code;
            // Empty counts as absent: every client that has an inscription (client 4 has none).
            QTest::newRow(qPrintable(e + QStringLiteral("/empty lists all")))
                << e << QString() << dbtest::SeededClients - 1 << QStringLiteral("0000000001");
            QTest::newRow(qPrintable(e + QStringLiteral("/unknown")))
                << e << QStringLiteral("00000000000") << 0 << QString();
        }
    }

    void optionalParameterLookup() {
        QFETCH(QString, engine);
        QFETCH(QString, inscription);
        QFETCH(int, rows);
        QFETCH(QString, first);
        auto q = query(engine, {});
        q->SQL_IB = pesqClieIB();
        q->ParamByName(QStringLiteral("P_NRINSJURCLIE")).SetAsString(inscription);
        q->Open();
        // Read right after Open, without moving, so it checks that the query stands on the first
        // row. In the unknown case there is no row, and the field must give an empty string
        // instead of throwing.
        QCOMPARE(q->FieldByName(QStringLiteral("CDCLIENTE"))->AsString(), first);
        QCOMPARE(q->RecordCount(), rows);
        // Only the shared inscription yields three rows. First() makes the walk start at the top
        // whatever the checks above did to the position.
        if (rows == 3) {
            QStringList codes;
            for (q->First(); !q->Eof(); q->Next())
                codes << q->FieldByName(QStringLiteral("CDCLIENTE"))->AsString();
            QCOMPARE(codes.join(QLatin1Char(',')), QStringLiteral("0000000002,0000000005,0000000009"));
        }
    }

    void repeatedParameterTakesOneValue_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void repeatedParameterTakesOneValue() {
        QFETCH(QString, engine);
        // Branch 0001 matches the first condition and 0002 to 0004 the second, so all four appear
        // only if both occurrences of :P_CD receive the value. The name inside the comment must
        // not become a parameter, and the line break after it must survive, or ORDER BY would be
        // commented out too.
        auto q =
            query(engine,
                  {QStringLiteral("SELECT CDFILIAL FROM FILIAL"),
                   QStringLiteral("WHERE (CDFILIAL = :P_CD) OR (CDFILCENTZUL = :P_CD) -- :P_NAO_E_PARAMETRO"),
                   QStringLiteral("ORDER BY CDFILIAL")});
        // The lower-case name checks that parameters are found regardless of case.
        q->ParamByName(QStringLiteral("p_cd")).SetAsString(QStringLiteral("0001"));
        q->Open();
        QStringList codes;
        for (; !q->Eof(); q->Next())
            codes << q->FieldByName(QStringLiteral("CDFILIAL"))->AsString();
        QCOMPARE(codes, (QStringList{"0001", "0002", "0003", "0004"}));
        QVERIFY(!dbtest::ErrorOf([&] { q->ParamByName(QStringLiteral("P_NAO_E_PARAMETRO")); }).isEmpty());
    }

    void rowsArriveInBatches_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void rowsArriveInBatches() {
        QFETCH(QString, engine);
        auto q =
            query(engine, {QStringLiteral("SELECT CDCLIENTE, NMRAZSOCCLIE FROM CLIENTE ORDER BY CDCLIENTE")});
        q->Open();
        // Open fetches one batch only. The batch is 256 rows, as the move below shows: from row 1,
        // moving by one batch lands on client 257, the first row of the second batch, and brings
        // the fetched count to 512.
        QCOMPARE(q->FetchedRowCount(), TADOIBQuery::BatchSize);
        QVERIFY(q->CanFetchMore());
        QCOMPARE(q->FieldByName(QStringLiteral("CDCLIENTE"))->AsString(), QStringLiteral("0000000001"));
        q->MoveBy(TADOIBQuery::BatchSize);
        QCOMPARE(q->FetchedRowCount(), 2 * TADOIBQuery::BatchSize);
        QCOMPARE(q->FieldByName(QStringLiteral("CDCLIENTE"))->AsString(), QStringLiteral("0000000257"));
        // Reaching the end forces the remaining rows in, after which nothing is left to fetch.
        q->Last();
        QCOMPARE(q->FetchedRowCount(), dbtest::SeededClients);
        QCOMPARE(q->RecNo(), dbtest::SeededClients);
        QVERIFY(!q->CanFetchMore());
        QCOMPARE(q->FieldByName(QStringLiteral("CDCLIENTE"))->AsString(), QStringLiteral("0000002000"));
        q->Close();
        q->Open();
        QCOMPARE(q->FetchedRowCount(), TADOIBQuery::BatchSize);
        // After reopening, only 256 rows are held, so Locate has to keep fetching until the sixth
        // batch, which covers rows 1281 to 1536. RecNo counts from 1.
        QVERIFY(q->Locate(QStringLiteral("CDCLIENTE"), QStringLiteral("0000001500")));
        QCOMPARE(q->RecNo(), 1500);
    }

    void queriesKeepTheirOwnCursor_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void queriesKeepTheirOwnCursor() {
        QFETCH(QString, engine);
        auto clients = query(engine, {QStringLiteral("SELECT CDCLIENTE FROM CLIENTE ORDER BY CDCLIENTE")});
        auto branches = query(engine, {QStringLiteral("SELECT CDFILIAL FROM FILIAL ORDER BY CDFILIAL")});
        clients->Open();
        branches->Open();
        // The order matters: clients still has unfetched rows while branches is read to its end.
        // If the two shared a cursor, the clients' Last() could not reach all 2000 rows
        // afterwards.
        branches->Last();
        clients->Last();
        QCOMPARE(clients->RecordCount(), dbtest::SeededClients);
        QCOMPARE(branches->FieldByName(QStringLiteral("CDFILIAL"))->AsString(), QStringLiteral("0020"));
    }

    void fixedWidthPaddingTrimmed_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void fixedWidthPaddingTrimmed() {
        QFETCH(QString, engine);
        auto q = query(engine, {QStringLiteral("SELECT C, V FROM T_CHAR")});
        q->Open();
        // The CHAR(10) column holds AB and eight blanks, and all eight go. The VARCHAR value loses
        // its two trailing blanks as well, although they were stored as data.
        QCOMPARE(q->FieldByName(QStringLiteral("C"))->AsString(), QStringLiteral("AB"));
        QCOMPARE(q->FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("  CD"));
    }

    void fieldsBoundByName_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void fieldsBoundByName() {
        QFETCH(QString, engine);
        auto q = query(
            engine, {QStringLiteral(
                        "SELECT CDFILIAL, NMFILIAL, IDFILCENTZUL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL")});
        // The declared order differs from the SELECT order, so values must be matched by name;
        // matching by position would put the code into NMFILIAL. IDFILCENTZUL is not declared and
        // gets an automatic field after the declared ones.
        q->AddField(zul::FieldDef(QStringLiteral("NMFILIAL"), zul::FieldType::String, 30));
        q->AddField(zul::FieldDef(QStringLiteral("CDFILIAL"), zul::FieldType::String, 4)
                        .Label(QStringLiteral("Código")));
        q->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(QStringLiteral("0001"));
        q->Open();
        QCOMPARE(q->FieldNames(), (QStringList{"NMFILIAL", "CDFILIAL", "IDFILCENTZUL"}));
        QCOMPARE(q->Fields(0)->AsString(), QStringLiteral("Central Norte"));
        QCOMPARE(q->Fields(1)->AsString(), QStringLiteral("0001"));
        QCOMPARE(q->Fields(2)->AsString(), QStringLiteral("S"));
        q->Close();
        QCOMPARE(q->FieldCount(), 2); // the automatic field goes with the rows

        // This field is declared but missing from the SELECT, so Open must fail, name the field
        // and leave the query closed.
        q->AddField(zul::FieldDef(QStringLiteral("CDFILCENTZUL"), zul::FieldType::String, 4));
        const QString error = dbtest::ErrorOf([&] { q->Open(); });
        QVERIFY2(error.contains(QLatin1String("CDFILCENTZUL")), qPrintable(error));
        QVERIFY(!q->Active());
    }

    void nothingIsWrittenThroughIt_data() {
        QTest::addColumn<QString>("engine");
        engineRows();
    }

    void nothingIsWrittenThroughIt() {
        QFETCH(QString, engine);
        auto q = query(engine, {QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL ORDER BY CDFILIAL")});
        q->Open();
        // Each attempt must raise an error and leave the query in Browse, so that a refused Edit
        // or Insert does not leave it half-way into a change. The last entry assigns a field
        // directly, without calling Edit first.
        const std::function<void()> writes[] = {
            [&] { q->Insert(); }, [&] { q->Append(); }, [&] { q->Edit(); }, [&] { q->Delete(); },
            [&] { q->FieldByName(QStringLiteral("NMFILIAL"))->SetAsString(QStringLiteral("x")); }};
        for (const auto& w : writes) {
            QVERIFY(!dbtest::ErrorOf(w).isEmpty());
            QCOMPARE(q->State(), zul::DataSetState::Browse);
        }
        // The row in memory must also be untouched, not just the table.
        QCOMPARE(q->FieldByName(QStringLiteral("NMFILIAL"))->AsString(), QStringLiteral("Central Norte"));
    }

    void engineErrorCarriesEngineMessage_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("mentions");
        for (const QString& e : m_engines.Names()) {
            QTest::newRow(qPrintable(e + QStringLiteral("/unknown column")))
                << e << QStringLiteral("SELECT NAOEXISTE FROM FILIAL") << QStringLiteral("NAOEXISTE");
            QTest::newRow(qPrintable(e + QStringLiteral("/unknown table")))
                << e << QStringLiteral("SELECT * FROM TABELA_AUSENTE") << QStringLiteral("TABELA_AUSENTE");
        }
    }

    void engineErrorCarriesEngineMessage() {
        QFETCH(QString, engine);
        QFETCH(QString, sql);
        QFETCH(QString, mentions);
        auto q = query(engine, {sql});
        // Stays empty if Open does not throw, which fails the check below. Catching only
        // EDatabaseError also makes the exception type part of what is tested.
        QString message;
        try {
            q->Open();
        } catch (const zul::EDatabaseError& e) {
            message = e.Message();
        }
        // Both engines quote the offending identifier in their own wording, so only the name is
        // looked for, in any letter case.
        QVERIFY2(message.contains(mentions, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY(!q->Active());
    }

    void closedConnectionIsAClearError() {
        TADOIBQuery q;
        q.setObjectName(QStringLiteral("qrySemConexao"));
        // An invalid connection belongs to no engine, so the test needs no engine rows. The error
        // must carry the object name, as there is no engine message to identify the query by.
        q.SetConnection(QSqlDatabase(), Dialect::InterBase);
        q.SQL = QStringList{QStringLiteral("SELECT 1 AS X")};
        const QString error = dbtest::ErrorOf([&] { q.Open(); });
        QVERIFY2(error.contains(QLatin1String("qrySemConexao")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_TADOIBQuery)
#include "tst_tadoibquery.moc"
