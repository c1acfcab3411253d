#pragma once
// The application server's port when the settings name none: the server listens on it and the
// host looks for the server there, so that both meet without configuration.

#include <QtGlobal>

namespace zul::net {

inline constexpr quint16 DefaultServerPort = 24000;

} // namespace zul::net
