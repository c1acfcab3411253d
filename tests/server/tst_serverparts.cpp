// Parts of the server that need no process: the selection list, the token check, the settings.
#include "AccessToken.h"
#include "ServerSettings.h"
#include "rdmClienteServ.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zul;
using namespace zul::server;

class tst_ServerParts : public QObject {
    Q_OBJECT
private slots:
    void selectionList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("keys"); // "|"-joined, or "error"
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one key") << "_K_"
                                 << "K";
        QTest::newRow("two keys") << "_A_B_"
                                  << "A|B";
        QTest::newRow("repeated key kept once") << "_A_B_a_"
                                                << "A|B";
        QTest::newRow("underscore alone") << "_"
                                          << "error";
        QTest::newRow("two underscores") << "__"
                                         << "error";
        QTest::newRow("no leading underscore") << "A_"
                                               << "error";
        QTest::newRow("no trailing underscore") << "_A"
                                                << "error";
        QTest::newRow("empty key inside") << "_A__B_"
                                          << "error";
        QTest::newRow("at the length limit")
            << QLatin1Char('_') + QString(1999, u'K') + QLatin1Char('_') << QString(1999, u'K');
        QTest::newRow("over the length limit")
            << QLatin1Char('_') + QString(2000, u'K') + QLatin1Char('_') << "error";
    }
    void selectionList() {
        QFETCH(QString, list);
        QFETCH(QString, keys);
        QString got;
        try {
            const QStringList k = rdmClienteServ::ParseSelectionList(list);
            got = k.join(QLatin1Char('|'));
            if (!k.isEmpty() && k.join(QString()).size() == list.size() - k.size() - 1)
                QCOMPARE(rdmClienteServ::MakeSelectionList(k), list);
        } catch (const MethodError&) {
            got = QStringLiteral("error");
        }
        QCOMPARE(got, keys);
    }

    void accessToken_data() {
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("matches");
        QTest::newRow("none required") << ""
                                       << "anything" << true;
        QTest::newRow("same") << "abc123"
                              << "abc123" << true;
        QTest::newRow("differs at the end") << "abc123"
                                            << "abc124" << false;
        QTest::newRow("prefix") << "abc123"
                                << "abc" << false;
        QTest::newRow("empty offered") << "abc123"
                                       << "" << false;
    }
    void accessToken() {
        QFETCH(QString, required);
        QFETCH(QString, offered);
        QFETCH(bool, matches);
        QCOMPARE(AccessToken(required).Matches(offered), matches);
    }

    void iniFileThenCommandLine() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("server.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[server]\nport=5100\nworkers=3\nlisten=127.0.0.1\n[database]\ndriver=sqlite\ndatabase=/tmp/"
                "x.db\n");
        f.close();
        const ServerSettings s = ServerSettings::Parse({"zul-appserver", "--config", ini, "--workers", "7"});
        QCOMPARE(s.port, quint16(5100));
        QCOMPARE(s.workers, 7);
        QCOMPARE(s.database.database, QStringLiteral("/tmp/x.db"));
        QVERIFY(s.accessToken.isEmpty());
    }

    void secretsNeverComeFromTheSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("token in clear")
            << QByteArray("[server]\ntoken=abc\n[database]\ndatabase=/tmp/x.db\n");
        QTest::newRow("database password in clear")
            << QByteArray("[database]\ndatabase=/tmp/x.db\npassword=abc\n");
    }
    void secretsNeverComeFromTheSettings() {
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        try {
            ServerSettings::Parse({"zul-appserver", "--config", path});
            QFAIL("accepted");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("não pode ficar nas configurações")),
                     qPrintable(e.Message()));
            QVERIFY(!e.Message().contains(QStringLiteral("abc")));
        }
    }

    void seedDemoTakesAnOptionalCount() {
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db", "--seed-demo"}).seedDemo, 200);
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db", "--seed-demo", "50"}).seedDemo, 50);
        QCOMPARE(ServerSettings::Parse({"s", "--database", "/tmp/x.db"}).seedDemo, -1);
    }
};

QTEST_GUILESS_MAIN(tst_ServerParts)
#include "tst_serverparts.moc"
