#include "platform/ui/FocusTracker.h"

#include "platform/ui/FormBase.h"
#include "platform/ui/Guard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

namespace zul::ui {

namespace {

bool contains(const std::vector<QPointer<QWidget>>& chain, const QWidget* w) {
    return std::any_of(chain.begin(), chain.end(), [w](const QPointer<QWidget>& c) { return c == w; });
}

} // namespace

FocusTracker::FocusTracker(QObject* parent)
    : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, &FocusTracker::focusChanged);
}

namespace {

// Owned by the application, so it goes with it; a later application gets a new one.
QPointer<FocusTracker>& tracker() {
    static QPointer<FocusTracker> t;
    return t;
}

} // namespace

FocusTracker& FocusTracker::instance() {
    if (!tracker()) tracker() = new FocusTracker(qApp);
    return *tracker();
}

void FocusTracker::Watch(QWidget* control, std::function<void()> onEnter, std::function<void()> onExit) {
    if (!control || !qApp) return;
    FocusTracker& t = instance();
    const bool known = t.m_watched.count(control) > 0;
    t.m_watched[control] = {std::move(onEnter), std::move(onExit)};
    if (!known) connect(control, &QObject::destroyed, &t, [&t, control] { t.m_watched.erase(control); });
}

void FocusTracker::Unwatch(QWidget* control) {
    FocusTracker* t = tracker(); // none left once the application has gone
    if (t && t->m_watched.erase(control) > 0) disconnect(control, &QObject::destroyed, t, nullptr);
}

QWidget* FocusTracker::FormOf(const QWidget* widget) {
    for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
        if (dynamic_cast<const FormBase*>(w) || w->isWindow()) return w;
    }
    return nullptr;
}

QWidget* FocusTracker::ControlOf(QWidget* focusWidget) {
    QWidget* control = focusWidget;
    const QWidget* form = FormOf(focusWidget);
    for (QWidget* w = focusWidget; w && w != form; w = w->parentWidget()) {
        // The outermost one: a combo box editing a grid cell is part of the grid.
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QComboBox*>(w))
            control = w;
    }
    return control;
}

std::vector<QPointer<QWidget>> FocusTracker::chainOf(QWidget* widget, const QWidget* form) const {
    std::vector<QPointer<QWidget>> chain;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (m_watched.count(w)) chain.emplace_back(w);
        if (w == form) break;
    }
    return chain;
}

void FocusTracker::focusChanged(QWidget* old, QWidget* now) {
    (void)old; // where the focus came from does not matter: each form remembers its own
    // A menu bar navigated by keyboard is no control of the form.
    if (!now || qobject_cast<QMenuBar*>(now)) return;
    QWidget* form = FormOf(now);
    if (!form) return;
    if (!m_forms.count(form)) connect(form, &QObject::destroyed, this, [this, form] { m_forms.erase(form); });
    moveTo(form, now);
}

void FocusTracker::moveTo(QWidget* form, QWidget* now) {
    std::shared_ptr<FormFocus> state = m_forms[form];
    if (!state) state = m_forms[form] = std::make_shared<FormFocus>();
    // Coming back from another window (or a popup) to where the form's focus stood moves nothing.
    const std::vector<QPointer<QWidget>> target = chainOf(now, form);
    const std::vector<QPointer<QWidget>> before = state->chain;
    const quint64 move = ++state->moves;
    // Up to the container both share, telling each control left on the way...
    for (std::size_t i = 0; i < before.size(); ++i) {
        QWidget* c = before[i];
        if (!c || contains(target, c)) continue;
        state->chain.assign(before.begin() + qsizetype(i) + 1, before.end());
        run(c, false);
        if (state->moves != move) return; // the handler moved the focus: that move goes on instead
    }
    // ...then down to the new control, telling each control entered.
    for (std::size_t i = target.size(); i-- > 0;) {
        QWidget* c = target[i];
        if (!c || contains(before, c)) continue;
        state->chain.assign(target.begin() + qsizetype(i), target.end());
        run(c, true);
        if (state->moves != move) return;
    }
    state->chain = target;
}

void FocusTracker::run(QWidget* control, bool enter) {
    const auto it = m_watched.find(control);
    if (it == m_watched.end()) return;
    // A copy: the handler may replace or remove its own.
    const std::function<void()> handler = enter ? it->second.enter : it->second.exit;
    if (handler) Guarded(handler);
}

} // namespace zul::ui
