/*
 * Decodes CBOR in place by moving one pointer forward over the caller's bytes. ReadHead takes an
 * item's first byte and its argument, and the integer, text, container and skip methods interpret
 * that pair; ReadFloat works from the peeked byte instead. A container is walked by calling Enter
 * once, then Next before each element. The bytes are not copied, so the array must stay alive and
 * unchanged while the cursor or a LastText filled by it is in use. Failures throw EParseError and
 * do not move the position back.
 */
#include "platform/data/CborCursor.h"

#include "platform/core/Errors.h"

#include <QFloat16>
#include <QStringDecoder>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace zul {

namespace {

// Far deeper than any message may be (the frame check allows 16); bounds the skip's recursion.
constexpr int kMaxSkipDepth = 256;

// The most significant byte comes first, as CBOR orders them: 01 F4 gives 500. The quint8 cast
// keeps a byte of 0x80 or more from being sign-extended over the others.
quint64 bigEndian(const char* p, int bytes) {
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

} // namespace

CborCursor::CborCursor(const QByteArray& bytes, QString what, QString end)
    : m_begin(bytes.constData())
    , m_p(m_begin)
    , m_end(m_begin + bytes.size())
    , m_what(std::move(what))
    , m_close(std::move(end)) {}

void CborCursor::Fail(const QString& why) const {
    throw EParseError(QStringLiteral("%1: %2%3").arg(m_what, why, m_close));
}

void CborCursor::Truncated() const {
    Fail(QStringLiteral("dados truncados"));
}

CborCursor::Head CborCursor::ReadHead() {
    need(1);
    const quint8 ib = quint8(*m_p++);
    Head h{Major(ib >> 5), 0, false};
    const int info = ib & 0x1F;
    if (info < 24) {
        h.arg = quint64(info);
    } else if (info <= 27) {
        // Info 24, 25, 26 and 27 mean 1, 2, 4 and 8 argument bytes. In 19 01 F4 the first byte is
        // major type 0 with info 25, so two bytes follow and the argument is 500.
        const int bytes = 1 << (info - 24);
        need(quint64(bytes));
        h.arg = bigEndian(m_p, bytes);
        m_p += bytes;
    } else if (info == 31 && h.major >= Bytes && h.major <= Map) {
        // Info 31 leaves the length open for strings and containers only. In major type 7 the same
        // bits are the break, which Peek must catch before a head is read; in the other types they
        // are invalid.
        h.indefinite = true;
    } else if (ib == Break) {
        Fail(QStringLiteral("marca de fim fora de um contêiner"));
    } else {
        Fail(QStringLiteral("item CBOR inválido"));
    }
    return h;
}

qint64 CborCursor::ReadInteger() {
    const Head h = ReadHead();
    if (h.major > Negative) Fail(QStringLiteral("esperado um inteiro"));
    // A negative integer is -1 - arg, so the same bound holds on both sides.
    if (h.arg > quint64(std::numeric_limits<qint64>::max())) Fail(QStringLiteral("inteiro fora dos limites"));
    // Negating before subtracting 1 keeps the lowest value in range: an argument of 2^63-1 gives
    // -(2^63-1) - 1 = -2^63.
    return h.major == Unsigned ? qint64(h.arg) : -qint64(h.arg) - 1;
}

double CborCursor::ReadFloat() {
    const quint8 ib = Peek();
    const int bytes = ib == Half ? 2 : ib == Single ? 4 : ib == Double ? 8 : 0;
    if (bytes == 0) Fail(QStringLiteral("esperado um número de ponto flutuante"));
    need(quint64(1 + bytes));
    const quint64 bits = bigEndian(m_p + 1, bytes);
    m_p += 1 + bytes;
    if (bytes == 8) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (bytes == 4) {
        const quint32 b32 = quint32(bits);
        float f;
        std::memcpy(&f, &b32, sizeof f);
        return double(f);
    }
    // bigEndian has already put the bits in the host's order, so they are just reinterpreted as a
    // half and widened, which is exact.
    const quint16 b16 = quint16(bits);
    return double(float(qFromUnaligned<qfloat16>(&b16)));
}

QString CborCursor::text(const char* p, qsizetype n) const {
    qsizetype i = 0;
    while (i < n && quint8(p[i]) < 0x80)
        ++i;
    if (i == n) return QString::fromLatin1(p, n); // ASCII: each byte is its character
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(p, n));
    if (utf8.hasError()) Fail(QStringLiteral("texto que não é UTF-8"));
    return s;
}

QString CborCursor::ReadText(qsizetype maxChars, const QString& what) {
    return readText(maxChars, what, nullptr);
}

QString CborCursor::ReadText(qsizetype maxChars, const QString& what, LastText& last) {
    return readText(maxChars, what, &last);
}

QString CborCursor::readText(qsizetype maxChars, const QString& what, LastText* last) {
    if (PeekMajor() != Text) Fail(QStringLiteral("%1 deveria ser texto").arg(what));
    // A UTF-16 unit takes at least one byte and at most three: refuse a long one before reading.
    const quint64 maxBytes = quint64(maxChars) * 3;
    const Head h = ReadHead();
    if (!h.indefinite) {
        if (h.arg > maxBytes) Fail(QStringLiteral("%1 longo demais").arg(what));
        need(h.arg);
        if (h.arg == 0) return QString();
        const qsizetype n = qsizetype(h.arg);
        // The same bytes as last time give the earlier string again without decoding. The limit is
        // tested anew because that string may have been read under a larger one. A fresh LastText
        // has size -1, which no length equals, so its null pointer does not reach memcmp.
        if (last && n == last->size && last->text.size() <= maxChars &&
            std::memcmp(m_p, last->bytes, std::size_t(n)) == 0) {
            m_p += n;
            return last->text;
        }
        QString s = text(m_p, n);
        // The byte bound is loose: with maxChars 10, a text of 30 ASCII bytes passes it and is
        // refused here.
        if (s.size() > maxChars) Fail(QStringLiteral("%1 longo demais").arg(what));
        if (last) *last = LastText{m_p, n, s};
        m_p += n;
        return s;
    }
    QString s;
    for (;;) {
        if (Peek() == Break) {
            ++m_p;
            break;
        }
        const Head chunk = ReadHead();
        // Chunks must be text of a given length. Each is decoded by itself, so a character split
        // between two chunks is refused.
        if (chunk.major != Text || chunk.indefinite) Fail(QStringLiteral("pedaço de texto inválido"));
        if (chunk.arg > maxBytes) Fail(QStringLiteral("%1 longo demais").arg(what));
        need(chunk.arg);
        s += text(m_p, qsizetype(chunk.arg));
        m_p += chunk.arg;
        if (s.size() > maxChars) Fail(QStringLiteral("%1 longo demais").arg(what));
    }
    return s.isEmpty() ? QString() : s;
}

CborCursor::Container CborCursor::Enter() {
    const Head h = ReadHead();
    if (h.major != Array && h.major != Map) Fail(QStringLiteral("esperado um contêiner"));
    return Container{h.arg, h.indefinite};
}

// A counted container gives up one element before the caller has read it, so after each true the
// caller must consume exactly one element, or a key and its value. After the break the container
// becomes a counted one with nothing left, so a further call gives false without touching the
// bytes that follow.
bool CborCursor::Next(Container& c) {
    if (c.indefinite) {
        if (Peek() != Break) return true;
        ++m_p;
        c.indefinite = false;
        c.left = 0;
        return false;
    }
    if (c.left == 0) return false;
    --c.left;
    return true;
}

void CborCursor::SkipRest(Container& c, bool map) {
    skipRest(c, map, 1);
}

void CborCursor::skipRest(Container& c, bool map, int depth) {
    while (Next(c)) {
        skip(depth);
        if (map) skip(depth);
    }
}

void CborCursor::Skip() {
    skip(1);
}

void CborCursor::skip(int depth) {
    // Each container or tag adds a level. Without the bound, a long run of 0x81 (an array of one
    // item) would recurse once per byte until the stack ran out.
    if (depth > kMaxSkipDepth) Fail(QStringLiteral("aninhamento profundo demais"));
    const Head h = ReadHead();
    switch (h.major) {
    case Unsigned:
    case Negative:
        return;
    case Bytes:
    case Text:
        if (!h.indefinite) {
            need(h.arg);
            m_p += h.arg;
            return;
        }
        while (Peek() != Break) {
            const Head chunk = ReadHead();
            if (chunk.major != h.major || chunk.indefinite) Fail(QStringLiteral("pedaço de cadeia inválido"));
            need(chunk.arg);
            m_p += chunk.arg;
        }
        ++m_p;
        return;
    case Array:
    case Map: {
        Container c{h.arg, h.indefinite};
        skipRest(c, h.major == Map, depth + 1);
        return;
    }
    case Tag:
        // A tag only qualifies the item after it, so the two are skipped as one.
        skip(depth + 1);
        return;
    case Simple:
        // The argument read by ReadHead is the whole of a simple value or a float.
        return;
    }
}

} // namespace zul
