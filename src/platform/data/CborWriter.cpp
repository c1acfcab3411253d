/*
 * Appends encoded items to the caller's byte array in the order of the calls. The head method
 * writes the type and the count or integer that begin an item; doubles, booleans and null have a
 * fixed first byte and bypass it. StartMap and StartArray write just the count, so the caller must
 * then write exactly that many pairs or items.
 */
#include "platform/data/CborWriter.h"

#include <QtEndian>
#include <cstring>

namespace zul {

void CborWriter::head(quint8 major, quint64 arg) {
    char bytes[9];
    const char mt = char(major << 5);
    qsizetype n = 1;
    if (arg < 24) {
        bytes[0] = char(mt | char(arg));
    } else if (arg <= 0xFF) {
        bytes[0] = char(mt | 24);
        bytes[1] = char(arg);
        n = 2;
    } else if (arg <= 0xFFFF) {
        // As an unsigned integer, 500 falls here and becomes 19 01 F4.
        bytes[0] = char(mt | 25);
        qToBigEndian<quint16>(quint16(arg), bytes + 1);
        n = 3;
    } else if (arg <= 0xFFFFFFFFu) {
        bytes[0] = char(mt | 26);
        qToBigEndian<quint32>(quint32(arg), bytes + 1);
        n = 5;
    } else {
        bytes[0] = char(mt | 27);
        qToBigEndian<quint64>(arg, bytes + 1);
        n = 9;
    }
    m_out.append(bytes, n);
}

void CborWriter::Double(double v) {
    char bytes[9];
    bytes[0] = char(0xFB);
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToBigEndian<quint64>(bits, bytes + 1);
    m_out.append(bytes, 9);
}

void CborWriter::Text(QStringView s) {
    const qsizetype n = s.size();
    const char16_t* data = s.utf16();
    qsizetype i = 0;
    while (i < n && data[i] < 0x80)
        ++i;
    // The head of a text counts UTF-8 bytes, not characters, so other text is converted before its
    // head is written: "ção" has 3 units but 5 bytes.
    if (i < n) {
        const QByteArray utf8 = s.toUtf8();
        TextUtf8(utf8.constData(), utf8.size());
        return;
    }
    // ASCII, as most values are: copied unit by unit.
    head(3, quint64(n));
    const qsizetype at = m_out.size();
    m_out.resize(at + n);
    char* out = m_out.data() + at;
    for (qsizetype k = 0; k < n; ++k)
        out[k] = char(data[k]);
}

void CborWriter::Text(QLatin1String s) {
    // A Latin-1 byte from 0x80 up is not UTF-8 by itself: "é" is one byte here and two in the
    // output.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (uchar(s.data()[i]) >= 0x80) {
            const QByteArray utf8 = QString(s).toUtf8();
            TextUtf8(utf8.constData(), utf8.size());
            return;
        }
    TextUtf8(s.data(), s.size());
}

void CborWriter::TextUtf8(const char* utf8, qsizetype size) {
    head(3, quint64(size));
    m_out.append(utf8, size);
}

} // namespace zul
