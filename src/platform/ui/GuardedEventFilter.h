#pragma once
// An event filter whose handler runs inside the guard: an error is shown and the event goes on.

#include <QObject>
#include <functional>

namespace zul::ui {

class GuardedEventFilter : public QObject {
    Q_OBJECT
public:
    // The handler gives true to stop the event.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    explicit GuardedEventFilter(Handler handler, QObject* parent = nullptr);

    // Installs a filter (owned by the watched object) running the handler for its events.
    static GuardedEventFilter* Install(QObject* watched, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};

} // namespace zul::ui
