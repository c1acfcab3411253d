#pragma once
// A fresh, private database with the schema for one test: a SQLite file in a temporary folder,
// or a new Firebird database next to the one named by ZUL_FB_DATABASE (created with isql-fb,
// dropped at the end), so that test executables never share tables.

#include "platform/db/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zul::schema {

class ScratchDatabase {
public:
    enum class Engine { Sqlite, Firebird };

    // True when ZUL_FB_DATABASE, ZUL_FB_USER and ZUL_FB_PASSWORD_FILE name a Firebird server.
    static bool FirebirdConfigured();
    // True when ZUL_REQUIRE_FIREBIRD=1 (a missing server is then a failure, not a skip).
    static bool FirebirdRequired();

    // Creates the database and its schema; throws EDatabaseError. Not seeded.
    explicit ScratchDatabase(Engine engine, const QString& tag = QStringLiteral("t"));
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    Engine GetEngine() const { return m_engine; }
    // Settings that open this database (password from the file named by ZUL_FB_PASSWORD_FILE).
    const db::ConnectionSettings& Settings() const { return m_settings; }

private:
    Engine m_engine;
    db::ConnectionSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fbPath; // server-side file of a Firebird database
};

} // namespace zul::schema
