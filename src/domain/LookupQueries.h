#pragma once
// The four database lookups the screens share: each routine gives a query its name, its text
// for every dialect, its fields and its read-only setting. The query is left closed.

#include "platform/db/TADOIBQuery.h"

namespace zul::domain {

// A branch by code (P_CDFILIAL); P_TCDFILIAL = 'T' would list every branch. Same text everywhere.
void SetupQryFilial(TADOIBQuery& query);
// The centrals, or the one whose code is P_CDFILIAL when it is bound.
void SetupQryCentral(TADOIBQuery& query);
// The branches aggregated to the central P_CDFILCENTZUL; one text for every dialect.
void SetupQryFiliaisAgre(TADOIBQuery& query);
// The clients with inscription P_NRINSJURCLIE (every client with one when it is empty), lowest
// code first. No default text: each of the three dialects has its own.
void SetupQryPesqClie(TADOIBQuery& query);

} // namespace zul::domain
