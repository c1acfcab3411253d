#include "platform/net/CheckResultServ.h"

#include "platform/core/Errors.h"

namespace zul {

DataPacket CheckResultServ(const Reply& reply, bool raise, int kind) {
    Q_UNUSED(kind);
    if (reply.Failed()) {
        if (raise)
            throw EServerError(reply.ErrorMessage.isEmpty()
                                   ? QStringLiteral("O servidor de aplicação recusou a chamada (código %1).")
                                         .arg(reply.ErrorCode)
                                   : reply.ErrorMessage);
        return DataPacket();
    }
    return reply.Packet ? *reply.Packet : DataPacket();
}

} // namespace zul
