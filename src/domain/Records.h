#pragma once
// Field definitions of the records the screens show and exchange (branches, clients,
// associations, menu types/services), in dataset order, and their packet form for the server.

#include "platform/data/DataPacket.h"
#include "platform/data/Field.h"

#include <vector>

namespace zul::domain {

// Edit mask of branch codes in the branch lookups.
inline constexpr const char* MascaraCdFilial = "9999;0; ";
// Tag that keeps a field out of the picker's ordering choices.
inline constexpr int TagForaDaOrdenacao = 99;

// FILIAL as qryFilial and qryCentral carry it: all five columns, the code masked.
std::vector<FieldDef> FilialFields();
// FILIAL as qryFiliaisAgre carries it: code (no mask) and name.
std::vector<FieldDef> FiliaisAgreFields();
// CLIENTE as qryPesqClie carries it.
std::vector<FieldDef> ClienteFields();
// One client association (cdsClieServ).
std::vector<FieldDef> ClieServFields();
// The key of an association (cdsValidaClie): never shown.
std::vector<FieldDef> ValidaClieFields();
// One menu type/service of a branch (cdsTipoCardServ).
std::vector<FieldDef> TipoCardServFields();
// A menu type/service as the picker lists it, with its mark in front (cdsTipoCardServAux).
// NMTIPOCARD and NMSERVICO have no width of their own: they hold whatever the packet brings.
std::vector<FieldDef> TipoCardServAuxFields();

// The columns a server packet of these records declares (name, type, width).
std::vector<PacketField> PacketFieldsOf(const std::vector<FieldDef>& defs);

} // namespace zul::domain
