/*
 * Holds one process-wide connection, registered with Qt under a fixed name. Open replaces it and
 * records its dialect and description, and m_open decides whether Database looks it up or returns
 * an invalid handle.
 */
#include "platform/db/DtmDBGeral.h"

namespace zul::db {

DtmDBGeral& DtmDBGeral::Instance() {
    static DtmDBGeral instance;
    return instance;
}

DtmDBGeral::~DtmDBGeral() {
    // Statics die after QCoreApplication; the connection must have been closed by then.
    m_open = false;
}

void DtmDBGeral::Open(const ConnectionSettings& settings) {
    Close();
    OpenDatabase(settings, QLatin1String(ConnectionName));
    // Reached only when opening succeeded; after a throw the object stays closed.
    m_dialect = settings.dialect;
    m_description = settings.Describe();
    m_open = true;
}

void DtmDBGeral::Close() {
    if (!m_open) return;
    CloseDatabase(QLatin1String(ConnectionName));
    m_open = false;
    m_description.clear();
}

bool DtmDBGeral::IsOpen() const {
    return m_open && Database().isOpen();
}

QSqlDatabase DtmDBGeral::Database() const {
    if (!m_open) return QSqlDatabase();
    return QSqlDatabase::database(QLatin1String(ConnectionName), false);
}

DtmDBGeral& dtmDBGeral() {
    return DtmDBGeral::Instance();
}

} // namespace zul::db
