// Host settings: INI file and command line, merged and checked; bad settings give a clear error.

#include "HostSettings.h"
#include "platform/core/Errors.h"

#include <QTemporaryDir>
#include <QtTest>

using zul::host::HostSettings;

// Feeds argument lists and INI texts to HostSettings::FromArguments() and checks either the merged
// settings or the error message. Arguments() writes a row's INI text to a numbered file and puts
// its path in place of "@ini"; the tests then parse the result. Accepted settings are flattened by
// Summary() so that one string comparison covers them, while refused ones are compared with the
// whole message. The last test sets real environment variables and checks that the description of
// the settings keeps their values out.
class tst_HostSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mergesFileAndCommandLine_data();
    void mergesFileAndCommandLine();
    void refusesBadSettings_data();
    void refusesBadSettings();
    void describesWithoutSecrets();

private:
    // Arguments with "@ini" replaced by the path of a file holding the row's INI text.
    QStringList Arguments(QStringList arguments, const QString& ini);
    QTemporaryDir m_dir;
    // Number of the last file written, 1 after the first call of Arguments(); refusesBadSettings()
    // builds the same path from it.
    int m_files = 0;
};

void tst_HostSettings::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// Writes a new numbered file on every call, even when the row's INI text is empty; the file
// matters only if an argument mentions "@ini". The replacement works inside an argument too, so
// "--config=@ini" becomes "--config=" followed by the path.
QStringList tst_HostSettings::Arguments(QStringList arguments, const QString& ini) {
    const QString path = m_dir.filePath(QStringLiteral("host%1.ini").arg(++m_files));
    QFile file(path);
    // qFatal ends the program here because QVERIFY returns without a value and cannot be used in a
    // function that must return one.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(ini.toUtf8());
    // Closing flushes the text before the settings code opens the file by its path.
    file.close();
    for (QString& a : arguments)
        a.replace(QStringLiteral("@ini"), path);
    return arguments;
}

// Result as "branch|host:port|moduleDir|open|driver:database|user|dialect".
static QString Summary(const HostSettings& s) {
    // An empty setting leaves nothing between its bars: with no module folder and no module to
    // open, the port is followed by "|||".
    return QStringList{s.branch,
                       QStringLiteral("%1:%2").arg(s.serverHost).arg(s.serverPort),
                       s.moduleDir,
                       s.openAtStart,
                       s.database.driver + QLatin1Char(':') + s.database.database,
                       s.database.user,
                       zul::db::DialectName(s.database.dialect)}
        .join(QLatin1Char('|'));
}

void tst_HostSettings::mergesFileAndCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");

    const QString ini = QStringLiteral("[session]\nbranch=0005\n[server]\nhost=10.0.0.2\nport=9000\n"
                                       "[modules]\nopen=zul02400\n[database]\ndatabase=/data/z.db\n");
    QTest::newRow("defaults") << QStringList{"--database", "a.db"} << QString()
                              << "|127.0.0.1:24000|||sqlite:a.db||InterBase";
    QTest::newRow("file only") << QStringList{"--config", "@ini"} << ini
                               << "0005|10.0.0.2:9000||ZUL02400|sqlite:/data/z.db||InterBase";
    // Overriding works key by key: branch, port and database come from the command line, while the
    // host and the module to open still come from the file. The forms "--key value" and
    // "--key=value" are mixed on purpose.
    QTest::newRow("command line wins")
        << QStringList{"--config=@ini", "--branch", "0001", "--server-port=7000", "--database", "b.db"} << ini
        << "0001|10.0.0.2:7000||ZUL02400|sqlite:b.db||InterBase";
    // Branch and module codes are raised to upper case; the host and the database name stay as
    // written.
    QTest::newRow("branch upper-cased, inline values")
        << QStringList{"--branch=ab1", "--server-host=srv.local", "--database=c.db", "--open=zul02400"}
        << QString() << "AB1|srv.local:24000||ZUL02400|sqlite:c.db||InterBase";
    // This test does not set the password variable, and the settings are still accepted: naming it
    // is enough at this stage.
    QTest::newRow("firebird, password from the environment")
        << QStringList{"--db-driver", "firebird", "--database",        "localhost:/db/z.fdb",
                       "--db-user",   "SYSDBA",   "--db-password-env", "ZUL_DB_PASSWORD"}
        << QString() << "|127.0.0.1:24000|||firebird:localhost:/db/z.fdb|SYSDBA|InterBase";
    QTest::newRow("odbc dialect from the file, user from the command line")
        << QStringList{"--config", "@ini", "--db-user", "app"}
        << QStringLiteral("[database]\ndriver=odbc\ndatabase=ORA1\ndialect=Oracle\n")
        << "|127.0.0.1:24000|||odbc:ORA1|app|Oracle";
}

void tst_HostSettings::mergesFileAndCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QCOMPARE(Summary(HostSettings::FromArguments(Arguments(arguments, ini))), expected);
}

void tst_HostSettings::refusesBadSettings_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--database", "a.db", "--colour", "red"} << QString()
                                    << "Opção desconhecida: \"--colour\".";
    QTest::newRow("bare argument") << QStringList{"a.db"} << QString()
                                   << "Argumento não reconhecido: \"a.db\".";
    QTest::newRow("missing value") << QStringList{"--database", "a.db", "--branch"} << QString()
                                   << "A opção --branch exige um valor.";
    QTest::newRow("no database") << QStringList{"--branch", "0001"} << QString()
                                 << "Banco de dados não informado: use --database ou a chave \"database\" do "
                                    "grupo [database] do arquivo de configuração.";
    // The whole text must be a number: "80a" is not cut down to 80.
    QTest::newRow("port not a number") << QStringList{"--database", "a.db", "--server-port", "80a"}
                                       << QString() << "Porta do servidor inválida: \"80a\".";
    // Above 65535, the highest port number; a row further down refuses 0, the other end.
    QTest::newRow("port out of range") << QStringList{"--database", "a.db", "--server-port", "70000"}
                                       << QString() << "Porta do servidor inválida: \"70000\".";
    // Five characters are one too many: four, as in "0001", pass in the rows above.
    QTest::newRow("branch too long") << QStringList{"--database", "a.db", "--branch", "00001"} << QString()
                                     << "Código de filial inválido: \"00001\".";
    QTest::newRow("branch with a quote") << QStringList{"--database", "a.db", "--branch", "0'1"} << QString()
                                         << "Código de filial inválido: \"0'1\".";
    QTest::newRow("module code with a path") << QStringList{"--database", "a.db", "--open", "../x"}
                                             << QString() << "Código de módulo inválido: \"../x\".";
    QTest::newRow("host with spaces") << QStringList{"--database", "a.db", "--server-host", "a b"}
                                      << QString() << "Endereço do servidor inválido: \"a b\".";
    // The option is recognised just to be refused with advice on what to use instead. Since the
    // message is compared in full, it cannot echo the value.
    QTest::newRow("password on the command line")
        << QStringList{"--database", "a.db", "--db-password", "x"} << QString()
        << "A senha não é aceita na linha de comando; use --db-password-env ou --db-password-file.";
    QTest::newRow("password in the file")
        << QStringList{"--config", "@ini"} << QStringLiteral("[database]\ndatabase=a.db\npassword=x\n")
        << "Configuração do banco de dados inválida: A senha do banco de dados não pode ficar nas "
           "configurações; use passwordEnv ou passwordFile.";
    // The database comes from the command line, so the port is the only fault. The error for a
    // value read from the file ends with the file's path, which the test fills in.
    QTest::newRow("bad port in the file")
        << QStringList{"--config", "@ini", "--database", "a.db"} << QStringLiteral("[server]\nport=0\n")
        << "Porta do servidor inválida: \"0\". (arquivo \"@ini\")";
    QTest::newRow("unknown dialect") << QStringList{"--database", "a.db", "--db-dialect", "DB2"} << QString()
                                     << "Configuração do banco de dados inválida: Dialeto de banco de dados "
                                        "desconhecido: \"DB2\" (use Oracle, MSSQL ou InterBase).";
    QTest::newRow("missing file")
        << QStringList{"--config", "/nonexistent/host.ini"} << QString()
        << "Arquivo de configuração não encontrado ou ilegível: \"/nonexistent/host.ini\".";
    QTest::newRow("token on the command line")
        << QStringList{"--database", "a.db", "--server-token", "x"} << QString()
        << "O token de acesso não é aceito na linha de comando; use --server-token-env ou "
           "--server-token-file.";
    QTest::newRow("token in the file")
        << QStringList{"--config", "@ini", "--database", "a.db"} << QStringLiteral("[server]\ntoken=x\n")
        << "O token de acesso não pode ficar no arquivo de configuração; use tokenEnv ou tokenFile do grupo "
           "[server]. (arquivo \"@ini\")";
    // Unlike the database password, the token is read while the settings are parsed, so a missing
    // variable is refused here. The name must stay unset in the environment that runs the tests.
    QTest::newRow("token variable not set")
        << QStringList{"--database", "a.db", "--server-token-env", "ZUL_TEST_NO_SUCH_TOKEN"} << QString()
        << "Token de acesso: a variável de ambiente ZUL_TEST_NO_SUCH_TOKEN não está definida.";
    // Naming both sources is refused before either is read; otherwise the unset variable would be
    // reported instead.
    QTest::newRow("token from both places")
        << QStringList{"--database",          "a.db", "--server-token-env", "ZUL_TEST_TOKEN",
                       "--server-token-file", "t"}
        << QString() << "Token de acesso: informe a variável ou o arquivo, não os dois.";
    QTest::newRow("token file missing")
        << QStringList{"--database", "a.db", "--server-token-file", "/nonexistent/token"} << QString()
        << "Token de acesso: não foi possível ler o arquivo \"/nonexistent/token\".";
    QTest::newRow("missing module folder")
        << QStringList{"--database", "a.db", "--module-dir", "/nonexistent/modules"} << QString()
        << "Pasta de módulos não encontrada: \"/nonexistent/modules\".";
}

void tst_HostSettings::refusesBadSettings() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, ini);
    QFETCH(QString, message);
    const QStringList args = Arguments(arguments, ini);
    // Must follow Arguments(), which raises m_files; any earlier, this would give the previous
    // row's file.
    const QString file = m_dir.filePath(QStringLiteral("host%1.ini").arg(m_files));
    try {
        HostSettings::FromArguments(args);
        QFAIL("settings accepted");
    } catch (const zul::Exception& e) {
        QCOMPARE(e.Message(), QString(message).replace(QStringLiteral("@ini"), file));
    }
}

void tst_HostSettings::describesWithoutSecrets() {
    qputenv("ZUL_TEST_DB_PASSWORD", "s3cr3t-senha");
    qputenv("ZUL_TEST_TOKEN", "t0ken-s3gredo");
    const HostSettings s = HostSettings::FromArguments(
        {"--db-driver", "firebird", "--database", "localhost:/db/z.fdb", "--db-user", "SYSDBA",
         "--db-password-env", "ZUL_TEST_DB_PASSWORD", "--branch", "0001", "--server-port", "9100",
         "--server-token-env", "ZUL_TEST_TOKEN"});
    // The settings hold the token itself, so Describe() has to leave it out.
    QCOMPARE(s.serverToken, QString("t0ken-s3gredo"));
    const QString text = s.Describe();
    QVERIFY2(!text.contains(QStringLiteral("s3cr3t")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("com token de acesso")), qPrintable(text));
    // The full comparison also covers the token's value, which has no search of its own above; for
    // the password, the variable's name appears in place of the value.
    QCOMPARE(
        text,
        QStringLiteral(
            "filial=0001 servidor=127.0.0.1:9100 (com token de acesso) banco=firebird:localhost:/db/z.fdb "
            "usuário SYSDBA (senha da variável ZUL_TEST_DB_PASSWORD) [InterBase]"));
}

QTEST_GUILESS_MAIN(tst_HostSettings)
#include "tst_HostSettings.moc"
