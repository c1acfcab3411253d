/*
 * Tests and classifies short texts for storage and display. Ajusta_Inscricao cleans an inscription
 * and returns its kind, and PictPess turns a kind into the edit mask to show it through.
 */
#include "platform/text/TextRoutines.h"

namespace zul::text {

namespace {

// Only ASCII digits count: an inscription is stored in a single-byte column.
bool allAsciiDigits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

int FirstNonPrintableSingleByte(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // What passes is 0x20 to 0x7E and 0xA0 to 0xFF; the gap between them holds DEL and the C1
        // control codes.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFF) return static_cast<int>(i);
    }
    return -1;
}

bool EmptyString(const QString& text) {
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

QString PictPess(const QString& kind) {
    const QString k = kind.trimmed().toUpper();
    if (k == QLatin1String(kind::Pessoa)) return QLatin1String(MascaraCpf);
    if (k == QLatin1String(kind::Empresa)) return QLatin1String(MascaraCnpj);
    if (k == QLatin1String(kind::Digitacao)) return QLatin1String(MascaraDigitacao);
    return QString();
}

QString Ajusta_Inscricao(QString& inscricao) {
    QString normal;
    normal.reserve(inscricao.size());
    for (QChar c : inscricao) {
        if (c.isSpace() || c == u'.' || c == u'-' || c == u'/') continue;
        normal += c;
    }
    // Written back before the kind is decided, so the caller's text loses its separators even when
    // the answer is "O". "123.456.789-09" becomes "12345678909", eleven digits, and gives "F".
    inscricao = normal;
    if (!allAsciiDigits(normal)) return QLatin1String(kind::Outra);
    if (normal.size() == 11) return QLatin1String(kind::Pessoa);
    if (normal.size() == 14) return QLatin1String(kind::Empresa);
    return QLatin1String(kind::Outra);
}

} // namespace zul::text
