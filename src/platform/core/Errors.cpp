/*
 * Keeps each message as a QString and as UTF-8, so what() can return a pointer that lives as long
 * as the exception.
 */
#include "platform/core/Errors.h"

#include <utility>

namespace zul {

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

EAbort::EAbort()
    : Exception(QStringLiteral("Operação abortada.")) {}

void Abort() {
    throw EAbort();
}

} // namespace zul
