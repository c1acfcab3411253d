#pragma once
// Check digits of the two inscriptions a client may hold: CPF (a person, 11 digits) and CNPJ
// (a company, 14 digits).

#include <QString>

namespace zul::domain {

// True for a CPF / CNPJ of digits only whose check digits agree; false for anything else, and
// for the repeated-digit numbers that pass the arithmetic but are never issued.
bool CpfValido(const QString& digits);
bool CnpjValido(const QString& digits);

// The inscription completed with its two check digits: from the first 9 digits of a CPF, from
// the first 12 of a CNPJ.
QString CompletaCpf(const QString& first9);
QString CompletaCnpj(const QString& first12);

} // namespace zul::domain
