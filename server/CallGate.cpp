#include "CallGate.h"

#include <algorithm>
#include <chrono>

namespace zul::server {

CallGate::CallGate(int calls)
    : m_free(std::max(calls, 1)) {}

CallGate::Turn CallGate::Enter(const QDeadlineTimer& deadline) {
    std::unique_lock lock(m_mutex);
    if (m_closed) return Turn::Closed;
    if (m_free > 0 && m_waiting.empty()) {
        --m_free;
        return Turn::Given;
    }
    Waiter me;
    m_waiting.push_back(&me);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::nanoseconds(std::max<qint64>(0, deadline.remainingTimeNSecs()));
    while (!me.given && !m_closed) {
        if (deadline.isForever())
            me.wake.wait(lock);
        else if (me.wake.wait_until(lock, until) == std::cv_status::timeout)
            break;
    }
    if (me.given) return Turn::Given;
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
    return m_closed ? Turn::Closed : Turn::Late;
}

void CallGate::Leave() {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        ++m_free;
        return;
    }
    // Woken under the lock: the waiter cannot return (and free itself) before it is notified.
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    next->given = true;
    next->wake.notify_one();
}

int CallGate::Waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void CallGate::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (Waiter* w : m_waiting)
        w->wake.notify_one();
}

} // namespace zul::server
