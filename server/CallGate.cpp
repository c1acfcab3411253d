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
    const auto me = std::make_shared<Waiter>();
    m_waiting.push_back(me);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::nanoseconds(std::max<qint64>(0, deadline.remainingTimeNSecs()));
    while (!me->given && !m_closed) {
        if (deadline.isForever())
            me->wake.wait(lock);
        else if (me->wake.wait_until(lock, until) == std::cv_status::timeout)
            break;
    }
    if (me->given) return Turn::Given;
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), me));
    return m_closed ? Turn::Closed : Turn::Late;
}

void CallGate::Leave() {
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            ++m_free;
            return;
        }
        next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next->given = true;
    }
    // Woken after the lock is let go, so the waiter does not wake only to wait for it; the shared
    // hold keeps its condition alive should it see its turn and return first.
    next->wake.notify_one();
}

int CallGate::Waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void CallGate::Close() {
    std::deque<std::shared_ptr<Waiter>> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        waiting = m_waiting;
    }
    for (const auto& w : waiting)
        w->wake.notify_one();
}

} // namespace zul::server
