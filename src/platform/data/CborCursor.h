#pragma once
// Reads CBOR (RFC 8949) straight from its bytes, one head at a time, for the decoders of data
// packets and protocol messages: every length is checked against what remains before it is
// trusted, nothing is converted that the caller does not ask for, and text arrives as QString
// without an intermediate value.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace zul {

class CborCursor {
public:
    enum Major : quint8 {
        Unsigned = 0,
        Negative = 1,
        Bytes = 2,
        Text = 3,
        Array = 4,
        Map = 5,
        Tag = 6,
        Simple = 7, // also the floats
    };

    static constexpr quint8 False = 0xF4, True = 0xF5, Null = 0xF6, Half = 0xF9, Single = 0xFA, Double = 0xFB,
                            Break = 0xFF;

    // A map or an array being read: how many elements (pairs, for a map) are left, or until a
    // break when the length was not given.
    struct Container {
        quint64 left = 0;
        bool indefinite = false;
    };

    // what prefixes the message of every failure (EParseError), e.g. "Mensagem inválida"; end
    // closes each reason ("." where the messages are sentences).
    CborCursor(const QByteArray& bytes, QString what, QString end = QString());

    qsizetype Offset() const { return qsizetype(m_p - m_begin); }
    qsizetype Remaining() const { return qsizetype(m_end - m_p); }
    bool AtEnd() const { return m_p == m_end; }

    // The next item's first byte and major type; a failure when no item is left.
    quint8 Peek() const {
        if (m_p == m_end) Truncated();
        return *m_p;
    }
    Major PeekMajor() const { return Major(Peek() >> 5); }
    bool IsInteger() const { return PeekMajor() <= Negative; }

    // Consumes a head: its major type and argument. A failure for a reserved encoding or a break.
    struct Head {
        Major major;
        quint64 arg;
        bool indefinite;
    };
    Head ReadHead();

    // One byte consumed (a simple value already looked at with Peek).
    void Advance() { ++m_p; }

    // A signed 64-bit integer (major type 0 or 1), refused when out of range.
    qint64 ReadInteger();
    // A float of the sizes given (half only when allowed) after Peek() showed its head.
    double ReadFloat();
    // A text string of at most maxChars UTF-16 units; an empty one is a null QString. Refused when
    // it is no text, is longer (judged by its byte length before reading), or not UTF-8.
    QString ReadText(qsizetype maxChars, const QString& what);
    // The last text read through the overload below: where its bytes were and what they gave.
    struct LastText {
        const char* bytes = nullptr;
        qsizetype size = -1;
        QString text;
    };
    // The same, but a text whose bytes repeat the last one's gives that string again, shared, so
    // a column whose values repeat (keys, codes) costs no allocation per repeated cell.
    QString ReadText(qsizetype maxChars, const QString& what, LastText& last);

    // Opens a map or an array; the caller has checked the major type.
    Container Enter();
    // Whether the container has another element (pair); consumes the closing break.
    bool Next(Container& c);
    // Skips the rest of a container, then any item, nested as deep as they may be up to a bound.
    void SkipRest(Container& c, bool map);
    void Skip();

    [[noreturn]] void Fail(const QString& why) const;
    [[noreturn]] void Truncated() const;

private:
    void need(quint64 n) const {
        if (quint64(m_end - m_p) < n) Truncated();
    }
    void skip(int depth);
    void skipRest(Container& c, bool map, int depth);
    QString text(const char* p, qsizetype n) const;
    QString readText(qsizetype maxChars, const QString& what, LastText* last);

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    QString m_what;
    QString m_close;
};

} // namespace zul
