#pragma once
// At most a set number of calls run at once, whatever the number of connections: the others wait
// their turn, first come first served, until their deadline.

#include <QDeadlineTimer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace zul::server {

class CallGate {
public:
    explicit CallGate(int calls);
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    enum class Turn { Given, Late, Closed };
    // Waits for a turn; Late when the deadline passed first, Closed when the gate closed.
    Turn Enter(const QDeadlineTimer& deadline);
    // Ends a turn Enter gave: the longest waiter gets it.
    void Leave();
    // Refuses every waiting and later call (the server is stopping); running ones finish.
    void Close();
    int Waiting() const;

private:
    struct Waiter {
        std::condition_variable wake;
        bool given = false;
    };

    mutable std::mutex m_mutex;
    int m_free;
    std::deque<std::shared_ptr<Waiter>> m_waiting; // oldest first
    bool m_closed = false;
};

// Leaves the gate when it goes out of scope.
class CallTurn {
public:
    explicit CallTurn(CallGate& gate)
        : m_gate(gate) {}
    ~CallTurn() { m_gate.Leave(); }
    CallTurn(const CallTurn&) = delete;
    CallTurn& operator=(const CallTurn&) = delete;

private:
    CallGate& m_gate;
};

} // namespace zul::server
