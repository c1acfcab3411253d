// A frame's body as the server and the client take it: walked, then decoded as a request and as a
// reply. What decodes must encode again to bytes that decode to the same bytes (nothing is lost or
// changed on the way through).

#include "FuzzInput.h"
#include "platform/core/Errors.h"
#include "platform/net/Message.h"

using namespace zul::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = fuzz::Bytes(data, size);
    const FrameLimits limits;
    try {
        CheckCborItem(body, limits);
    } catch (const zul::EParseError&) {
        return 0;
    }
    try {
        const QByteArray once = EncodeRequest(DecodeRequest(body, limits));
        fuzz::Require(EncodeRequest(DecodeRequest(once, limits)) == once, "a request encodes stably");
    } catch (const zul::EParseError&) {
    }
    try {
        const QByteArray once = EncodeReply(DecodeReply(body, limits));
        fuzz::Require(EncodeReply(DecodeReply(once, limits)) == once, "a reply encodes stably");
    } catch (const zul::EParseError&) {
    }
    return 0;
}
