/*
 * Signals travel as single bytes through a socket pair into the Qt event loop, where onReadable
 * emits them as Requested. The pair is process-wide because a plain signal handler receives no
 * object pointer, so it serves one SignalStop at a time.
 */
#include "SignalStop.h"

#include "platform/core/Errors.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zul::server {
namespace {

int g_fds[2] = {-1, -1};

void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1); // async-signal-safe
}

} // namespace

SignalStop::SignalStop(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0)
        throw Exception(QStringLiteral("Não foi possível preparar o tratamento de sinais."));
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalStop::onReadable);
    // The handlers are installed after the pair exists; a signal handled earlier would write to
    // descriptor -1 and be lost.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A client that vanishes mid-write must not kill the server.
    std::signal(SIGPIPE, SIG_IGN);
}

SignalStop::~SignalStop() {
    // The default actions return before the descriptors close, so no handler writes to a closed
    // one.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SignalStop::onReadable() {
    unsigned char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1) emit Requested(int(byte));
}

} // namespace zul::server
