// The schema scripts and the demo data on every engine: the facts tests rely on, valid
// inscriptions, determinism, and the constraints that guard the association table.

#include "DbEngines.h"
#include "domain/CheckDigits.h"
#include "platform/core/Errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace zul::schema;

// Tests that touch a database come in pairs: the _data function adds rows carrying an engine name,
// and the test of the same name fetches it and opens that engine through m_engines. The databases
// are filled once in initTestCase and shared by every test, so a test must leave the rows as it
// found them; those that write expect to be refused.
class tst_Schema : public QObject {
    Q_OBJECT

private:
    dbtest::Engines m_engines;

    // Returns the first column of each row as text. NULL becomes "<null>" so that it stays
    // distinct from an empty string. A failing statement only logs a warning and yields an empty
    // list, which then shows up as a mismatch in the caller's comparison.
    QStringList column(const QString& engine, const QString& sql) {
        QSqlQuery q(m_engines.Db(engine));
        q.setForwardOnly(true);
        if (!q.exec(sql)) qWarning() << q.lastError().text();
        QStringList out;
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out;
    }

    // Binds the values by position, in list order, and returns an empty string on success, so
    // callers test for a refusal with !isEmpty().
    QString execError(const QString& engine, const QString& sql, const QVariantList& values) {
        QSqlQuery q(m_engines.Db(engine));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() ? QString() : q.lastError().text();
    }

    // Declares the column as well as the rows, so a _data function that needs more columns cannot
    // simply add to it. It depends on initTestCase having run, which QtTest does before calling
    // the first _data function.
    void engineRows() {
        QTest::addColumn<QString>("engine");
        for (const QString& e : m_engines.Names())
            QTest::newRow(qPrintable(e)) << e;
    }

private slots:
    void initTestCase() { m_engines.Init(QStringLiteral("schema")); }
    void cleanupTestCase() { m_engines.Cleanup(); }
    void firebirdServer() { dbtest::CheckFirebirdServer(); }

    void splitHonoursTerminators() {
        // Between the two SET TERM lines only ^ ends a statement, so the semicolon after X = 1
        // stays inside the procedure body. The expected list has no comments, SET TERM lines or
        // COMMIT, while '--;' survives because it sits inside a string literal.
        const QStringList s = SplitStatements(
            QStringLiteral("-- comment\nCREATE TABLE A (X VARCHAR(1)); -- trailing\n\nSET TERM ^ ;\n"
                           "CREATE PROCEDURE P AS BEGIN\n  X = 1;\nEND^\nSET TERM ; ^\nCOMMIT;\nINSERT INTO "
                           "A VALUES ('--;');\n"));
        QCOMPARE(s,
                 (QStringList{"CREATE TABLE A (X VARCHAR(1))", "CREATE PROCEDURE P AS BEGIN\n  X = 1;\nEND",
                              "INSERT INTO A VALUES ('--;')"}));
    }

    void demoFacts_data() { engineRows(); }

    void demoFacts() {
        QFETCH(QString, engine);
        using namespace demo;
        auto one = [&](const QString& sql) { return column(engine, sql).join(QLatin1Char(',')); };
        QCOMPARE(one("SELECT CDFILIAL FROM FILIAL WHERE IDFILCENTZUL = 'S' ORDER BY CDFILIAL"),
                 QStringLiteral("0001,0005,0010"));
        QCOMPARE(one(QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDFILCENTZUL = '%1' ORDER BY CDFILIAL")
                         .arg(CentralWithBranches)),
                 QStringLiteral("0002,0003,0004"));
        // Unlike the previous list, this one includes 0005, which is also one of the centrals
        // found by the first query.
        QCOMPARE(one(QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE CDFILCENTZUL = '%1' ORDER BY CDFILIAL")
                         .arg(CentralSelfAggregated)),
                 QStringLiteral("0005,0006,0007"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILCENTZUL = '%1'")
                         .arg(CentralWithoutBranches)),
                 QStringLiteral("0"));
        QCOMPARE(one(QStringLiteral("SELECT CDFILCENTZUL FROM FILIAL WHERE CDFILIAL = '%1'")
                         .arg(BranchWithoutCentral)),
                 QStringLiteral("<null>"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM TIPOCARDSERV WHERE CDFILIAL = '%1'")
                         .arg(BranchWithoutOfferings)),
                 QStringLiteral("0"));
        QCOMPARE(one("SELECT CDTIPOSERV FROM TIPOCARDSERV WHERE CDFILIAL = '0002' ORDER BY CDTIPOSERV"),
                 QStringLiteral("ALMOCO-S01,CAFE-S01,LANCHE-S02"));
        QCOMPARE(
            one(QStringLiteral("SELECT CDCLIENTE FROM CLIENTE WHERE NRINSJURCLIE = '%1' ORDER BY CDCLIENTE")
                    .arg(SharedInscription)),
            QStringLiteral("0000000002,0000000005,0000000009"));
        // The expected text is two rows joined by a comma: "<null>" for the client without an
        // inscription, then nothing for the one whose inscription is empty. An engine or seed that
        // merged the two cases would fail here.
        QCOMPARE(
            one(QStringLiteral(
                    "SELECT NRINSJURCLIE FROM CLIENTE WHERE CDCLIENTE IN ('%1', '%2') ORDER BY CDCLIENTE")
                    .arg(ClientNullInscription, ClientEmptyInscription)),
            QStringLiteral("<null>,"));
    }

    void namesFillTheirColumns_data() { engineRows(); }

    void namesFillTheirColumns() {
        QFETCH(QString, engine);
        // SQLite has no CHAR_LENGTH; its LENGTH counts characters of text, as CHAR_LENGTH does on
        // Firebird, so both give the same figures for accented names.
        const QString len =
            engine == QLatin1String("sqlite") ? QStringLiteral("LENGTH") : QStringLiteral("CHAR_LENGTH");
        QCOMPARE(column(engine, QStringLiteral("SELECT MAX(%1(NMTIPOCARD)) FROM TIPOCARD").arg(len)),
                 QStringList{"100"});
        QCOMPARE(column(engine, QStringLiteral("SELECT MAX(%1(NMSERVICO)) FROM SERVFILI").arg(len)),
                 QStringList{"40"});
        // ALMOCO-S01 reaches the 10: six letters, the hyphen and three more characters.
        QCOMPARE(column(engine, QStringLiteral("SELECT MAX(%1(CDTIPOSERV)) FROM TIPOCARDSERV").arg(len)),
                 QStringList{"10"});
    }

    void clientsMatchTheGeneratorAndAreValid_data() { engineRows(); }

    void clientsMatchTheGeneratorAndAreValid() {
        QFETCH(QString, engine);
        QSqlQuery q(m_engines.Db(engine));
        q.setForwardOnly(true);
        QVERIFY(q.exec(QStringLiteral(
            "SELECT CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE FROM CLIENTE ORDER BY CDCLIENTE")));
        int n = 0, persons = 0, companies = 0;
        QStringList problems;
        while (q.next()) {
            // Row and generator advance together, so the nth row in code order must be client n. A
            // missing row would shift all later ones and report each of them as different.
            const demo::Client c = demo::ClientOf(++n);
            const QString ins = q.value(2).toString();
            // Null is compared separately because toString() turns both NULL and an empty value
            // into an empty string.
            if (q.value(0).toString() != c.code || q.value(1).toString() != c.kind || ins != c.inscription ||
                q.value(2).isNull() != c.nullInscription || q.value(3).toString() != c.name)
                problems << c.code + QStringLiteral(": differs from the generator");
            // Clients with no inscription have no check digits to verify and count neither as
            // persons nor as companies.
            if (ins.isEmpty()) continue;
            const bool ok =
                c.kind == QLatin1String("F") ? zul::domain::CpfValido(ins) : zul::domain::CnpjValido(ins);
            if (!ok) problems << c.code + QStringLiteral(": invalid ") + ins;
            (c.kind == QLatin1String("F") ? persons : companies)++;
        }
        QCOMPARE(problems, QStringList());
        QCOMPARE(n, dbtest::SeededClients);
        // Integer division sets the limits: with 2000 clients, more than 1000 must be persons and
        // more than 400 companies.
        QVERIFY(persons > n / 2 && companies > n / 5);
    }

    void checkDigits_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("cpf");
        QTest::addColumn<bool>("valid");
        // For 529982247 the weights 10 down to 2 give 295, remainder 7 short of nothing but 9
        // modulo 11, so the first digit is 11 - 9 = 2. Including it, weights 11 down to 2 give
        // 347, remainder 6, so the second is 5.
        QTest::newRow("cpf ok") << "52998224725" << true << true;
        QTest::newRow("cpf wrong digit") << "52998224724" << true << false;
        // Repeated digits satisfy the arithmetic: nine ones give 54, remainder 10, hence digit 1,
        // and the second sum of 65 gives 1 again. Only a separate rule can reject them.
        QTest::newRow("cpf all same") << "11111111111" << true << false;
        QTest::newRow("cpf short") << "5299822472" << true << false;
        QTest::newRow("cnpj ok") << "11222333000181" << false << true;
        QTest::newRow("cnpj wrong digit") << "11222333000182" << false << false;
        QTest::newRow("cnpj letters") << "1122233300018A" << false << false;
    }

    void checkDigits() {
        QFETCH(QString, digits);
        QFETCH(bool, cpf);
        QFETCH(bool, valid);
        QCOMPARE(cpf ? zul::domain::CpfValido(digits) : zul::domain::CnpjValido(digits), valid);
    }

    void generatorIsDeterministic() {
        QCOMPARE(demo::ClientOf(777, 3).inscription, demo::ClientOf(777, 3).inscription);
        QVERIFY(demo::ClientOf(777, 3).inscription != demo::ClientOf(777, 4).inscription);
        QSet<QString> seen;
        for (int n = 1; n <= 20000; ++n)
            if (!demo::ClientOf(n).inscription.isEmpty()) seen.insert(demo::ClientOf(n).inscription);
        // The three clients sharing an inscription add one entry instead of three, hence the
        // second subtraction of 2. The total of 19996 therefore also proves that no other two
        // clients collide.
        QCOMPARE(seen.size(), 20000 - 2 /* null and empty */ - 2 /* the shared one counted once */);
    }

    void constraintsGuardTheTables_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("values");
        const QString ins = QStringLiteral("INSERT INTO CLIESERV (CDFILCENTZUL, CDFILIAL, CDTIPOCARD, "
                                           "CDSERVFILI, CDCLIENTE) VALUES (?, ?, ?, ?, ?)");
        for (const QString& e : m_engines.Names()) {
            auto row = [&](const char* name, const QString& sql, const QVariantList& v) {
                QTest::newRow(qPrintable(e + QLatin1Char('/') + QLatin1String(name))) << e << sql << v;
            };
            // Client 1 is associated with the first offering of branch 0002.
            row("duplicate association", ins, {"0001", "0002", "CAFE", "S01", "0000000001"});
            row("unknown client", ins, {"0001", "0002", "CAFE", "S01", "9999999999"});
            row("offering the branch lacks", ins, {"0001", "0004", "CAFE", "S01", "0000000011"});
            row("unknown central", ins, {"9999", "0002", "CAFE", "S01", "0000000011"});
            // JANTAR_S01 is ten characters long, no longer than seeded keys, so its length cannot
            // be the reason for refusal.
            row("underscore in key",
                QStringLiteral("INSERT INTO TIPOCARDSERV (CDFILIAL, CDTIPOCARD, CDSERVFILI, CDTIPOSERV) "
                               "VALUES (?, ?, ?, ?)"),
                {"0002", "JANTAR", "S01", "JANTAR_S01"});
            // This key uses hyphens only and has 22 characters, leaving its width as the
            // difference from an acceptable key.
            row("key too long",
                QStringLiteral("INSERT INTO TIPOCARDSERV (CDFILIAL, CDTIPOCARD, CDSERVFILI, CDTIPOSERV) "
                               "VALUES (?, ?, ?, ?)"),
                {"0002", "JANTAR", "S01", "JANTAR-S01-EXTRA-LONGO"});
        }
    }

    void constraintsGuardTheTables() {
        QFETCH(QString, engine);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        // The case is recognised by the end of its row tag, so renaming "key too long" above would
        // stop the skip on SQLite.
        if (engine == QLatin1String("sqlite") &&
            QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("too long")))
            QSKIP("SQLite does not enforce VARCHAR widths; the server checks widths before writing");
        QVERIFY(!execError(engine, sql, values).isEmpty());
    }

    void createAndSeedRefuseBadInput_data() { engineRows(); }

    void createAndSeedRefuseBadInput() {
        QFETCH(QString, engine);
        QSqlDatabase db = m_engines.Db(engine);
        // Returns the message of an EDatabaseError, or an empty string when nothing is thrown. Any
        // other exception type escapes and fails the test.
        auto errorOf = [](const std::function<void()>& f) {
            try {
                f();
            } catch (const zul::EDatabaseError& e) {
                return e.Message();
            }
            return QString();
        };
        // The tables already exist from initTestCase, so creating them again must fail with a
        // message that names FILIAL; engines may differ in letter case.
        QVERIFY(errorOf([&] { CreateSchema(db); }).contains(QLatin1String("FILIAL"), Qt::CaseInsensitive));
        QVERIFY(!errorOf([&] { SeedDemo(db, 9); }).isEmpty());
        QVERIFY(!errorOf([&] { SeedDemo(db, 1000001); }).isEmpty());
        // Seeding twice collides with the rows already there and leaves them as they were.
        QVERIFY(!errorOf([&] { SeedDemo(db, 10); }).isEmpty());
        QCOMPARE(column(engine, QStringLiteral("SELECT COUNT(*) FROM CLIENTE")),
                 QStringList{QString::number(dbtest::SeededClients)});
        // A default-constructed QSqlDatabase is invalid, and CreateSchema must report that by
        // throwing.
        QSqlDatabase closed;
        QVERIFY(!errorOf([&] { CreateSchema(closed); }).isEmpty());
    }
};

// Creates a QCoreApplication without any GUI. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
