/*
 * Builds, sends and reads length-prefixed frames, and checks the CBOR inside them. Sending tries
 * the bare descriptor first and leaves the rest to the socket object's queue; reading consumes
 * nothing until a whole frame has arrived. ItemWalker descends recursively through item heads with
 * one pointer that only moves forward. TryReadFrame does not look into the body, so CheckCborItem
 * is a separate call.
 */
#include "platform/net/Frame.h"

#include "platform/core/Errors.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QtEndian>
#include <cerrno>
#include <sys/socket.h>

namespace zul::net {
namespace {

[[noreturn]] void fail(const QString& why) {
    throw EParseError(QStringLiteral("Mensagem inválida: %1").arg(why));
}

// Walks the encoded bytes themselves (RFC 8949 heads), so that checking a frame costs a fraction
// of decoding it: nothing is converted or allocated.
class ItemWalker {
public:
    // Keeps pointers into body and a reference to limits, so both must outlive the walker.
    ItemWalker(const QByteArray& body, const FrameLimits& limits)
        : m_p(reinterpret_cast<const quint8*>(body.constData()))
        , m_end(m_p + body.size())
        , m_limits(limits) {}

    void Run() {
        if (m_p == m_end) fail(QStringLiteral("corpo vazio."));
        item(0);
        if (m_p != m_end) fail(QStringLiteral("há bytes depois do item CBOR."));
    }

private:
    static constexpr quint8 kBreak = 0xFF;

    quint64 remaining() const { return quint64(m_end - m_p); }

    // Compares with the bytes left instead of advancing a pointer by n, which could overflow for a
    // huge announced length.
    void need(quint64 n) const {
        if (remaining() < n) fail(QStringLiteral("item CBOR truncado."));
    }

    // Reads an item's head: major type, and its argument (or indefinite).
    void head(int& major, quint64& arg, bool& indefinite) {
        need(1);
        const quint8 ib = *m_p++;
        // The top three bits are the major type and the low five the argument's form: 0x82 gives
        // major 4 and 2, an array of two.
        major = ib >> 5;
        const int info = ib & 0x1F;
        indefinite = false;
        if (info < 24) {
            arg = quint64(info);
        } else if (info <= 27) {
            // 24 to 27 mean 1, 2, 4 or 8 big-endian bytes: 0x19 0x01 0x00 has info 25, so two
            // bytes, and arg becomes 256.
            const int bytes = 1 << (info - 24);
            need(quint64(bytes));
            arg = 0;
            for (int i = 0; i < bytes; ++i)
                arg = (arg << 8) | *m_p++;
        } else if (info == 31 && major >= 2 && major <= 5) {
            indefinite = true;
        } else if (info == 31 && major == 7) {
            fail(QStringLiteral("marca de fim fora de um contêiner."));
        } else {
            fail(QStringLiteral("item CBOR inválido."));
        }
    }

    // Consumes the break only when it is there; otherwise the next item's head stays unread. At
    // the end of the body it throws, so an unclosed container cannot loop on.
    bool atBreak() {
        need(1);
        if (*m_p != kBreak) return false;
        ++m_p;
        return true;
    }

    void skipBytes(quint64 n) {
        if (n > quint64(m_limits.maxStringBytes))
            fail(QStringLiteral("cadeia maior que o limite de %1 bytes.").arg(m_limits.maxStringBytes));
        need(n);
        m_p += n;
    }

    // depth: containers (arrays, maps, tags) this item is inside. A container may be the
    // maxDepth-th level; scalars inside it do not count as a level of their own.
    void item(int depth) {
        int major = 0;
        quint64 arg = 0;
        bool indefinite = false;
        head(major, arg, indefinite);
        // With maxDepth 16, a container at depth 15 is the sixteenth level and passes; at depth 16
        // it fails. This also bounds the recursion.
        if (major >= 4 && major <= 6 && depth >= m_limits.maxDepth)
            fail(QStringLiteral("aninhamento acima de %1 níveis.").arg(m_limits.maxDepth));
        switch (major) {
        case 0:
        case 1:
        // A float's bytes were already read by head() as its argument, so nothing is left to skip.
        case 7:
            return;
        case 2:
        case 3: {
            if (!indefinite) {
                skipBytes(arg);
                return;
            }
            quint64 total = 0;
            while (!atBreak()) {
                int chunkMajor = 0;
                quint64 chunk = 0;
                bool chunkIndefinite = false;
                head(chunkMajor, chunk, chunkIndefinite);
                if (chunkMajor != major || chunkIndefinite)
                    fail(QStringLiteral("pedaço de cadeia inválido."));
                total += chunk;
                // An unsigned sum smaller than what was just added has wrapped around.
                if (total < chunk) fail(QStringLiteral("cadeia grande demais."));
                skipBytes(chunk);
                if (total > quint64(m_limits.maxStringBytes))
                    fail(QStringLiteral("cadeia maior que o limite de %1 bytes.")
                             .arg(m_limits.maxStringBytes));
            }
            return;
        }
        case 4:
        case 5: {
            const int per = major == 5 ? 2 : 1;
            if (indefinite) {
                // For a map the break is looked for only before a key, so a key without a value
                // makes head() fail on the break.
                while (!atBreak())
                    for (int k = 0; k < per; ++k)
                        item(depth + 1);
                return;
            }
            // Each element takes at least one byte: a larger count cannot be genuine.
            if (arg > remaining() / quint64(per))
                fail(QStringLiteral("contêiner anuncia mais elementos do que a mensagem tem."));
            // The check above keeps this product within the bytes left, so it cannot wrap.
            for (quint64 i = 0; i < arg * quint64(per); ++i)
                item(depth + 1);
            return;
        }
        case 6:
            item(depth + 1);
            return;
        }
    }

    const quint8* m_p;
    const quint8* m_end;
    const FrameLimits& m_limits;
};

} // namespace

QByteArray EncodeFrame(const QByteArray& body) {
    QByteArray frame(FrameHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

// Retries after a signal and stops at any other failure. MSG_DONTWAIT avoids waiting even on a
// blocking descriptor, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
qsizetype SendNow(int descriptor, const QByteArray& frame) {
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(descriptor, frame.constData() + sent, std::size_t(frame.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += qsizetype(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return sent;
}

void WriteFrame(QAbstractSocket& socket, int plainDescriptor, const QByteArray& frame) {
    // With bytes still queued in the object, a direct send would overtake them and break the frame
    // order.
    const qsizetype sent =
        plainDescriptor >= 0 && socket.bytesToWrite() == 0 ? SendNow(plainDescriptor, frame) : 0;
    if (sent == frame.size()) return;
    socket.write(sent ? frame.mid(sent) : frame);
    socket.flush();
}

std::optional<QByteArray> TryReadFrame(QIODevice& device, const FrameLimits& limits) {
    if (device.bytesAvailable() < FrameHeaderBytes) return std::nullopt;
    char header[FrameHeaderBytes];
    // Peeking leaves the prefix in place, so a later call can start over when the body is still
    // incomplete.
    if (device.peek(header, FrameHeaderBytes) != FrameHeaderBytes) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header);
    // Checked before waiting for the body, so an oversized frame is refused as soon as its four
    // header bytes are in.
    if (qint64(length) > limits.maxFrameBytes)
        throw EParseError(QStringLiteral("Mensagem de %1 bytes excede o limite de %2 bytes.")
                              .arg(length)
                              .arg(limits.maxFrameBytes));
    if (device.bytesAvailable() < FrameHeaderBytes + qint64(length)) return std::nullopt;
    device.skip(FrameHeaderBytes);
    QByteArray body = device.read(length);
    if (body.size() != qsizetype(length)) throw EParseError(QStringLiteral("Mensagem truncada."));
    return body;
}

void CheckCborItem(const QByteArray& body, const FrameLimits& limits) {
    ItemWalker(body, limits).Run();
}

} // namespace zul::net
