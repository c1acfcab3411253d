#include "platform/net/Frame.h"

#include "platform/core/Errors.h"

#include <QCborStreamReader>
#include <QIODevice>
#include <QtEndian>

namespace zul::net {
namespace {

[[noreturn]] void fail(const QString& why) {
    throw EParseError(QStringLiteral("Mensagem inválida: %1").arg(why));
}

class ItemWalker {
public:
    ItemWalker(const QByteArray& body, const FrameLimits& limits)
        : m_reader(body)
        , m_size(body.size())
        , m_limits(limits) {}

    void Run() {
        if (m_size == 0) fail(QStringLiteral("corpo vazio."));
        walk(1);
        if (m_reader.lastError() != QCborError::NoError) fail(m_reader.lastError().toString());
        if (m_reader.currentOffset() != m_size) fail(QStringLiteral("há bytes depois do item CBOR."));
    }

private:
    void checkReader() {
        const QCborError e = m_reader.lastError();
        if (e != QCborError::NoError) fail(e.toString());
    }

    void walk(int depth) {
        if (depth > m_limits.maxDepth)
            fail(QStringLiteral("aninhamento acima de %1 níveis.").arg(m_limits.maxDepth));
        checkReader();
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
        case QCborStreamReader::SimpleType:
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            m_reader.next();
            break;
        case QCborStreamReader::ByteArray:
        case QCborStreamReader::String:
            skipString();
            break;
        case QCborStreamReader::Array:
        case QCborStreamReader::Map: {
            const bool isMap = m_reader.isMap();
            if (m_reader.isLengthKnown()) {
                // Each element takes at least one byte: a larger count cannot be genuine.
                const quint64 remaining = quint64(m_size - m_reader.currentOffset());
                const quint64 n = m_reader.length();
                if (n > remaining || (isMap && n > remaining / 2))
                    fail(QStringLiteral("contêiner anuncia mais elementos do que a mensagem tem."));
            }
            if (!m_reader.enterContainer()) fail(QStringLiteral("contêiner ilegível."));
            while (m_reader.lastError() == QCborError::NoError && m_reader.hasNext())
                walk(depth + 1);
            checkReader();
            if (!m_reader.leaveContainer()) fail(QStringLiteral("contêiner incompleto."));
            break;
        }
        case QCborStreamReader::Tag:
            m_reader.next();
            walk(depth + 1);
            break;
        case QCborStreamReader::Invalid:
            fail(m_reader.lastError() == QCborError::NoError ? QStringLiteral("item CBOR inválido.")
                                                             : m_reader.lastError().toString());
        }
        checkReader();
    }

    void skipString() {
        qint64 total = 0;
        const bool bytes = m_reader.isByteArray();
        for (;;) {
            const qsizetype chunk = m_reader.currentStringChunkSize();
            if (chunk > 0) {
                total += chunk;
                if (total > m_limits.maxStringBytes || chunk > m_size - m_reader.currentOffset())
                    fail(QStringLiteral("cadeia maior que o limite de %1 bytes.")
                             .arg(m_limits.maxStringBytes));
            }
            QCborStreamReader::StringResultCode status;
            if (bytes)
                status = m_reader.readByteArray().status;
            else
                status = m_reader.readString().status;
            if (status == QCborStreamReader::EndOfString) return;
            if (status == QCborStreamReader::Error) fail(m_reader.lastError().toString());
        }
    }

    QCborStreamReader m_reader;
    qint64 m_size;
    const FrameLimits& m_limits;
};

} // namespace

QByteArray EncodeFrame(const QByteArray& body) {
    QByteArray frame(FrameHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

std::optional<QByteArray> TryReadFrame(QIODevice& device, const FrameLimits& limits) {
    if (device.bytesAvailable() < FrameHeaderBytes) return std::nullopt;
    char header[FrameHeaderBytes];
    if (device.peek(header, FrameHeaderBytes) != FrameHeaderBytes) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header);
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
