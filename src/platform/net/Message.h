#pragma once
// The protocol's messages, JSON-RPC 2.0 in shape, carried as CBOR: a request
// {"id", "method", "params"} and a reply {"id", "result"} or {"id", "error": {"code", "message"}}.

#include "platform/core/Errors.h"
#include "platform/data/DataPacket.h"
#include "platform/net/Frame.h"
#include "platform/net/Reply.h"

#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <vector>

namespace zul::net {

// Error codes of failure replies: JSON-RPC's own, then this server's.
enum ErrorCode : int {
    ParseError = -32700,       // the frame is not a well-formed message
    InvalidRequest = -32600,   // a message, but not a request
    MethodNotFound = -32601,   // unknown module or method
    InvalidParams = -32602,    // wrong count, type, width or characters of an argument
    InternalError = -32603,    // the server failed (database unreachable, engine error)
    Refused = -32000,          // the method refused the call (a rule of the data)
    Unauthorized = -32001,     // missing or wrong access token
    DeadlineExceeded = -32002, // the call could not finish within its deadline
    Busy = -32003,             // the server is at its connection limit
};

// A parameter or by-reference value on the wire: null, boolean, integer, double, text or a
// DataPacket (held in the QVariant).
using Value = QVariant;

bool IsPacket(const Value& v);
DataPacket PacketOf(const Value& v);

struct Request {
    QVariant id; // integer or text; null when the client wants no correlation
    QString method;
    std::vector<Value> params;
};

// Name of the method that presents the access token.
inline constexpr const char* AuthMethod = "rpc.auth";
// Name of the method that reports the server's load (a packet of one row: CHAMADAS, CONEXOES).
inline constexpr const char* StatusMethod = "rpc.status";

QByteArray EncodeRequest(const Request& request);
QByteArray EncodeReply(const Reply& reply);
// The same, with a packet encoded as it was read (in place of reply.Packet).
QByteArray EncodeReply(const Reply& reply, const PacketEncoder& packet);
// A success with nothing in it, and a failure, answering the request of that id.
Reply OkReply(const QVariant& id);
Reply ErrorReply(const QVariant& id, int code, const QString& message);

// Decoders of a frame's body (already checked by CheckCborItem). They throw EParseError when
// the body is not the message asked for; a request whose id could be read but whose other parts
// are wrong throws BadRequest, so that the error reply can carry the id.
class BadRequest : public EParseError {
public:
    BadRequest(QVariant id, int code, const QString& message)
        : EParseError(message)
        , m_id(std::move(id))
        , m_code(code) {}
    const QVariant& Id() const { return m_id; }
    int Code() const { return m_code; }

private:
    QVariant m_id;
    int m_code;
};

Request DecodeRequest(const QByteArray& body, const FrameLimits& limits);
Reply DecodeReply(const QByteArray& body, const FrameLimits& limits);

// Packet limits that agree with the frame limits.
DataPacket::Limits PacketLimits(const FrameLimits& limits);

} // namespace zul::net
