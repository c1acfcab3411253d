#pragma once
// Unwraps an application-server reply: its packet on success, the server's message raised on failure.

#include "platform/data/DataPacket.h"
#include "platform/net/Reply.h"

namespace zul {

// Yields the reply's packet (an empty packet when it carries none). A failure reply raises
// EServerError with the server's message when raise is true and yields an empty packet otherwise.
// kind is accepted for the callers' sake; 0 is the only kind.
DataPacket CheckResultServ(const Reply& reply, bool raise, int kind);
// The same for a reply nobody keeps: its packet is moved out rather than copied.
DataPacket CheckResultServ(Reply&& reply, bool raise, int kind);

} // namespace zul
