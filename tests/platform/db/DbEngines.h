#pragma once
// The engines a database test runs on: SQLite always, Firebird when a server is configured.
// Each engine gets its own scratch database, seeded once, under its own connection name.

#include "DemoFacts.h"
#include "Schema.h"
#include "ScratchDatabase.h"
#include "platform/core/Errors.h"
#include "platform/db/Connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

namespace dbtest {

// The message a call raises, or an empty string when it raises nothing.
inline QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zul::Exception& e) {
        return e.Message().isEmpty() ? QStringLiteral("(empty message)") : e.Message();
    }
    return QString();
}

using zul::schema::ScratchDatabase;

inline constexpr int SeededClients = 2000;

class Engines {
public:
    // Creates and seeds a database per available engine.
    void Init(const QString& tag) {
        add(QStringLiteral("sqlite"), ScratchDatabase::Engine::Sqlite, tag);
        if (ScratchDatabase::FirebirdConfigured())
            add(QStringLiteral("firebird"), ScratchDatabase::Engine::Firebird, tag);
    }

    void Cleanup() {
        for (auto& [name, e] : m_engines)
            zul::db::CloseDatabase(connectionName(name));
        m_engines.clear();
    }

    QStringList Names() const {
        QStringList out;
        for (const auto& [name, e] : m_engines)
            out << name;
        return out;
    }

    QSqlDatabase Db(const QString& name) const { return QSqlDatabase::database(connectionName(name), false); }

    const zul::db::ConnectionSettings& Settings(const QString& name) const {
        return m_engines.at(name)->Settings();
    }

    // "FROM RDB$DATABASE" where the engine needs a one-row table.
    static QString OneRow(const QString& name) {
        return name == QLatin1String("firebird") ? QStringLiteral(" FROM RDB$DATABASE") : QString();
    }

private:
    static QString connectionName(const QString& name) { return QStringLiteral("test-") + name; }

    void add(const QString& name, ScratchDatabase::Engine engine, const QString& tag) {
        auto db = std::make_unique<ScratchDatabase>(engine, tag);
        QSqlDatabase c = zul::db::OpenDatabase(db->Settings(), connectionName(name));
        zul::schema::SeedDemo(c, SeededClients);
        m_engines.emplace(name, std::move(db));
    }

    std::map<QString, std::unique_ptr<ScratchDatabase>> m_engines;
};

// Skips loudly when no Firebird server is configured, fails when one is required.
inline void CheckFirebirdServer() {
    if (ScratchDatabase::FirebirdConfigured()) return;
    if (ScratchDatabase::FirebirdRequired())
        QFAIL("ZUL_REQUIRE_FIREBIRD=1 but ZUL_FB_DATABASE / ZUL_FB_USER / ZUL_FB_PASSWORD_FILE are not set");
    QSKIP("*** NO FIREBIRD SERVER: the Firebird half of these tests did NOT run "
          "(run under scripts/with-firebird.sh) ***");
}

} // namespace dbtest
