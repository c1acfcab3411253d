#pragma once
// What SeedDemo always generates, for tests and demos to rely on.
//
// Branches (FILIAL):
//   0001 central with branches 0002, 0003, 0004 (0001 itself is not aggregated to anything)
//   0005 central aggregated to itself, with branches 0005, 0006, 0007
//   0010 central without aggregated branches
//   0020 branch with no central
//   0004 aggregated branch offering no menu type/service
// Menu types (TIPOCARD) and branch services (SERVFILI) have Portuguese names; CDTIPOSERV of an
// offering (TIPOCARDSERV) is CDTIPOCARD + "-" + CDSERVFILI: at most 10 + 1 + 5 = 16 characters,
// never containing "_" (a check constraint guards it), unique within its branch.
//
// Clients (CLIENTE): CDCLIENTE is the client's number zero-padded to 10 digits
// ("0000000001".."0001000000"), so code order is number order. IDTPIJURCLIE "F" carries an
// 11-digit CPF, "J" a 14-digit CNPJ, digits only, check digits right.

#include <QString>

namespace zul::schema::demo {

inline constexpr const char* CentralWithBranches = "0001";
inline constexpr const char* CentralBranches[] = {"0002", "0003", "0004"};
inline constexpr const char* CentralSelfAggregated = "0005";
inline constexpr const char* CentralWithoutBranches = "0010";
inline constexpr const char* BranchIsCentral = "0001";
inline constexpr const char* BranchWithoutCentral = "0020";
inline constexpr const char* BranchWithoutOfferings = "0004";
inline constexpr const char* UnknownBranch = "9999";
inline constexpr int CentralCount = 3; // 0001, 0005, 0010
inline constexpr int BranchCount = 9;  // every FILIAL row

// Branch 0002 offers exactly these, in CDTIPOSERV order.
inline constexpr const char* Branch0002Offerings[] = {"ALMOCO-S01", "CAFE-S01", "LANCHE-S02"};

// Clients 2, 5 and 9 share one CPF; the lowest code is the one the screens take.
inline constexpr const char* SharedInscription = "52998224725";
inline constexpr const char* SharedInscriptionClients[] = {"0000000002", "0000000005", "0000000009"};
inline constexpr const char* SharedInscriptionLowestClient = "0000000002";
// Client 4 has no inscription (NULL), client 6 an empty one ("").
inline constexpr const char* ClientNullInscription = "0000000004";
inline constexpr const char* ClientEmptyInscription = "0000000006";
// Client 1 is a company (CNPJ), client 3 a person (CPF).
inline constexpr const char* CompanyClient = "0000000001";
inline constexpr const char* PersonClient = "0000000003";

// Clients 1..AssociatedClients (fewer when fewer exist) are associated with offerings of the
// aggregated branches; the rest are associated with nothing.
inline constexpr int AssociatedClients = 40;

// The generated client of a number (1-based) for a seed: its code, kind, inscription
// (empty for a NULL or empty inscription) and name, exactly as SeedDemo stores them.
struct Client {
    QString code, kind, inscription, name;
    bool nullInscription = false;
};
Client ClientOf(int number, quint32 seed = 1);

} // namespace zul::schema::demo
