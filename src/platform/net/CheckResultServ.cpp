/*
 * Turns a reply into its packet: checkFailure runs first and may throw, then a failed or
 * packetless reply gives an empty packet.
 */
#include "platform/net/CheckResultServ.h"

#include "platform/core/Errors.h"

namespace zul {

namespace {

void checkFailure(const Reply& reply, bool raise) {
    // Without a server message the exception carries a general text with the code, so that it
    // still tells failures apart.
    if (reply.Failed() && raise)
        throw EServerError(reply.ErrorMessage.isEmpty()
                               ? QStringLiteral("O servidor de aplicação recusou a chamada (código %1).")
                                     .arg(reply.ErrorCode)
                               : reply.ErrorMessage);
}

} // namespace

DataPacket CheckResultServ(const Reply& reply, bool raise, int kind) {
    Q_UNUSED(kind);
    checkFailure(reply, raise);
    if (reply.Failed()) return DataPacket();
    return reply.Packet ? *reply.Packet : DataPacket();
}

DataPacket CheckResultServ(Reply&& reply, bool raise, int kind) {
    Q_UNUSED(kind);
    checkFailure(reply, raise);
    if (reply.Failed()) return DataPacket();
    return reply.Packet ? std::move(*reply.Packet) : DataPacket();
}

} // namespace zul
