#pragma once
// How a client's inscription is shown: laid into the edit mask of its kind. The stored value
// never changes; only the text shown and edited does.

#include "platform/data/Field.h"

#include <QString>

namespace zul::domain {

// What a blank inscription shows: the association grid gives it as stored, the client
// lookups lay it into the mask like any other.
enum class InscricaoBlank { AsStored, Formatted };

// The text of a stored inscription of this kind (IDTPIJURCLIE).
QString TextoInscricao(const QString& kind, const QString& stored, InscricaoBlank blank);

// Makes the field's display and edit text follow the rule, reading the kind from IDTPIJURCLIE
// of the same row. Throws EDataSetError when the field's dataset has no IDTPIJURCLIE.
void InstalaTextoInscricao(Field& field, InscricaoBlank blank);

} // namespace zul::domain
