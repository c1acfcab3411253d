#include "platform/db/Connection.h"

#include "platform/core/Errors.h"
#include "platform/core/Secret.h"

#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <mutex>

namespace zul::db {
namespace {

const QString kSqlite = QStringLiteral("sqlite");
const QString kFirebird = QStringLiteral("firebird");
const QString kOdbc = QStringLiteral("odbc");

[[noreturn]] void fail(const QString& message) {
    throw EDatabaseError(message);
}

// Whatever is neither sqlite nor firebird maps to QODBC, so Validate must have run first.
QString qtDriver(const QString& driver) {
    if (driver == kSqlite) return QStringLiteral("QSQLITE");
    if (driver == kFirebird) return QStringLiteral("QIBASE");
    return QStringLiteral("QODBC");
}

// QSqlDatabase keeps its connection names under a QReadWriteLock, whose contended path lives
// inside Qt out of ThreadSanitizer's sight; the server's connection threads add and remove names
// at once. They queue on this mutex instead, held only for the lists of names and drivers, never
// for an open.
std::mutex& namesLock() {
    static std::mutex m;
    return m;
}

void removeName(const QString& connectionName) {
    std::lock_guard lock(namesLock());
    QSqlDatabase::removeDatabase(connectionName);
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
    // Matching against DialectName keeps one spelling for reading and showing; " mssql " gives
    // MSSQL.
    for (Dialect d : {Dialect::Oracle, Dialect::MSSQL, Dialect::InterBase})
        if (t.compare(DialectName(d), Qt::CaseInsensitive) == 0) return d;
    fail(QStringLiteral("Dialeto de banco de dados desconhecido: \"%1\" (use Oracle, MSSQL ou InterBase).")
             .arg(t.left(40)));
}

const QStringList& ConnectionSettings::Keys() {
    static const QStringList keys = {
        QStringLiteral("driver"),        QStringLiteral("database"),     QStringLiteral("user"),
        QStringLiteral("passwordEnv"),   QStringLiteral("passwordFile"), QStringLiteral("dialect"),
        QStringLiteral("busyTimeoutMs"),
    };
    return keys;
}

QStringList ConnectionSettings::KeysIn(const QString& group) {
    QStringList keys;
    for (const QString& key : Keys() + QStringList{QStringLiteral("password")})
        keys << group + QLatin1Char('/') + key;
    return keys;
}

ConnectionSettings::ConnectionSettings(const QMap<QString, QString>& keys) {
    // Checked ahead of the loop, since Keys() lacks this name and it would get the unknown-key
    // message.
    if (keys.contains(QStringLiteral("password")))
        fail(QStringLiteral("A senha do banco de dados não pode ficar nas configurações; "
                            "use passwordEnv ou passwordFile."));
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (!Keys().contains(it.key()))
            fail(QStringLiteral("Chave de banco de dados desconhecida: \"%1\".").arg(it.key().left(40)));
    auto value = [&](const char* key) { return keys.value(QLatin1String(key)).trimmed(); };

    const QString driverName = value("driver").toLower();
    if (!driverName.isEmpty()) driver = driverName;
    database = value("database");
    user = value("user");
    passwordEnv = value("passwordEnv");
    passwordFile = value("passwordFile");
    const QString dialectName = value("dialect");
    // A missing dialect leaves InterBase in place, which ODBC cannot use, so that case is refused
    // here with a message asking for one.
    if (!dialectName.isEmpty())
        dialect = ParseDialect(dialectName);
    else if (driver == kOdbc)
        fail(QStringLiteral("Uma conexão ODBC precisa do dialeto (Oracle ou MSSQL)."));
    const QString timeout = value("busyTimeoutMs");
    if (!timeout.isEmpty()) {
        bool ok = false;
        // toInt also reports overflow, so 99999999999 is refused just as text is; 0 is accepted.
        busyTimeoutMs = timeout.toInt(&ok);
        if (!ok || busyTimeoutMs < 0)
            fail(QStringLiteral("busyTimeoutMs inválido: \"%1\".").arg(timeout.left(20)));
    }
    Validate();
}

// With group "database", "database/driver" becomes "driver", while "database/a/b" is skipped as
// part of a subgroup. An empty group takes just the keys without a slash. The constructor then
// refuses names it does not know, so a stray key in the group is an error.
ConnectionSettings ConnectionSettings::FromSettings(const QSettings& settings, const QString& group) {
    const QString prefix = group.isEmpty() ? QString() : group + QLatin1Char('/');
    QMap<QString, QString> keys;
    for (const QString& key : settings.allKeys()) {
        if (key.startsWith(prefix) && !key.mid(prefix.size()).contains(QLatin1Char('/')))
            keys.insert(key.mid(prefix.size()), settings.value(key).toString());
    }
    return ConnectionSettings(keys);
}

// The rules depend on the driver: SQLite and Firebird require InterBase, ODBC requires one of the
// other two, and Firebird alone requires a user. Default-constructed settings fail, as their
// database is empty.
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

// Shows the name of the variable or file, not what it holds, as in "firebird:host:path usuário u1
// (senha da variável DB_PW) [InterBase]".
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

QString ConnectionSettings::EngineAndDialect() const {
    const QString engine = driver == kSqlite     ? QStringLiteral("SQLite")
                           : driver == kFirebird ? QStringLiteral("Firebird")
                                                 : QStringLiteral("ODBC");
    return QStringLiteral("%1, textos %2").arg(engine, DialectName(dialect));
}

// An EDatabaseError passes through unchanged, and any other Exception is raised again as
// EDatabaseError with the same message, so callers can handle a single type.
QString ConnectionSettings::ReadPassword() const {
    try {
        return ReadSecret(passwordEnv, passwordFile, QStringLiteral("Senha do banco de dados"));
    } catch (const EDatabaseError&) {
        throw;
    } catch (const Exception& e) {
        fail(e.Message());
    }
}

QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName) {
    settings.Validate();
    CloseDatabase(connectionName);
    const QString driverName = qtDriver(settings.driver);
    bool available = false;
    {
        std::lock_guard lock(namesLock());
        available = QSqlDatabase::isDriverAvailable(driverName);
    }
    if (!available)
        fail(QStringLiteral("O driver %1 do Qt não está instalado (%2).")
                 .arg(driverName, settings.Describe()));

    const QString password = settings.driver == kSqlite ? QString() : settings.ReadPassword();
    QSqlDatabase db;
    {
        std::lock_guard lock(namesLock());
        db = QSqlDatabase::addDatabase(driverName, connectionName);
    }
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
        removeName(connectionName);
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
            removeName(connectionName);
            throw;
        }
    }
    return db;
}

void CloseDatabase(const QString& connectionName) {
    QSqlDatabase db;
    {
        std::lock_guard lock(namesLock());
        if (!QSqlDatabase::contains(connectionName)) return;
        db = QSqlDatabase::database(connectionName, false);
    }
    db.close();
    db = QSqlDatabase();
    removeName(connectionName);
}

} // namespace zul::db
