#pragma once
// The remote data module of the clients-per-service screens: reads of the menu types/services
// and associated clients, and every write of associations.

#include "RemoteDataModule.h"

namespace zul::server {

class rdmClienteServ : public RemoteDataModule {
public:
    rdmClienteServ();
    QString Name() const override { return QStringLiteral("ZUL02400.rdmClienteServ"); }
    const std::vector<MethodDef>& Methods() const override { return m_methods; }

    // Keys of a SelectionList ("_A_B_"); throws MethodError(Refused) when it is malformed.
    static QStringList ParseSelectionList(const QString& list);
    static QString MakeSelectionList(const QStringList& keys);
    // Position of a field by name (ignoring case); throws zul::Exception naming the record and
    // the field when it is missing.
    static int RequireField(const std::vector<PacketField>& fields, const QString& name,
                            const QString& record);

private:
    std::vector<MethodDef> m_methods;
};

} // namespace zul::server
