#pragma once
// The framework's text routines: blank test, the edit mask of an inscription kind, and the
// inscription's kind worked out from its digits.

#include <QString>

namespace zul::text {

// Inscription kinds held in the one-character IDTPIJURCLIE column.
namespace kind {
inline constexpr const char* Pessoa = "F";    // person: CPF, 11 digits
inline constexpr const char* Empresa = "J";   // company: CNPJ, 14 digits
inline constexpr const char* Digitacao = "I"; // a new inscription being typed (kind not known yet)
inline constexpr const char* Outra = "O";     // anything else, shown as stored
} // namespace kind

// Edit masks (mask;literals stored;blank) that PictPess gives.
inline constexpr const char* MascaraCpf = "999.999.999-99;0; ";
inline constexpr const char* MascaraCnpj = "99.999.999/9999-99;0; ";
inline constexpr const char* MascaraDigitacao = "99999999999999;0; ";

// True when the text is empty or holds only blanks (spaces, tabs, line breaks).
bool EmptyString(const QString& text);

// Text for the database's single-byte columns (codes, lists of codes) is printable Latin-1:
// no control characters, nothing beyond U+00FF. The 0-based position of the first character
// outside that set; -1 when there is none.
int FirstNonPrintableSingleByte(const QString& text);

// The edit mask in which an inscription of this kind is typed and shown. The kind is read
// without regard to case or surrounding blanks (fixed-width columns come padded). "O", an empty
// kind and unknown kinds give the empty mask, through which FormatMaskText shows any stored
// inscription unchanged.
QString PictPess(const QString& kind);

// Normalises an inscription in place and gives its kind. The separators a formatted CPF or CNPJ
// carries (blanks, '.', '-', '/') are dropped; what is left is kept as typed. Eleven digits are a
// person ("F"), fourteen a company ("J"); anything else, including a blank inscription and one
// holding other characters, is "O". Check digits do not decide the kind: a stored inscription with
// wrong digits must still be found and shown.
QString Ajusta_Inscricao(QString& inscricao);

} // namespace zul::text
