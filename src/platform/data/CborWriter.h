#pragma once
// Writes CBOR (RFC 8949) straight into a byte array: definite lengths, the shortest head for every
// count and integer, doubles always in eight bytes, text as UTF-8. The same bytes as
// QCborStreamWriter gives for these items, without a QIODevice call per item.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QStringView>

namespace zul {

class CborWriter {
public:
    explicit CborWriter(QByteArray& out)
        : m_out(out) {}

    void StartMap(quint64 pairs) { head(5, pairs); }
    void StartArray(quint64 items) { head(4, items); }
    void Unsigned(quint64 v) { head(0, v); }
    void Integer(qint64 v) {
        if (v >= 0)
            head(0, quint64(v));
        else
            head(1, quint64(-1 - v));
    }
    void Double(double v);
    void Bool(bool v) { m_out.append(char(v ? 0xF5 : 0xF4)); }
    void Null() { m_out.append(char(0xF6)); }
    void Text(QStringView s);
    void Text(QLatin1String s);
    void TextUtf8(const char* utf8, qsizetype size);
    // Items already encoded, copied as they are.
    void Encoded(QByteArrayView items) { m_out.append(items); }

private:
    void head(quint8 major, quint64 arg);

    QByteArray& m_out;
};

} // namespace zul
