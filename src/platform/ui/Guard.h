#pragma once
// The handler guard: every widget event handler runs inside it. A silent abort shows nothing,
// any other error shows its text in the error box, and no exception unwinds through Qt.

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace zul::ui {

// Runs the handler; gives true when it ran to its end, false when it raised.
bool Guarded(const std::function<void()>& handler) noexcept;

// For a catch (...) block of an override that cannot use Guarded: reports the exception
// being handled as Guarded does.
void ShowCurrentException() noexcept;

// The text the error box shows for the exception being handled; empty for a silent abort.
QString CurrentExceptionText();

// Runs a handler that gives a value; on an error the error is shown and the fallback given.
template <class F, class R> R GuardedValue(F&& handler, R fallback) noexcept {
    try {
        return std::forward<F>(handler)();
    } catch (...) {
        ShowCurrentException();
    }
    return fallback;
}

// Connects a signal to a handler that runs inside the guard (the signal's arguments are dropped).
template <class Sender, class Signal>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       std::function<void()> handler) {
    return QObject::connect(sender, signal, context, [handler = std::move(handler)]() { Guarded(handler); });
}

} // namespace zul::ui
