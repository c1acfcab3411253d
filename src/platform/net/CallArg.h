#pragma once
// One argument of an application-server call: a value, or a variable passed by reference
// whose final value the server sends back and the call writes into it.

#include "platform/data/DataPacket.h"

#include <QString>
#include <QVariant>

namespace zul {

class CallArg {
public:
    CallArg(const QVariant& value)
        : m_value(value) {}
    CallArg(const QString& value)
        : m_value(value) {}
    CallArg(const char* value)
        : m_value(QString::fromUtf8(value)) {}
    CallArg(bool value)
        : m_value(value) {}
    CallArg(int value)
        : m_value(value) {}
    CallArg(qint64 value)
        : m_value(value) {}
    CallArg(const DataPacket& packet)
        : m_value(QVariant::fromValue(packet)) {}

    static CallArg ByRef(QString& variable);
    static CallArg ByRef(QVariant& variable);

    const QVariant& Value() const { return m_value; }
    bool IsByRef() const { return m_string || m_variant; }
    // Stores the server's final value in the referenced variable.
    void Assign(const QVariant& value) const;

private:
    CallArg() = default;
    QVariant m_value;
    QString* m_string = nullptr;
    QVariant* m_variant = nullptr;
};

inline CallArg ByRef(QString& variable) {
    return CallArg::ByRef(variable);
}
inline CallArg ByRef(QVariant& variable) {
    return CallArg::ByRef(variable);
}

} // namespace zul
