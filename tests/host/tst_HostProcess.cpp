// The zul-host executable itself: bad settings end it with a clear message, and a run with the
// screen opened at start saves a picture of the window; no secret reaches its output.

#include "Schema.h"
#include "ScratchDatabase.h"
#include "ServerProcess.h"
#include "platform/db/Connection.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

// Runs the zul-host binary as a child process, once for each row of run_data(), and judges the run
// by its exit code, one line of output and the picture file. initTestCase() first prepares what
// the rows share: a seeded SQLite database, a server started on it and a second database left
// without rows. The rows name these through placeholders such as "@db", because the paths and the
// port are known only at run time; run() fills them in, sets up the child's environment and checks
// the outcome.
class tst_HostProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    // Declared before m_server and so destroyed after it: the server is gone before the database
    // it was given.
    std::unique_ptr<zul::schema::ScratchDatabase> m_db;
    std::unique_ptr<ServerProcess> m_server;                  // the screen opened at start calls it
    std::unique_ptr<zul::schema::ScratchDatabase> m_noBranch; // the schema, no rows
    QTemporaryDir m_dir;
};

void tst_HostProcess::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_db = std::make_unique<zul::schema::ScratchDatabase>(zul::schema::ScratchDatabase::Engine::Sqlite);
    QSqlDatabase db = zul::db::OpenDatabase(m_db->Settings(), QStringLiteral("seed"));
    zul::schema::SeedDemo(db, 20);
    // The handle is dropped first: Qt wants no QSqlDatabase copy left when a connection is removed
    // by name.
    db = QSqlDatabase();
    zul::db::CloseDatabase(QStringLiteral("seed"));
    m_server = std::make_unique<ServerProcess>(m_db->Settings());
    m_noBranch = std::make_unique<zul::schema::ScratchDatabase>(zul::schema::ScratchDatabase::Engine::Sqlite);
}

void tst_HostProcess::run_data() {
    QTest::addColumn<QStringList>("arguments"); // "@db" is the seeded database, "@shot" the picture
    QTest::addColumn<bool>("display");          // false: no QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // how one line of its output (either stream) begins
    QTest::addColumn<bool>("picture");

    QTest::newRow("screen opened at start")
        << QStringList{"--database",    "@db",      "--branch",          "0001",
                       "--open",        "ZUL02400", "--screenshot",      "@shot",
                       "--server-port", "@port",    "--db-password-env", "ZUL_TEST_SECRET"}
        << true << 0 << "screenshot " << true;
    QTest::newRow("screenshot without a branch takes the first")
        << QStringList{"--database",   "@db",   "--open",        "ZUL02400",
                       "--screenshot", "@shot", "--server-port", "@port"}
        << true << 0 << "zul-host: filial 0001 (a primeira" << true;
    // The module folder is m_dir, which holds no modules, so opening fails with exit code 1, yet
    // the picture must still be saved. An error box waiting for a click would run into the time
    // limit in run().
    QTest::newRow("screenshot never waits on an error box")
        << QStringList{"--database", "@db",    "--branch", "0001",         "--module-dir",
                       "@dir",       "--open", "ZUL02400", "--screenshot", "@shot"}
        << true << 1 << "zul-host: erro: Módulo PKG_ZUL02400 não encontrado" << true;
    QTest::newRow("screenshot without any branch fails clearly")
        << QStringList{"--database", "@nobranch", "--screenshot", "@shot"} << true << 1
        << "zul-host: erro: Não há filial cadastrada." << false;
    // Exit code 2 goes with refused arguments or a missing display, 1 with a failure after the
    // arguments were accepted.
    QTest::newRow("unknown option") << QStringList{"--database", "@db", "--colour", "red"} << true << 2
                                    << "zul-host: Opção desconhecida: \"--colour\"." << false;
    QTest::newRow("password on the command line")
        << QStringList{"--database", "@db", "--db-password", "s3cr3t-no-argumento"} << true << 2
        << "zul-host: A senha não é aceita na linha de comando" << false;
    QTest::newRow("database without tables")
        << QStringList{"--database", "@empty", "--branch", "0001", "--screenshot", "@shot"} << true << 1
        << "zul-host: Não foi possível usar o banco de dados: Não foi possível ler a tabela FILIAL" << false;
    QTest::newRow("help without a display")
        << QStringList{"--help"} << false << 0 << "Uso: zul-host" << false;
    QTest::newRow("version without a display")
        << QStringList{"--version"} << false << 0 << "zul-host 0." << false;
    // With neither a valid option nor a display, the option is what must be reported, so arguments
    // are checked first.
    QTest::newRow("bad option without a display")
        << QStringList{"--colour"} << false << 2 << "zul-host: Opção desconhecida: \"--colour\"." << false;
    QTest::newRow("no display") << QStringList{"--database", "@db", "--branch", "0001"} << false << 2
                                << "zul-host: não há tela disponível" << false;
}

void tst_HostProcess::run() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(bool, picture);

    // Each row has its own picture name, so a file left by an earlier row cannot satisfy or upset
    // the check below.
    const QString shot = m_dir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
    for (QString& a : arguments) {
        a.replace(QStringLiteral("@db"), m_db->Settings().database);
        a.replace(QStringLiteral("@empty"), m_dir.filePath(QStringLiteral("empty.db")));
        a.replace(QStringLiteral("@nobranch"), m_noBranch->Settings().database);
        a.replace(QStringLiteral("@shot"), shot);
        a.replace(QStringLiteral("@port"), QString::number(m_server->Port()));
        a.replace(QStringLiteral("@dir"), m_dir.path());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUL_TEST_SECRET"), QStringLiteral("s3cr3t-do-ambiente"));
    // Cleared so that the desktop running the tests cannot lend a display to rows that want none.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(ZUL_BIN_DIR "/zul-host"), arguments);
    // Nothing here waits for a person: a run still going after this long is a fault.
    if (!host.waitForFinished(30000)) {
        // Killed before QFAIL, which returns at once; the second wait lets the child end.
        host.kill();
        host.waitForFinished();
        QFAIL("zul-host did not end");
    }
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == exitCode, qPrintable(out + err));
    // The added line break keeps the first error line separate when standard output does not end
    // with one.
    const QStringList lines = (out + QLatin1Char('\n') + err).split(QLatin1Char('\n'));
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(says); }),
             qPrintable(out + err));
    // The password in the environment and the one given as an argument both contain this marker,
    // so one search covers the two.
    QVERIFY2(!out.contains(QStringLiteral("s3cr3t")) && !err.contains(QStringLiteral("s3cr3t")),
             qPrintable(out + err));
    // Checked both ways: a picture where none is expected fails too.
    QCOMPARE(QFileInfo::exists(shot), picture);
    if (picture) {
        // An unreadable file gives a null image of width 0 and fails here as well.
        const QImage image(shot);
        QVERIFY(image.width() > 400 && image.height() > 300);
    }
}

QTEST_GUILESS_MAIN(tst_HostProcess)
#include "tst_HostProcess.moc"
