#pragma once
// Framing of the application-server protocol: a 4-byte big-endian length, then one CBOR item.
// Every limit is checked before anything of the size it guards is allocated.

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QAbstractSocket;
class QIODevice;

namespace zul::net {

struct FrameLimits {
    qint64 maxFrameBytes = 32 * 1024 * 1024; // body of one frame, length prefix excluded
    int maxDepth = 16;                       // nested arrays, maps and tags, the outermost included
    qint64 maxStringBytes = 4 * 1024 * 1024; // one text or byte string
};

inline constexpr int FrameHeaderBytes = 4;

// Prefixes a CBOR item with its length.
QByteArray EncodeFrame(const QByteArray& body);

// Writes as much of a frame as a plain socket takes now, without waiting, and gives how many bytes
// went; when it stops short, errno says why (EAGAIN: the socket buffer is full).
qsizetype SendNow(int descriptor, const QByteArray& frame);

// Writes a frame through the socket object, now. With a plain socket's descriptor (or -1) and
// nothing queued, it goes straight to the descriptor: the object's buffer and write notifier
// would cost its event loop two wake-ups; what the descriptor does not take is queued as usual.
void WriteFrame(QAbstractSocket& socket, int plainDescriptor, const QByteArray& frame);

// Reads the next whole frame's body from a device when it has arrived; nullopt while it has not.
// Throws EParseError when the length prefix announces more than the limit (the stream cannot be
// resynchronised afterwards: the caller closes the connection).
std::optional<QByteArray> TryReadFrame(QIODevice& device, const FrameLimits& limits);

// Walks one CBOR item without decoding it: exactly one well-formed item, no trailing bytes,
// nesting, string sizes and announced container sizes within the limits. Throws EParseError.
void CheckCborItem(const QByteArray& body, const FrameLimits& limits);

} // namespace zul::net
