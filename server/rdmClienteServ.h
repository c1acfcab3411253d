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

    // The checks of a setClieServ delta that need no database, in the order the call makes them:
    // the packet's shape once, then each row's change kind and key values. Both throw
    // MethodError(Refused) with the message the caller sees.
    struct DeltaShape {
        int change = -1;                    // the row-change column
        int keys[5] = {-1, -1, -1, -1, -1}; // central, branch, menu type, service, client
    };
    struct DeltaRow {
        qint64 kind = -1; // a RowChange: Inserted or Deleted
        QString keys[5];
    };
    static DeltaShape CheckDeltaShape(const DataPacket& delta);
    static DeltaRow CheckDeltaRow(const DataPacket& delta, const DeltaShape& shape, int row);

private:
    std::vector<MethodDef> m_methods;
};

} // namespace zul::server
