// Connection settings, opening, the shared connection, and PARAM / NVLSTR on every engine.

#include "DbEngines.h"
#include "platform/core/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DtmDBGeral.h"

#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace zul::db;

// Connection settings are read from small ini files, checked, described and used to open
// databases. A second group of tests runs the same SQL functions on each available engine. The
// engines are created and seeded once before the first test, and the tables that give one row per
// engine depend on that. Tests open further connections under names of their own and check that a
// failed or closed one is no longer registered. Wherever a password is involved, the error text is
// searched for it.
class tst_DbConnection : public QObject {
    Q_OBJECT

private:
    // Filled in initTestCase and emptied in cleanupTestCase; between the two the tests reach an
    // engine by its name.
    dbtest::Engines m_engines;
    // Holds the ini files, the password file and one SQLite database, and deletes them when the
    // test object goes.
    QTemporaryDir m_dir;
    // Serves as the password in the environment and in the file, and as the text searched for in
    // messages. It must stay unusual enough that finding it can only mean the password was
    // printed.
    static constexpr const char* kSecret = "s3gr3d0-n4o-mostr4r";

    QString iniWith(const QString& lines) {
        // Each call writes a new file. QSettings objects on the same path share cached contents,
        // so reusing one name could hand a test the settings of an earlier row.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("s%1.ini").arg(++n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[db]\n%1\n").arg(lines).toUtf8());
        // The file object closes on return, which writes out the text before the caller's
        // QSettings reads it. The group name [db] must match the one given to FromSettings.
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        qputenv("ZUL_TST_DB_PASSWORD", kSecret);
        // This has to be done before any _data slot runs, because those ask for the engine names
        // to build their rows.
        m_engines.Init(QStringLiteral("conn"));
    }

    void cleanupTestCase() {
        // The shared connection may still be open on a scratch database if its test stopped at a
        // failed check, so it is closed before those databases are dropped.
        dtmDBGeral().Close();
        m_engines.Cleanup();
    }

    // Makes a run without Firebird visible as a skipped test, or as a failure where the server is
    // required. The other tests would otherwise pass on SQLite alone without a word.
    void firebirdServer() { dbtest::CheckFirebirdServer(); }

    void settingsFromFile_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("errorMentions"); // empty: accepted
        QTest::addColumn<QString>("describe");
        // With only a database given, the driver falls back to sqlite and the dialect to
        // InterBase.
        QTest::newRow("sqlite defaults") << "database=/tmp/x.db"
                                         << ""
                                         << "sqlite:/tmp/x.db [InterBase]";
        // The description names the variable that holds the password and not its value, so it can
        // be shown or logged.
        QTest::newRow("firebird") << "driver=firebird\ndatabase=127.0.0.1/3050:/d/"
                                     "x.fdb\nuser=SYSDBA\npasswordEnv=ZUL_TST_DB_PASSWORD"
                                  << ""
                                  << "firebird:127.0.0.1/3050:/d/x.fdb usuário SYSDBA (senha da variável "
                                     "ZUL_TST_DB_PASSWORD) [InterBase]";
        QTest::newRow("odbc oracle") << "driver=odbc\ndatabase=ERP\nuser=u\ndialect=oracle"
                                     << ""
                                     << "odbc:ERP usuário u [Oracle]";
        QTest::newRow("unknown driver") << "driver=mysql\ndatabase=x"
                                        << "mysql"
                                        << "";
        QTest::newRow("no database") << "driver=sqlite"
                                     << "Banco de dados não informado"
                                     << "";
        // The dialect is tied to the driver. SQLite takes InterBase alone, while ODBC has no
        // default and refuses InterBase, as the next two rows show.
        QTest::newRow("sqlite speaks InterBase only") << "database=x.db\ndialect=MSSQL"
                                                      << "InterBase"
                                                      << "";
        QTest::newRow("odbc needs a dialect") << "driver=odbc\ndatabase=ERP"
                                              << "dialeto"
                                              << "";
        QTest::newRow("odbc is not InterBase") << "driver=odbc\ndatabase=ERP\ndialect=InterBase"
                                               << "ODBC"
                                               << "";
        QTest::newRow("unknown dialect") << "database=x.db\ndialect=Sybase"
                                         << "Sybase"
                                         << "";
        QTest::newRow("firebird needs a user") << "driver=firebird\ndatabase=h:/x.fdb"
                                               << "Usuário"
                                               << "";
        // A password written in the settings is refused even for SQLite, which has no use for one.
        // The message points to passwordEnv instead.
        QTest::newRow("password in clear refused") << "database=x.db\npassword=abc"
                                                   << "passwordEnv"
                                                   << "";
        // With two sources there would be no telling which one counts, so the settings are refused
        // rather than one of them preferred.
        QTest::newRow("two password sources") << "database=x.db\npasswordEnv=A\npasswordFile=/f"
                                              << "não ambos"
                                              << "";
        QTest::newRow("bad busy timeout") << "database=x.db\nbusyTimeoutMs=soon"
                                          << "busyTimeoutMs"
                                          << "";
    }

    void settingsFromFile() {
        QFETCH(QString, lines);
        QFETCH(QString, errorMentions);
        QFETCH(QString, describe);
        QSettings settings(iniWith(lines), QSettings::IniFormat);
        ConnectionSettings s;
        const QString error =
            dbtest::ErrorOf([&] { s = ConnectionSettings::FromSettings(settings, QStringLiteral("db")); });
        if (errorMentions.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(s.Describe(), describe);
        } else {
            QVERIFY2(error.contains(errorMentions), qPrintable(error));
            // "abc" is the password of the row that has it in clear, and the refusal must not
            // repeat it. Checking this on the other refused rows costs nothing.
            QVERIFY(!error.contains(QLatin1String("abc")));
        }
    }

    void passwordSources_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("fileContent"); // written to a 0600 file when not null
        QTest::addColumn<QString>("expected");    // empty: an error
        QTest::newRow("environment") << "ZUL_TST_DB_PASSWORD" << QString() << kSecret;
        QTest::newRow("unset variable") << "ZUL_TST_DB_NAO_DEFINIDA" << QString() << "";
        // Only the first line counts and its line ending is removed, carriage return included. A
        // \r left at the end would make the password wrong in a way that is hard to see.
        QTest::newRow("first line of file")
            << "" << QStringLiteral("%1\r\nsegunda linha\n").arg(kSecret) << kSecret;
        QTest::newRow("missing file") << "" << QStringLiteral("<none>") << "";
    }

    void passwordSources() {
        QFETCH(QString, env);
        QFETCH(QString, fileContent);
        QFETCH(QString, expected);
        ConnectionSettings s;
        s.driver = QStringLiteral("firebird");
        s.database = QStringLiteral("127.0.0.1/1:/nada.fdb");
        s.user = QStringLiteral("SYSDBA");
        s.passwordEnv = env;
        if (!fileContent.isNull()) {
            // The row's name becomes part of the file name, with blanks as hyphens: "first line of
            // file" gives pw-first-line-of-file.
            s.passwordFile = m_dir.filePath(QStringLiteral("pw-%1")
                                                .arg(QTest::currentDataTag())
                                                .replace(QLatin1Char(' '), QLatin1Char('-')));
            if (fileContent != QLatin1String("<none>")) {
                QFile f(s.passwordFile);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The permissions are narrowed before the password is written, so at no moment
                // does it lie in a file that others can read.
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                f.write(fileContent.toUtf8());
            }
        }
        QString password;
        const QString error = dbtest::ErrorOf([&] { password = s.ReadPassword(); });
        // An empty expectation means that reading must fail with a message. An empty password
        // returned without an error would not pass.
        if (expected.isEmpty())
            QVERIFY2(!error.isEmpty() && !error.contains(QLatin1String(kSecret)), qPrintable(error));
        else
            QCOMPARE(password, expected);
        QVERIFY(!s.Describe().contains(QLatin1String(kSecret)));
        // A server that is not there: the failure names the database, never the password.
        const QString openError = dbtest::ErrorOf([&] { OpenDatabase(s, QStringLiteral("nowhere")); });
        // Rows whose password can't be read must fail here as well. Whatever the cause, the name
        // "nowhere" must not stay registered.
        QVERIFY(!openError.isEmpty());
        QVERIFY2(!openError.contains(QLatin1String(kSecret)), qPrintable(openError));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("nowhere")));
    }

    void sqliteConnectionIsPrepared() {
        ConnectionSettings s;
        // The database has to be a real file, since an in-memory one can't use the write-ahead log
        // checked below.
        s.database = m_dir.filePath(QStringLiteral("prepared.db"));
        s.busyTimeoutMs = 1234;
        QSqlDatabase db = OpenDatabase(s, QStringLiteral("prepared"));
        QSqlQuery q(db);
        QStringList seen;
        // Foreign keys and the busy timeout belong to a connection and not to the file, so they
        // must be set at each opening. 1234 is the value put in the settings above and shows that
        // the timeout isn't a fixed one.
        for (const char* pragma : {"journal_mode", "foreign_keys", "busy_timeout"}) {
            QVERIFY(q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))) && q.next());
            seen << q.value(0).toString();
        }
        QCOMPARE(seen, (QStringList{"wal", "1", "1234"}));
        // The query and the handle both keep the connection in use. They are emptied first because
        // Qt warns and leaves queries broken when a connection is removed while something still
        // refers to it.
        q = QSqlQuery();
        db = QSqlDatabase();
        CloseDatabase(QStringLiteral("prepared"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("prepared")));
    }

    void unopenableSqliteIsAClearError() {
        ConnectionSettings s;
        // SQLite creates a missing database file but not missing folders, so this path can't be
        // opened whatever the user's rights are.
        s.database = m_dir.filePath(QStringLiteral("pasta/que/nao/existe/x.db"));
        const QString error = dbtest::ErrorOf([&] { OpenDatabase(s, QStringLiteral("bad")); });
        QVERIFY2(error.contains(s.database), qPrintable(error));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("bad")));
    }

    void sharedConnection_data() {
        QTest::addColumn<QString>("engine");
        for (const QString& e : m_engines.Names())
            QTest::newRow(qPrintable(e)) << e;
    }

    void sharedConnection() {
        QFETCH(QString, engine);
        DtmDBGeral& dm = dtmDBGeral();
        // The function and the class's Instance must lead to one and the same object, or parts of
        // the program would work on different connections.
        QVERIFY(&dm == &DtmDBGeral::Instance());
        dm.Open(m_engines.Settings(engine));
        QVERIFY(dm.IsOpen());
        QCOMPARE(dm.GetDialect(), Dialect::InterBase);
        QCOMPARE(dm.Database().connectionName(), QStringLiteral("dtmDBGeral"));
        QCOMPARE(dm.Description(), m_engines.Settings(engine).Describe());
        {
            // The query lives in a block of its own so that it is gone before Close takes the
            // connection away.
            QSqlQuery q(dm.Database());
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM FILIAL")) && q.next());
            QCOMPARE(q.value(0).toInt(), zul::schema::demo::BranchCount);
        }
        dm.Close();
        QVERIFY(!dm.IsOpen());
        // After Close a caller gets an invalid handle and an empty description, and nothing that
        // still points to the old database.
        QVERIFY(!dm.Database().isValid());
        QVERIFY(dm.Description().isEmpty());
    }

    // NVLSTR(value, fallback): NULL and '' are absent; anything else, blanks included, is kept.
    void nvlstrTreatsNullAndEmptyAsAbsent_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        for (const QString& e : m_engines.Names()) {
            // A QVariant built from the type alone is a null string. The row below uses
            // fromLatin1(""), which is empty but not null, so the two cases reach the driver as
            // different values.
            QTest::newRow(qPrintable(e + QStringLiteral("/null")))
                << e << QVariant(QMetaType::fromType<QString>()) << "reserva";
            QTest::newRow(qPrintable(e + QStringLiteral("/empty")))
                << e << QVariant(QString::fromLatin1("")) << "reserva";
            QTest::newRow(qPrintable(e + QStringLiteral("/blank")))
                << e << QVariant(QStringLiteral(" ")) << " ";
            QTest::newRow(qPrintable(e + QStringLiteral("/value")))
                << e << QVariant(QStringLiteral("0001")) << "0001";
        }
    }

    void nvlstrTreatsNullAndEmptyAsAbsent() {
        QFETCH(QString, engine);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // The bar makes the end of the result visible, so a kept blank gives " |". It also exposes
        // a missed fallback: NULL joined with '|' is NULL in SQL, and the comparison would then
        // get an empty string.
        QSqlQuery q(m_engines.Db(engine));
        QVERIFY(q.prepare(QStringLiteral("SELECT NVLSTR(?, 'reserva') || '|'") +
                          dbtest::Engines::OneRow(engine)));
        q.addBindValue(value);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toString(), expected + QLatin1Char('|'));
    }

    // PARAM(x) yields one row whose PARAM is x, a NULL argument included; joined with a table
    // through NVLSTR it makes the parameter optional.
    void paramYieldsOneRow_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("branches"); // FILIAL rows the optional filter keeps
        for (const QString& e : m_engines.Names()) {
            // An absent parameter keeps every branch, an existing code one and an unknown code
            // none. The empty string must act like null here although PARAM itself hands it on
            // unchanged.
            QTest::newRow(qPrintable(e + QStringLiteral("/null")))
                << e << QVariant(QMetaType::fromType<QString>()) << zul::schema::demo::BranchCount;
            QTest::newRow(qPrintable(e + QStringLiteral("/empty")))
                << e << QVariant(QString::fromLatin1("")) << zul::schema::demo::BranchCount;
            QTest::newRow(qPrintable(e + QStringLiteral("/code")))
                << e << QVariant(QStringLiteral("0005")) << 1;
            QTest::newRow(qPrintable(e + QStringLiteral("/unknown")))
                << e << QVariant(QStringLiteral("9999")) << 0;
        }
    }

    void paramYieldsOneRow() {
        QFETCH(QString, engine);
        QFETCH(QVariant, value);
        QFETCH(int, branches);
        QSqlQuery q(m_engines.Db(engine));
        // The rows are only walked forwards, so the driver needn't keep earlier ones.
        q.setForwardOnly(true);
        QVERIFY(q.prepare(QStringLiteral("SELECT P.PARAM FROM PARAM(?) P")));
        q.addBindValue(value);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        // PARAM must pass on the difference between null and empty; treating both as absent is the
        // work of NVLSTR.
        QCOMPARE(q.value(0).isNull(), value.isNull());
        QCOMPARE(q.value(0).toString(), value.toString());
        // Exactly one row matters for the join below: with none a null parameter would empty the
        // whole result, and with two each branch would be counted twice.
        QVERIFY(!q.next());

        // When the parameter is absent, NVLSTR returns the row's own CDFILIAL and the condition
        // compares the code with itself, which is true for any code that isn't null. With '0005'
        // it becomes a plain search for that code.
        QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM FILIAL, PARAM(?) P_CDFILIAL "
                                         "WHERE (CDFILIAL = NVLSTR(P_CDFILIAL.PARAM, CDFILIAL))")));
        q.addBindValue(value);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), branches);
    }

    // The optional parameter must not cost the lookup its key order: the engine streams the rows
    // (so the first batch arrives at once) rather than sorting them all before the first.
    void optionalLookupStreamsInKeyOrderOnSqlite() {
        // Only the plan is asked for, so the query itself doesn't run and the outcome doesn't
        // depend on timing or on the number of clients.
        QSqlQuery q(m_engines.Db(QStringLiteral("sqlite")));
        QVERIFY(q.exec(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT CDCLIENTE, NRINSJURCLIE, IDTPIJURCLIE, NMRAZSOCCLIE "
            "FROM CLIENTE, PARAM(NULL) P_NRINSJURCLIE "
            "WHERE (NRINSJURCLIE = NVLSTR(P_NRINSJURCLIE.PARAM, NRINSJURCLIE)) ORDER BY CDCLIENTE")));
        QStringList plan;
        // Column 3 of each plan row holds the readable step. SQLite writes "USE TEMP B-TREE FOR
        // ORDER BY" there when it has to sort, so the absence of those words means the rows
        // already come in key order.
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(!plan.join(QLatin1Char(';')).contains(QLatin1String("TEMP B-TREE")),
                 qPrintable(plan.join(QLatin1Char(';'))));
    }

    void firebirdWrongPasswordIsRefused() {
        // The check comes first because Settings looks the name up with at(), which throws when
        // the engine isn't there.
        if (!m_engines.Names().contains(QLatin1String("firebird"))) QSKIP("*** NO FIREBIRD SERVER ***");
        ConnectionSettings s = m_engines.Settings(QStringLiteral("firebird"));
        // The scratch database may take its password from a file, and settings with two sources
        // are refused. The file is cleared so that the attempt reaches the server with the wrong
        // password from the variable.
        s.passwordFile.clear();
        s.passwordEnv = QStringLiteral("ZUL_TST_DB_PASSWORD");
        const QString error = dbtest::ErrorOf([&] { OpenDatabase(s, QStringLiteral("wrong")); });
        // The message must name the database so that the user knows which login failed, and it
        // must leave out the password that was tried.
        QVERIFY2(error.contains(s.database), qPrintable(error));
        QVERIFY(!error.contains(QLatin1String(kSecret)));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("wrong")));
    }
};

// No window is needed, so the tests run under a plain core application and work without a display.
QTEST_GUILESS_MAIN(tst_DbConnection)
#include "tst_dbconnection.moc"
