// A data packet as it arrives in a request or a reply. What decodes must encode to bytes that decode
// to the same packet.

#include "FuzzInput.h"
#include "platform/core/Errors.h"
#include "platform/data/DataPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zul::DataPacket::Limits limits;
    try {
        const QByteArray once = zul::DataPacket::FromCbor(fuzz::Bytes(data, size), limits).ToCbor();
        fuzz::Require(zul::DataPacket::FromCbor(once, limits).ToCbor() == once, "a packet encodes stably");
    } catch (const zul::EParseError&) {
    }
    return 0;
}
