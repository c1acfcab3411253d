#pragma once
// Enter and exit of controls as the class library runs them: only when the input focus moves from
// one control of a form to another. Window activation, a message box, a dialog, a lookup list or a
// popup opening over the form, and the focus coming back from them, run nothing.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;

namespace zul::ui {

class FocusTracker : public QObject {
    Q_OBJECT
public:
    // onEnter runs when the focus moves into the control (a widget, or a container such as a
    // panel) from another control of its form; onExit when it moves from inside the control to
    // another control of the form. Exits run innermost first, then enters outermost first; a
    // handler that moves the focus itself ends the move it interrupted. Each handler runs inside
    // the handler guard; either may be empty. Watching a control again replaces its handlers.
    static void Watch(QWidget* control, std::function<void()> onEnter, std::function<void()> onExit);
    static void Unwatch(QWidget* control);

    // The form a widget belongs to: its nearest enclosing base form, else its window.
    static QWidget* FormOf(const QWidget* widget);
    // The control that owns a focus widget: the widget itself, or the grid, list, spin box or
    // combo box whose inner editor it is.
    static QWidget* ControlOf(QWidget* focusWidget);

private:
    struct Handlers {
        std::function<void()> enter;
        std::function<void()> exit;
    };
    // Where the focus stands in one form, as far as its controls have been told.
    struct FormFocus {
        std::vector<QPointer<QWidget>> chain; // watched controls holding the focus, innermost first
        quint64 moves = 0;                    // bumped by every move, so a handler's own move is seen
    };

    explicit FocusTracker(QObject* parent);
    static FocusTracker& instance();
    void focusChanged(QWidget* old, QWidget* now);
    void moveTo(QWidget* form, QWidget* now);
    std::vector<QPointer<QWidget>> chainOf(QWidget* widget, const QWidget* form) const;
    void run(QWidget* control, bool enter);

    std::unordered_map<const QWidget*, Handlers> m_watched;
    std::unordered_map<const QWidget*, std::shared_ptr<FormFocus>> m_forms;
};

} // namespace zul::ui
