#pragma once
// One line per event on standard error, safe from any thread. Never given a secret.

#include <QString>

namespace zul::server {

// Never throws.
void LogLine(const QString& text) noexcept;

} // namespace zul::server
