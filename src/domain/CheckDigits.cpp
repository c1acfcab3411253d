/*
 * Computes and verifies the two modulo-11 digits that end a CPF or CNPJ. The public functions only
 * choose the weight lists; completed appends the digits, and valid recomputes them from the
 * leading part and compares the whole number.
 */
#include "domain/CheckDigits.h"

#include <initializer_list>

namespace zul::domain {

namespace {

// Only ASCII digits count: an inscription is stored in a single-byte column.
bool allAsciiDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool allSame(const QString& s) {
    for (QChar c : s)
        if (c != s.front()) return false;
    return true;
}

// Modulo-11 check digit over the first weights.size() digits.
int checkDigit(const QString& digits, std::initializer_list<int> weights) {
    // For 111444777 the first CPF sum is 162, remainder 8, digit 3; the second, over 1114447773,
    // is 204, remainder 6, digit 5.
    int sum = 0;
    int i = 0;
    for (int w : weights)
        sum += (digits.at(i++).unicode() - u'0') * w;
    const int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return r < 2 ? 0 : 11 - r;
}

constexpr std::initializer_list<int> kCpfFirst = {10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::initializer_list<int> kCpfSecond = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::initializer_list<int> kCnpjFirst = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::initializer_list<int> kCnpjSecond = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};

// The second digit also covers the first, so its weight list is one longer and the order of the
// two lines matters.
QString completed(QString digits, std::initializer_list<int> first, std::initializer_list<int> second) {
    digits += QChar(u'0' + checkDigit(digits, first));
    digits += QChar(u'0' + checkDigit(digits, second));
    return digits;
}

bool valid(const QString& digits, qsizetype size, std::initializer_list<int> first,
           std::initializer_list<int> second) {
    // Length and digits are checked before the arithmetic, which indexes by weight count and
    // subtracts '0' from each character.
    if (digits.size() != size || !allAsciiDigits(digits) || allSame(digits)) return false;
    return completed(digits.left(size - 2), first, second) == digits;
}

} // namespace

bool CpfValido(const QString& digits) {
    return valid(digits, 11, kCpfFirst, kCpfSecond);
}

bool CnpjValido(const QString& digits) {
    return valid(digits, 14, kCnpjFirst, kCnpjSecond);
}

QString CompletaCpf(const QString& first9) {
    return completed(first9, kCpfFirst, kCpfSecond);
}

QString CompletaCnpj(const QString& first12) {
    return completed(first12, kCnpjFirst, kCnpjSecond);
}

} // namespace zul::domain
