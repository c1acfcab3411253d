#pragma once
// The host's shared data module: one named shared connection and its dialect.

#include "platform/db/Connection.h"

#include <QSqlDatabase>
#include <QString>

namespace zul::db {

class DtmDBGeral {
public:
    static constexpr const char* ConnectionName = "dtmDBGeral";

    static DtmDBGeral& Instance();

    // Opens the shared connection (closing a previous one first). Throws EDatabaseError.
    void Open(const ConnectionSettings& settings);
    void Close();
    bool IsOpen() const;

    // The shared connection; invalid while closed.
    QSqlDatabase Database() const;
    Dialect GetDialect() const { return m_dialect; }
    // What is open, without secrets ("" while closed).
    QString Description() const { return m_description; }

    DtmDBGeral(const DtmDBGeral&) = delete;
    DtmDBGeral& operator=(const DtmDBGeral&) = delete;

private:
    DtmDBGeral() = default;
    ~DtmDBGeral();

    bool m_open = false;
    Dialect m_dialect = Dialect::InterBase;
    QString m_description;
};

DtmDBGeral& dtmDBGeral();

} // namespace zul::db
