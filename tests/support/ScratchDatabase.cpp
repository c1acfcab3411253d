/*
 * Builds a database under a name of its own, opens it once to create the schema, and closes it
 * again, leaving the settings with which a test opens its own connection. The SQLite branch needs
 * just a temporary folder, while the Firebird branch has isql-fb create the file and, in the
 * destructor, drop it. Failures in the constructor are raised as exceptions; those in the
 * destructor are swallowed.
 */
#include "ScratchDatabase.h"

#include "Schema.h"
#include "platform/core/Errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zul::schema {
namespace {

// Together with the process id it keeps names apart, both within one executable and between
// executables running at once.
QAtomicInt g_counter;

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// Doubles the quotes inside the text, so that O'Neil becomes 'O''Neil' and cannot end the literal
// early.
QString sqlLiteral(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Runs an isql-fb script given on stdin (never on the command line, where others could read it).
void runIsql(const QString& script, const QString& what) {
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        throw EDatabaseError(QStringLiteral("isql-fb não encontrado: não é possível %1.").arg(what));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Firebird's tools take default credentials from these two variables; without them, only those
    // in the script count.
    e.remove(QStringLiteral("ISC_USER"));
    e.remove(QStringLiteral("ISC_PASSWORD"));
    p.setProcessEnvironment(e);
    // -bail stops at the first failed statement instead of going on with the rest of the script.
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-bail")});
    if (!p.waitForStarted())
        throw EDatabaseError(QStringLiteral("isql-fb não iniciou: %1").arg(p.errorString()));
    p.write(script.toUtf8());
    // End of input is what makes isql-fb finish, as the scripts contain no QUIT.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // The output is searched too, so that a failed statement is noticed even if the exit code is
    // 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 ||
        output.contains(QLatin1String("Statement failed")))
        throw EDatabaseError(QStringLiteral("Não foi possível %1: %2").arg(what, output.trimmed()));
}

} // namespace

bool ScratchDatabase::FirebirdConfigured() {
    return !env("ZUL_FB_DATABASE").isEmpty() && !env("ZUL_FB_USER").isEmpty() &&
           !env("ZUL_FB_PASSWORD_FILE").isEmpty();
}

bool ScratchDatabase::FirebirdRequired() {
    return env("ZUL_REQUIRE_FIREBIRD") == QLatin1String("1");
}

ScratchDatabase::ScratchDatabase(Engine engine, const QString& tag)
    : m_engine(engine) {
    // The tag becomes part of a file name, so only ASCII letters and digits stay, 20 at most:
    // "grid/row 1" becomes "gridrow1".
    QString safeTag = tag;
    safeTag.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
    safeTag = safeTag.left(20);
    const QString name = QStringLiteral("scratch-%1-%2-%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(g_counter.fetchAndAddRelaxed(1))
                             .arg(safeTag);

    if (engine == Engine::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            throw EDatabaseError(QStringLiteral("Não foi possível criar uma pasta temporária."));
        m_settings.driver = QStringLiteral("sqlite");
        m_settings.database = m_dir->filePath(name + QStringLiteral(".db"));
    } else {
        if (!FirebirdConfigured())
            throw EDatabaseError(QStringLiteral("Nenhum servidor Firebird configurado (ZUL_FB_DATABASE)."));
        // "host/port:path" or "host:path": the new file goes next to the configured one.
        const QString configured = env("ZUL_FB_DATABASE");
        // Splits at the first colon: "host/3050:/data/zul.fdb" gives the server "host/3050" and
        // the folder "/data" for the new file. A missing colon (-1) or an empty server (0) is
        // refused.
        const qsizetype colon = configured.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            throw EDatabaseError(QStringLiteral("ZUL_FB_DATABASE deve ter a forma servidor/porta:caminho."));
        const QString server = configured.left(colon);
        m_fbPath = QFileInfo(configured.mid(colon + 1)).absolutePath() + QLatin1Char('/') + name +
                   QStringLiteral(".fdb");
        m_settings.driver = QStringLiteral("firebird");
        m_settings.database = server + QLatin1Char(':') + m_fbPath;
        m_settings.user = env("ZUL_FB_USER");
        m_settings.passwordFile = env("ZUL_FB_PASSWORD_FILE");
        runIsql(QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 DEFAULT CHARACTER SET UTF8;\n")
                    .arg(sqlLiteral(m_settings.database), sqlLiteral(m_settings.user),
                         sqlLiteral(m_settings.ReadPassword())),
                QStringLiteral("criar o banco de dados Firebird de teste"));
    }

    const QString connection = QStringLiteral("schema-") + name;
    // The handle is local to this block, so it is gone before CloseDatabase runs; Qt wants no
    // handle in use when a connection is removed. The catch closes the connection on failure too,
    // then passes the error on.
    try {
        QSqlDatabase db = db::OpenDatabase(m_settings, connection);
        CreateSchema(db);
    } catch (...) {
        db::CloseDatabase(connection);
        throw;
    }
    db::CloseDatabase(connection);
}

ScratchDatabase::~ScratchDatabase() {
    // For SQLite, the QTemporaryDir member removes the folder with the file in it.
    if (m_engine != Engine::Firebird || m_fbPath.isEmpty()) return;
    // Reading the password and running the script can both throw, and an exception leaving a
    // destructor would end the process.
    try {
        runIsql(QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\nDROP DATABASE;\n")
                    .arg(sqlLiteral(m_settings.database), sqlLiteral(m_settings.user),
                         sqlLiteral(m_settings.ReadPassword())),
                QStringLiteral("apagar o banco de dados Firebird de teste"));
    } catch (const Exception&) {
        // A database still attached stays behind; its folder goes when the server's run ends.
    }
}

} // namespace zul::schema
