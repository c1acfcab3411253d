#include "platform/text/TextRoutines.h"

#include <initializer_list>

namespace zul::text {

namespace {

// Only ASCII digits count: an inscription is stored in a single-byte column.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool allAsciiDigits(const QString& s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

bool allSame(const QString& s)
{
    for (QChar c : s)
        if (c != s.front())
            return false;
    return true;
}

// Modulo-11 check digit over the first weights.size() digits.
int checkDigit(const QString& digits, std::initializer_list<int> weights)
{
    int sum = 0;
    int i = 0;
    for (int w : weights)
        sum += (digits.at(i++).unicode() - u'0') * w;
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

bool digitAt(const QString& digits, int index, int expected)
{
    return digits.at(index).unicode() - u'0' == expected;
}

} // namespace

bool EmptyString(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

QString PictPess(const QString& kind)
{
    const QString k = kind.trimmed().toUpper();
    if (k == QLatin1String(kind::Pessoa))
        return QLatin1String(MascaraCpf);
    if (k == QLatin1String(kind::Empresa))
        return QLatin1String(MascaraCnpj);
    if (k == QLatin1String(kind::Digitacao))
        return QLatin1String(MascaraDigitacao);
    return QString();
}

QString Ajusta_Inscricao(QString& inscricao)
{
    QString normal;
    normal.reserve(inscricao.size());
    for (QChar c : inscricao) {
        if (c.isSpace() || c == u'.' || c == u'-' || c == u'/')
            continue;
        normal += c;
    }
    inscricao = normal;
    if (!allAsciiDigits(normal))
        return QLatin1String(kind::Outra);
    if (normal.size() == 11)
        return QLatin1String(kind::Pessoa);
    if (normal.size() == 14)
        return QLatin1String(kind::Empresa);
    return QLatin1String(kind::Outra);
}

bool CpfValido(const QString& digits)
{
    if (digits.size() != 11 || !allAsciiDigits(digits) || allSame(digits))
        return false;
    return digitAt(digits, 9, checkDigit(digits, {10, 9, 8, 7, 6, 5, 4, 3, 2}))
        && digitAt(digits, 10, checkDigit(digits, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
}

bool CnpjValido(const QString& digits)
{
    if (digits.size() != 14 || !allAsciiDigits(digits) || allSame(digits))
        return false;
    return digitAt(digits, 12, checkDigit(digits, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}))
        && digitAt(digits, 13, checkDigit(digits, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
}

} // namespace zul::text
