// zul-appserver: the headless application server.
#include "AppServer.h"
#include "Log.h"
#include "ModuleRegistry.h"
#include "ServerSettings.h"
#include "SignalStop.h"
#include "platform/core/Errors.h"
#include "platform/core/QtTranslations.h"
#include "schema/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

using namespace zul;
using namespace zul::server;

namespace {

// A database the server cannot use: said to whoever started it, exit code 2.
class Refusal : public Exception {
public:
    using Exception::Exception;
};

bool isSqlite(const db::ConnectionSettings& d) {
    return d.driver == QLatin1String("sqlite");
}

// Opens the database for a check or a task. A SQLite file is created only when the task
// creates the schema; a missing one is otherwise refused before the engine makes it empty.
QSqlDatabase openChecked(const db::ConnectionSettings& d, const QString& name, bool mayCreate) {
    if (isSqlite(d)) {
        const QFileInfo file(d.database);
        if (!file.absoluteDir().exists())
            throw Refusal(
                QStringLiteral("A pasta do banco de dados não existe: %1").arg(file.absolutePath()));
        // SQLite creates an absent file when it opens it, so this test has to come before
        // OpenDatabase.
        if (!mayCreate && !file.exists())
            throw Refusal(QStringLiteral("O banco de dados %1 não existe. Crie-o com: zul-appserver "
                                         "--database %1 --init-db --seed-demo")
                              .arg(d.database));
    }
    try {
        return db::OpenDatabase(d, name);
    } catch (const EDatabaseError& e) {
        // An open failure becomes a Refusal, so that the callers end with exit code 2 instead of
        // 1.
        throw Refusal(
            QStringLiteral("Não foi possível abrir o banco de dados %1: %2").arg(d.Describe(), e.Message()));
    }
}

QString noSchema(const db::ConnectionSettings& d) {
    return QStringLiteral("O banco de dados %1 não tem as tabelas do módulo. Crie-as com --init-db "
                          "(e os dados de demonstração com --seed-demo).")
        .arg(d.Describe());
}

QString incomplete(const db::ConnectionSettings& d, const QStringList& missing) {
    // At most eight names are listed: with twelve tables absent, the message gives the first eight
    // and leaves out the other four.
    return QStringLiteral("O banco de dados %1 tem só parte do esquema do módulo (falta: %2).")
        .arg(d.Describe(), missing.mid(0, 8).join(QStringLiteral(", ")));
}

// Before listening: the database opens and holds every table the methods use.
void checkDatabase(const ServerSettings& s) {
    const QString name = QStringLiteral("zul-appserver-check");
    {
        // The handle lives in this inner block, so that it is gone before CloseDatabase is given
        // the connection's name. The schema state and the missing names are copied out first,
        // which lets the connection close before either refusal is thrown.
        QSqlDatabase db = openChecked(s.database, name, false);
        QStringList missing;
        const schema::SchemaState state = schema::InspectSchema(db, &missing);
        db.close();
        if (state == schema::SchemaState::Empty) throw Refusal(noSchema(s.database));
        if (state == schema::SchemaState::Incomplete) throw Refusal(incomplete(s.database, missing));
    }
    db::CloseDatabase(name);
}

// Creates the schema, seeds demonstration data, or does both in that order, and returns the
// process's exit code: 0 when done, 2 for a refusal, 1 for another error. The server does not
// start listening after these tasks.
int adminTasks(const ServerSettings& s) {
    const QString name = QStringLiteral("zul-appserver-admin");
    // Noted before the database is opened, because opening would create the file and hide that it
    // was absent.
    const bool created = isSqlite(s.database) && !QFileInfo::exists(s.database.database);
    auto closeAll = [&] { db::CloseDatabase(name); };
    // A task that fails leaves no file it made itself.
    auto dropCreated = [&] {
        // The connection closes before the files are removed. The handle declared inside the try
        // block has already been destroyed by the time a catch block calls this.
        closeAll();
        if (!created) return;
        // SQLite keeps side files next to the database: for x.db this removes x.db, x.db-wal,
        // x.db-shm and x.db-journal. Removing a name that does not exist does no harm.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(s.database.database + QLatin1String(suffix));
    };
    try {
        QSqlDatabase db = openChecked(s.database, name, s.initDb);
        QStringList missing;
        schema::SchemaState state = schema::InspectSchema(db, &missing);
        if (s.initDb) {
            if (state == schema::SchemaState::Current) {
                LogLine(QStringLiteral("o esquema de %1 já está completo; nada a criar")
                            .arg(s.database.Describe()));
            } else if (state == schema::SchemaState::Incomplete) {
                // A partial schema is refused rather than completed, so existing tables are left
                // as they were.
                throw Refusal(incomplete(s.database, missing) +
                              QStringLiteral(" --init-db cria as tabelas só num banco vazio."));
            } else {
                schema::CreateSchema(db);
                LogLine(QStringLiteral("esquema criado em %1").arg(s.database.Describe()));
            }
            // The inspection above may have said Empty; after creation the seeding step below must
            // see a complete schema, and this spares a second inspection.
            state = schema::SchemaState::Current;
        }
        // Zero is a valid request and still runs the seeding; only a negative count skips it.
        if (s.seedDemo >= 0) {
            if (state == schema::SchemaState::Empty)
                throw Refusal(
                    QStringLiteral(
                        "O banco de dados %1 não tem as tabelas do módulo; crie-as antes com --init-db "
                        "(ou use --init-db --seed-demo juntos).")
                        .arg(s.database.Describe()));
            if (state == schema::SchemaState::Incomplete) throw Refusal(incomplete(s.database, missing));
            // Any existing branch blocks the seeding, so demonstration rows never mix with data
            // already there.
            if (const int branches = schema::BranchCount(db); branches > 0)
                throw Refusal(QStringLiteral("O banco de dados %1 já tem dados (%2 filiais); os dados de "
                                             "demonstração só entram num banco sem dados.")
                                  .arg(s.database.Describe())
                                  .arg(branches));
            schema::SeedDemo(db, s.seedDemo);
            LogLine(QStringLiteral("dados de demonstração gravados (%1 clientes)").arg(s.seedDemo));
        }
        // Reached only when each requested task has succeeded; a failure goes through dropCreated
        // instead.
        db.close();
    } catch (const Refusal& e) {
        dropCreated();
        std::fprintf(stderr, "zul-appserver: %s\n", e.what());
        return 2;
    } catch (const Exception& e) {
        dropCreated();
        std::fprintf(stderr, "zul-appserver: erro: %s\n", e.what());
        return 1;
    }
    closeAll();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // SQLite's allocation statistics take one process-wide lock on every allocation, which the
    // connection threads would queue on; nothing here reads them. Only takes effect before the
    // library's first use.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QCoreApplication app(argc, argv);
    InstallQtTranslations(app); // the command-line parser's own texts in Portuguese
    ServerSettings settings;
    try {
        settings = ServerSettings::Parse(app.arguments());
    } catch (const Exception& e) {
        std::fprintf(stderr, "zul-appserver: %s\nUse --help para ver as opções.\n", e.what());
        return 2;
    }
    if (settings.help) {
        std::fputs(settings.helpText.toUtf8().constData(), stdout);
        return 0;
    }
    try {
        if (settings.initDb || settings.seedDemo >= 0) return adminTasks(settings);

        checkDatabase(settings);
        SignalStop stop;
        const ModuleRegistry modules = ModuleRegistry::Standard();
        AppServer server(settings, modules);
        server.Listen();
        QObject::connect(&stop, &SignalStop::Requested, &app, [&](int signal) {
            LogLine(QStringLiteral("sinal %1 recebido: parando").arg(signal));
            app.quit();
        });
        const QString endpoint = QStringLiteral("%1:%2").arg(server.Address().toString()).arg(server.Port());
        std::printf("listening %s\n", endpoint.toUtf8().constData());
        std::fflush(stdout);
        LogLine(QStringLiteral("iniciado em %1; %2").arg(endpoint, settings.Describe()));
        const int rc = app.exec();
        server.Stop();
        LogLine(QStringLiteral("parado"));
        // Every connection is closed and every transaction ended by now. The Firebird client
        // library keeps threads of its own that can crash its exit-time teardown, so the process
        // leaves without running it.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(rc);
    } catch (const Refusal& e) {
        std::fprintf(stderr, "zul-appserver: %s\n", e.what());
        return 2;
    } catch (const Exception& e) {
        LogLine(QStringLiteral("erro: %1").arg(e.Message()));
        return 1;
    }
}
