#pragma once
// What an application-server call answered: success with an optional packet and the final
// values of by-reference arguments, or failure with the server's code and message. The same
// type is what the server encodes and what the client decodes.

#include "platform/data/DataPacket.h"

#include <QString>
#include <QVariant>
#include <map>
#include <optional>

namespace zul {

struct Reply {
    QVariant Id; // of the request answered: integer, text, or null when it could not be read
    bool Ok = false;
    int ErrorCode = 0;
    QString ErrorMessage;
    std::optional<DataPacket> Packet;
    std::map<int, QVariant> Refs; // by argument position (0-based)

    bool Failed() const { return !Ok; }
};

} // namespace zul
