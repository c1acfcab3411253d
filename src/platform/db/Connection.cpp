#include "platform/db/Connection.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

namespace zul::db {
namespace {

const QString kSqlite = QStringLiteral("sqlite");
const QString kFirebird = QStringLiteral("firebird");
const QString kOdbc = QStringLiteral("odbc");

[[noreturn]] void fail(const QString& message) {
    throw EDatabaseError(message);
}

QString qtDriver(const QString& driver) {
    if (driver == kSqlite) return QStringLiteral("QSQLITE");
    if (driver == kFirebird) return QStringLiteral("QIBASE");
    return QStringLiteral("QODBC");
}

void exec(QSqlDatabase& db, const QString& statement) {
    QSqlQuery q(db);
    if (!q.exec(statement)) fail(QStringLiteral("Erro ao preparar a conexão: %1").arg(q.lastError().text()));
}

} // namespace

QString DialectName(Dialect dialect) {
    switch (dialect) {
    case Dialect::Oracle:
        return QStringLiteral("Oracle");
    case Dialect::MSSQL:
        return QStringLiteral("MSSQL");
    case Dialect::InterBase:
        return QStringLiteral("InterBase");
    }
    return QString();
}

Dialect ParseDialect(const QString& text) {
    const QString t = text.trimmed();
    for (Dialect d : {Dialect::Oracle, Dialect::MSSQL, Dialect::InterBase})
        if (t.compare(DialectName(d), Qt::CaseInsensitive) == 0) return d;
    fail(QStringLiteral("Dialeto de banco de dados desconhecido: \"%1\" (use Oracle, MSSQL ou InterBase).")
             .arg(t.left(40)));
}

ConnectionSettings ConnectionSettings::FromSettings(const QSettings& settings, const QString& group) {
    const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
    auto value = [&](const char* key) {
        return settings.value(prefix + QLatin1String(key)).toString().trimmed();
    };
    if (settings.contains(prefix + QStringLiteral("password")))
        fail(QStringLiteral("A senha do banco de dados não pode ficar nas configurações; "
                            "use passwordEnv ou passwordFile."));

    ConnectionSettings s;
    const QString driver = value("driver").toLower();
    if (!driver.isEmpty()) s.driver = driver;
    s.database = value("database");
    s.user = value("user");
    s.passwordEnv = value("passwordEnv");
    s.passwordFile = value("passwordFile");
    const QString dialect = value("dialect");
    if (!dialect.isEmpty())
        s.dialect = ParseDialect(dialect);
    else if (s.driver == kOdbc)
        fail(QStringLiteral("Uma conexão ODBC precisa do dialeto (Oracle ou MSSQL)."));
    const QString timeout = value("busyTimeoutMs");
    if (!timeout.isEmpty()) {
        bool ok = false;
        s.busyTimeoutMs = timeout.toInt(&ok);
        if (!ok || s.busyTimeoutMs < 0)
            fail(QStringLiteral("busyTimeoutMs inválido: \"%1\".").arg(timeout.left(20)));
    }
    s.Validate();
    return s;
}

void ConnectionSettings::Validate() const {
    if (driver != kSqlite && driver != kFirebird && driver != kOdbc)
        fail(QStringLiteral("Driver de banco de dados desconhecido: \"%1\" (use sqlite, firebird ou odbc).")
                 .arg(driver.left(40)));
    if (database.trimmed().isEmpty()) fail(QStringLiteral("Banco de dados não informado."));
    if ((driver == kSqlite || driver == kFirebird) && dialect != Dialect::InterBase)
        fail(QStringLiteral("O driver %1 fala apenas o dialeto InterBase.").arg(driver));
    if (driver == kOdbc && dialect == Dialect::InterBase)
        fail(QStringLiteral("Uma conexão ODBC serve apenas os dialetos Oracle e MSSQL."));
    if (driver == kFirebird && user.isEmpty()) fail(QStringLiteral("Usuário do Firebird não informado."));
    if (!passwordEnv.isEmpty() && !passwordFile.isEmpty())
        fail(QStringLiteral("Informe passwordEnv ou passwordFile, não ambos."));
    if (busyTimeoutMs < 0) fail(QStringLiteral("busyTimeoutMs inválido."));
}

QString ConnectionSettings::Describe() const {
    QString text = QStringLiteral("%1:%2").arg(driver, database);
    if (!user.isEmpty()) text += QStringLiteral(" usuário %1").arg(user);
    if (!passwordEnv.isEmpty())
        text += QStringLiteral(" (senha da variável %1)").arg(passwordEnv);
    else if (!passwordFile.isEmpty())
        text += QStringLiteral(" (senha do arquivo %1)").arg(passwordFile);
    text += QStringLiteral(" [%1]").arg(DialectName(dialect));
    return text;
}

QString ConnectionSettings::ReadPassword() const {
    if (!passwordEnv.isEmpty()) {
        if (!qEnvironmentVariableIsSet(passwordEnv.toLocal8Bit().constData()))
            fail(QStringLiteral("A variável de ambiente %1 (senha do banco de dados) não está definida.")
                     .arg(passwordEnv));
        return qEnvironmentVariable(passwordEnv.toLocal8Bit().constData());
    }
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Não foi possível ler o arquivo de senha %1: %2")
                     .arg(passwordFile, f.errorString()));
        QByteArray line = f.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    return QString();
}

QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName) {
    settings.Validate();
    CloseDatabase(connectionName);
    const QString driverName = qtDriver(settings.driver);
    if (!QSqlDatabase::isDriverAvailable(driverName))
        fail(QStringLiteral("O driver %1 do Qt não está instalado (%2).")
                 .arg(driverName, settings.Describe()));

    const QString password = settings.driver == kSqlite ? QString() : settings.ReadPassword();
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName, connectionName);
    db.setDatabaseName(settings.database);
    if (settings.driver == kSqlite) {
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings.busyTimeoutMs));
    } else {
        db.setUserName(settings.user);
        db.setPassword(password);
    }
    if (!db.open()) {
        const QString message = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        fail(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                 .arg(settings.Describe(), message));
    }
    // The password stays with the driver's attachment only.
    db.setPassword(QString());
    if (settings.driver == kSqlite) {
        try {
            exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
            exec(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(settings.busyTimeoutMs));
            RegisterSqliteObjects(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
    }
    return db;
}

void CloseDatabase(const QString& connectionName) {
    if (!QSqlDatabase::contains(connectionName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace zul::db
