/*
 * Ties a by-reference argument to the caller's variable: ByRef copies its current value and keeps
 * its address, so the variable must outlive Assign.
 */
#include "platform/net/CallArg.h"

namespace zul {

CallArg CallArg::ByRef(QString& variable) {
    CallArg a;
    a.m_value = variable;
    a.m_string = &variable;
    return a;
}

CallArg CallArg::ByRef(QVariant& variable) {
    CallArg a;
    a.m_value = variable;
    a.m_variant = &variable;
    return a;
}

void CallArg::Assign(const QVariant& value) const {
    if (m_string)
        *m_string = value.toString();
    else if (m_variant)
        *m_variant = value;
}

} // namespace zul
