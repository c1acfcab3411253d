// A setClieServ delta as the server receives it: a packet decoded with the server's limits, then the
// checks the call makes before it touches the database, row after row until one is refused.

#include "FuzzInput.h"
#include "RemoteDataModule.h"
#include "platform/net/Message.h"
#include "rdmClienteServ.h"

using zul::server::rdmClienteServ;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zul::DataPacket delta;
    try {
        delta = zul::DataPacket::FromCbor(fuzz::Bytes(data, size),
                                          zul::net::PacketLimits(zul::net::FrameLimits{}));
    } catch (const zul::EParseError&) {
        return 0;
    }
    try {
        const auto shape = rdmClienteServ::CheckDeltaShape(delta);
        for (int row = 0; row < delta.RowCount(); ++row) {
            const auto checked = rdmClienteServ::CheckDeltaRow(delta, shape, row);
            for (const QString& key : checked.keys)
                fuzz::Require(!key.isEmpty(), "an accepted row has every key");
        }
    } catch (const zul::server::MethodError&) {
    }
    return 0;
}
