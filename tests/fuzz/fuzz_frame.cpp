// A byte stream as a connection receives it: frames read off a device one after another, each body
// walked as both ends do before decoding it, with the default limits and with tight ones.

#include "FuzzInput.h"
#include "platform/core/Errors.h"
#include "platform/net/Frame.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray stream = fuzz::Bytes(data, size);
    QBuffer device(&stream);
    device.open(QIODevice::ReadOnly);
    const zul::net::FrameLimits limits;
    const zul::net::FrameLimits tight{256, 2, 8};
    try {
        while (const auto body = zul::net::TryReadFrame(device, limits)) {
            for (const auto* l : {&limits, &tight}) {
                try {
                    zul::net::CheckCborItem(*body, *l);
                } catch (const zul::EParseError&) {
                }
            }
        }
    } catch (const zul::EParseError&) {
        // An oversized length prefix: the connection is closed.
    }
    return 0;
}
