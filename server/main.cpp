// zul-appserver: the headless application server.
#include "AppServer.h"
#include "Log.h"
#include "ModuleRegistry.h"
#include "ServerSettings.h"
#include "SignalStop.h"
#include "platform/core/Errors.h"
#include "schema/Schema.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

using namespace zul;
using namespace zul::server;

namespace {

int adminTasks(const ServerSettings& s) {
    const QString name = QStringLiteral("zul-appserver-admin");
    {
        QSqlDatabase db = db::OpenDatabase(s.database, name);
        if (s.initDb) {
            schema::CreateSchema(db);
            LogLine(QStringLiteral("esquema criado em %1").arg(s.database.Describe()));
        }
        if (s.seedDemo >= 0) {
            schema::SeedDemo(db, s.seedDemo);
            LogLine(QStringLiteral("dados de demonstração gravados (%1 clientes)").arg(s.seedDemo));
        }
        db.close();
    }
    db::CloseDatabase(name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
    } catch (const Exception& e) {
        LogLine(QStringLiteral("erro: %1").arg(e.Message()));
        return 1;
    }
}
