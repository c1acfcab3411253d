// What the host and the application server read alike: secrets (variable or file, the same
// trimming), the database keys, unknown INI keys reported with file and line, the example files
// of docs/ and the port they meet on.

#include "HostSettings.h"
#include "ServerSettings.h"
#include "platform/core/Errors.h"
#include "platform/core/QtTranslations.h"
#include "platform/db/Connection.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <functional>

using zul::host::HostSettings;
using zul::server::ServerSettings;

namespace {

// A secret source: "env" or "file", and where the secret is read from.
struct Source {
    QString kind;
    // A variable's name or a file's path, not the secret itself.
    QString where;
};

// Reads the secret through one of its three consumers.
using Reader = std::function<QString(const Source&)>;

// The key is part of the row name and also finds the reader again in secretsAreReadAlike(), so a
// consumer added here runs through all the cases without further changes. The map is built once,
// on the first call.
const QMap<QString, Reader>& Readers() {
    static const QMap<QString, Reader> readers = {
        {QStringLiteral("host token"),
         [](const Source& s) {
             return HostSettings::FromArguments(
                        {"--database", "a.db",
                         s.kind == QLatin1String("env") ? "--server-token-env" : "--server-token-file",
                         s.where})
                 .serverToken;
         }},
        {QStringLiteral("server token"),
         [](const Source& s) {
             // Parse() takes the program's name as its first argument, which FromArguments() does
             // not.
             return ServerSettings::Parse({"zul-appserver", "--database", "a.db",
                                           s.kind == QLatin1String("env") ? "--token-env" : "--token-file",
                                           s.where})
                 .accessToken;
         }},
        {QStringLiteral("database password"),
         [](const Source& s) {
             // The conditional below yields the member itself, so the assignment fills either
             // passwordEnv or passwordFile and leaves the other untouched.
             zul::db::ConnectionSettings db;
             (s.kind == QLatin1String("env") ? db.passwordEnv : db.passwordFile) = s.where;
             return db.ReadPassword();
         }},
    };
    return readers;
}

// Turns a failure into text; the tests take an empty result as success. Exceptions of types not
// derived from zul::Exception pass through to the caller.
QString ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const zul::Exception& e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// Gives HostSettings and ServerSettings the same inputs, so that a difference between the two
// programs shows up as a failed row. The tests of secrets, database keys, unknown keys and example
// files write their input with Write(), parse it inside ErrorOf() and compare the text or the
// error. The other two compare the default ports and check that Qt's own texts come out in
// Portuguese. Variables set for a parse are unset right after it, because the environment is
// shared by the whole process.
class tst_SharedSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void secretsAreReadAlike_data();
    void secretsAreReadAlike();
    void databaseKeysAreReadAlike_data();
    void databaseKeysAreReadAlike();
    void unknownKeysNameFileAndLine_data();
    void unknownKeysNameFileAndLine();
    void exampleFilesAreValidAndDocumented_data();
    void exampleFilesAreValidAndDocumented();
    void hostLooksForTheServerOnItsDefaultPort();
    void qtTextsArePortuguese_data();
    void qtTextsArePortuguese();

private:
    QString Write(const QString& name, const QByteArray& content);
    QTemporaryDir m_dir;
};

// A later row replaces the file of an earlier one under the same name. The QFile goes out of scope
// on return, which flushes and closes it before a parser reads the path.
QString tst_SharedSettings::Write(const QString& name, const QByteArray& content) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

// Crosses each reader with each case: three readers and eight cases make 24 rows, all held to the
// same results.
void tst_SharedSettings::secretsAreReadAlike_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content"); // the variable's value or the file's bytes; null: none
    QTest::addColumn<QString>("expected");   // the secret, or "error: " and what the error says

    struct Case {
        const char* name;
        const char* kind;
        // A null array means that the source does not exist, which is not the same as a source
        // that exists with nothing in it.
        QByteArray content;
        const char* expected;
    };
    // Only the first line counts and its outer blanks are dropped: a tab, "tok" and a second line
    // give "tok", while "t o k" keeps its inner blanks. What is blank after that is refused as
    // empty, not returned as an empty secret.
    const Case cases[] = {
        {"file with a blank before the line end", "file", "tok \n", "tok"},
        {"file with CRLF and a second line", "file", "\ttok\r\nsegunda\n", "tok"},
        {"variable with blanks", "env", "  tok\t", "tok"},
        {"inner blanks kept", "file", "t o k\n", "t o k"},
        {"empty file", "file", "\n", "error: está vazio"},
        {"blank variable", "env", "   ", "error: está vazia"},
        {"unset variable", "env", QByteArray(), "error: não está definida"},
        {"missing file", "file", QByteArray(), "error: não foi possível ler o arquivo"},
    };
    for (const QString& reader : Readers().keys()) {
        for (const Case& c : cases) {
            QTest::addRow("%s: %s", qPrintable(reader), c.name)
                << reader << QString::fromLatin1(c.kind) << c.content << QString::fromUtf8(c.expected);
        }
    }
}

void tst_SharedSettings::secretsAreReadAlike() {
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    Source source{kind, QString()};
    if (kind == QLatin1String("env")) {
        source.where = QStringLiteral("ZUL_TEST_SHARED_SECRET");
        if (content.isNull())
            qunsetenv("ZUL_TEST_SHARED_SECRET");
        else
            qputenv("ZUL_TEST_SHARED_SECRET", content);
    } else {
        // The missing file lies in a folder this test does not create, since "secret" itself may
        // exist from an earlier row.
        source.where = content.isNull() ? m_dir.filePath(QStringLiteral("none/secret"))
                                        : Write(QStringLiteral("secret"), content);
    }
    QString value;
    const QString error = ErrorOf([&] { value = Readers().value(reader)(source); });
    // Cleared before the checks, which return at once on failure and would leave the variable set
    // for later rows.
    qunsetenv("ZUL_TEST_SHARED_SECRET");
    if (expected.startsWith(QLatin1String("error: "))) {
        QVERIFY2(error.contains(expected.mid(7)), qPrintable(error));
        // The message must also name the variable or the path, so that the user knows which source
        // to correct.
        QVERIFY2(error.contains(source.where), qPrintable(error));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(value, expected);
    }
}

void tst_SharedSettings::databaseKeysAreReadAlike_data() {
    QTest::addColumn<QByteArray>("group"); // the [database] group's lines
    QTest::addColumn<QString>("expected"); // Describe(), or "error: " and what the error says

    QTest::newRow("sqlite") << QByteArray("database=/data/z.db\n") << "sqlite:/data/z.db [InterBase]";
    // "Firebird" is read as "firebird". The test does not create the password file: the
    // description gives just its path.
    QTest::newRow("firebird with a password file")
        << QByteArray("driver=Firebird\ndatabase=db.local:/srv/z.fdb\nuser=ZUL\npasswordFile=/run/pw\n")
        << "firebird:db.local:/srv/z.fdb usuário ZUL (senha do arquivo /run/pw) [InterBase]";
    QTest::newRow("odbc oracle") << QByteArray("driver=odbc\ndatabase=ERP\nuser=u\ndialect=oracle\n")
                                 << "odbc:ERP usuário u [Oracle]";
    // ODBC has no default dialect, while the SQLite and Firebird rows above fall back to
    // InterBase.
    QTest::newRow("odbc without a dialect") << QByteArray("driver=odbc\ndatabase=ERP\n") << "error: dialeto";
    QTest::newRow("sqlite with Oracle texts")
        << QByteArray("database=z.db\ndialect=Oracle\n") << "error: apenas o dialeto InterBase";
    QTest::newRow("password in clear")
        << QByteArray("database=z.db\npassword=abc\n") << "error: não pode ficar nas configurações";
    QTest::newRow("bad busy timeout")
        << QByteArray("database=z.db\nbusyTimeoutMs=soon\n") << "error: busyTimeoutMs inválido";
}

// Both programs read the same file, and each is held to the expected text, so they cannot pass by
// agreeing on a wrong one.
void tst_SharedSettings::databaseKeysAreReadAlike() {
    QFETCH(QByteArray, group);
    QFETCH(QString, expected);
    const QString ini = Write(QStringLiteral("db.ini"), "[database]\n" + group);
    QString host;
    QString server;
    const QString hostError = ErrorOf([&] {
        host = HostSettings::FromArguments({"--config", ini}).database.Describe();
    });
    const QString serverError = ErrorOf([&] {
        server = ServerSettings::Parse({"zul-appserver", "--config", ini}).database.Describe();
    });
    if (expected.startsWith(QLatin1String("error: "))) {
        QVERIFY2(hostError.contains(expected.mid(7)), qPrintable(hostError));
        QVERIFY2(serverError.contains(expected.mid(7)), qPrintable(serverError));
        // "abc" is the clear password of one row, and neither program may repeat it in its
        // message.
        QVERIFY(!hostError.contains(QLatin1String("abc")) && !serverError.contains(QLatin1String("abc")));
    } else {
        QVERIFY2(hostError.isEmpty() && serverError.isEmpty(), qPrintable(hostError + serverError));
        QCOMPARE(host, expected);
        QCOMPARE(server, expected);
    }
}

void tst_SharedSettings::unknownKeysNameFileAndLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message"); // "@ini" is the file's path

    for (const char* program : {"host", "server"}) {
        QTest::addRow("%s: typo in the database group", program)
            << program << QByteArray("; comentário\n\n[database]\ndatabse=/data/z.db\n")
            << "Chave desconhecida \"databse\" no grupo [database] (arquivo \"@ini\", linha 4).";
        QTest::addRow("%s: unknown group", program)
            << program << QByteArray("[database]\ndatabase=z.db\n[databse]\nuser=x\n")
            << "Grupo desconhecido [databse] (arquivo \"@ini\", linha 3).";
        QTest::addRow("%s: key outside any group", program)
            << program << QByteArray("database=z.db\n")
            << "Chave desconhecida \"database\" (arquivo \"@ini\", linha 1).";
        QTest::addRow("%s: line without a value", program)
            << program << QByteArray("[database]\n# nota\ndatabase\n")
            << "Linha sem \"chave=valor\" (arquivo \"@ini\", linha 3).";
        QTest::addRow("%s: keys are case-sensitive", program)
            << program << QByteArray("[database]\nDatabase=z.db\n")
            << "Chave desconhecida \"Database\" no grupo [database] (arquivo \"@ini\", linha 2).";
    }
    QTest::newRow("host: a byte-order mark and CRLF line ends are read past")
        << "host" << QByteArray("\xEF\xBB\xBF[database]\r\ndatabase=z.db\r\n[server]\r\nwrokers=4\r\n")
        << "Chave desconhecida \"wrokers\" no grupo [server] (arquivo \"@ini\", linha 4).";
    // The host knows the [server] group, so it is the key that is refused, not the group.
    QTest::newRow("host: a server key in the host's file")
        << "host" << QByteArray("[database]\ndatabase=z.db\n[server]\nworkers=4\n")
        << "Chave desconhecida \"workers\" no grupo [server] (arquivo \"@ini\", linha 4).";
    QTest::newRow("server: a host group in the server's file")
        << "server" << QByteArray("[database]\ndatabase=z.db\n[session]\nbranch=0001\n")
        << "Grupo desconhecido [session] (arquivo \"@ini\", linha 3).";
}

void tst_SharedSettings::unknownKeysNameFileAndLine() {
    QFETCH(QString, program);
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);
    const QString path = Write(QStringLiteral("keys.ini"), ini);
    // The database is also given as an argument, so that a file without a usable one fails for its
    // key or group and not for lack of a database.
    const QString error = ErrorOf([&] {
        if (program == QLatin1String("host"))
            HostSettings::FromArguments({"--config", path, "--database", "z.db"});
        else
            ServerSettings::Parse({"zul-appserver", "--config", path, "--database", "z.db"});
    });
    QVERIFY2(error.contains(QString(message).replace(QStringLiteral("@ini"), path)), qPrintable(error));
}

void tst_SharedSettings::exampleFilesAreValidAndDocumented_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("file");
    QTest::newRow("host") << "host" << QStringLiteral(ZUL_SOURCE_DIR "/docs/zul-host.example.ini");
    QTest::newRow("server") << "server" << QStringLiteral(ZUL_SOURCE_DIR "/docs/zul-appserver.example.ini");
}

void tst_SharedSettings::exampleFilesAreValidAndDocumented() {
    QFETCH(QString, program);
    QFETCH(QString, file);
    // Keys the example leaves commented out are checked too: uncommented, they must be accepted.
    QFile example(file);
    QVERIFY(example.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(example.readAll());
    QString uncommented = text;
    // Strips the ";" from lines such as "; port=9000" and leaves prose comments alone, where no
    // "=" directly follows the first word. The (?m) lets ^ match at every line start.
    uncommented.replace(QRegularExpression(QStringLiteral("(?m)^;\\s*(\\w+=)")), QStringLiteral("\\1"));
    const QString path = Write(QStringLiteral("example.ini"), uncommented.toUtf8());

    // Token variables are read during parsing, so this one needs a value in case an example names
    // it.
    qputenv("ZUL_TOKEN", "tok");
    const QString error = ErrorOf([&] {
        // The host gets a folder that exists, since a missing module folder is refused and the
        // command line wins over the file.
        if (program == QLatin1String("host"))
            HostSettings::FromArguments({"--config", path, "--module-dir", m_dir.path()});
        else
            ServerSettings::Parse({"zul-appserver", "--config", path});
    });
    qunsetenv("ZUL_TOKEN");
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QFile doc(QStringLiteral(ZUL_SOURCE_DIR "/docs/configuration.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString documented = QString::fromUtf8(doc.readAll());
    // Run on the original text with the ";" optional, so that active and commented keys are both
    // looked up in the documentation.
    const QRegularExpression key(QStringLiteral("(?m)^;?\\s*(\\w+)="));
    int keys = 0;
    for (auto it = key.globalMatch(text); it.hasNext(); ++keys) {
        const QString name = it.next().captured(1);
        QVERIFY2(documented.contains(QStringLiteral("`%1`").arg(name)), qPrintable(name));
    }
    // Guards against a pattern that matches nothing, which would let the loop pass without
    // checking a key.
    QVERIFY(keys >= 8);
}

void tst_SharedSettings::hostLooksForTheServerOnItsDefaultPort() {
    const HostSettings host = HostSettings::FromArguments({"--database", "z.db"});
    const ServerSettings server = ServerSettings::Parse({"zul-appserver", "--database", "z.db"});
    // Port 0 asks the system for any free port, so a host could not know where to look.
    QVERIFY(server.port != 0);
    QCOMPARE(host.serverPort, int(server.port));
    QVERIFY2(HostSettings::Usage().contains(QString::number(server.port)), qPrintable(HostSettings::Usage()));
}

void tst_SharedSettings::qtTextsArePortuguese_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "Opção desconhecida 'frobnicate'.";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Opções:";
}

// Checks the texts in two places: those printed by the server program, run as a child, and those
// of standard buttons, translated in this process.
void tst_SharedSettings::qtTextsArePortuguese() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QProcess server;
    server.start(QStringLiteral(ZUL_BIN_DIR "/zul-appserver"), arguments);
    QVERIFY(server.waitForFinished(30000));
    const QString out = QString::fromUtf8(server.readAllStandardOutput() + server.readAllStandardError());
    QCOMPARE(server.exitCode(), exitCode);
    QVERIFY2(out.contains(says), qPrintable(out));

    // What the host's standard dialogs and buttons read, through the same loader.
    QVERIFY(zul::InstallQtTranslations(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sim"));
    // Deleting a QTranslator also removes it from the application. The English text coming back
    // shows that the Portuguese one came from these objects and not from elsewhere.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>())
        delete t;
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

QTEST_GUILESS_MAIN(tst_SharedSettings)
#include "tst_SharedSettings.moc"
