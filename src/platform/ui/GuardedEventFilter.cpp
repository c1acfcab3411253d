/*
 * Passes each event of a watched object to a caller's handler and keeps exceptions away from Qt.
 */
#include "platform/ui/GuardedEventFilter.h"

#include "platform/ui/Guard.h"

namespace zul::ui {

GuardedEventFilter::GuardedEventFilter(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler)) {}

GuardedEventFilter* GuardedEventFilter::Install(QObject* watched, Handler handler) {
    auto* filter = new GuardedEventFilter(std::move(handler), watched);
    watched->installEventFilter(filter);
    return filter;
}

bool GuardedEventFilter::eventFilter(QObject* watched, QEvent* event) {
    // Calling an empty std::function throws, so without this test each event would bring up the
    // error box.
    if (!m_handler) return false;
    return GuardedValue([&] { return m_handler(watched, event); }, false);
}

} // namespace zul::ui
