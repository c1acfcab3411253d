#pragma once
// Creation and close semantics shared by the base forms, in the class library's manner:
// FormCreate runs after construction (CreateForm), Close runs FormClose at once and its
// close action decides whether the form stays, hides, minimises or is released.

#include <QObject>
#include <type_traits>
#include <utility>

class QWidget;

namespace zul::ui {

enum class CloseAction { caNone, caHide, caFree, caMinimize };
enum class WindowState { wsNormal, wsMinimized, wsMaximized };

// The one mapping between the forms' window states and Qt's.
Qt::WindowStates ToQtWindowState(WindowState state);
WindowState FromQtWindowState(Qt::WindowStates states); // minimised wins over maximised
// Puts a window in the state: shown in it when visible, or left to show in it later.
void ApplyWindowState(QWidget& window, WindowState state);
WindowState WindowStateOf(const QWidget& window);

class FormBase {
public:
    FormBase() = default;
    FormBase(const FormBase&) = delete;
    FormBase& operator=(const FormBase&) = delete;
    virtual ~FormBase();

    // Handlers a form overrides. They run inside the handler guard.
    virtual void FormCreate() {}
    // The action arrives set to the form's default (hide); the base forms' handlers set free.
    virtual void FormClose(QObject* sender, CloseAction& action);
    virtual void FormActivate() {}

    // Runs FormClose now (also from inside FormCreate) and applies its action. A released
    // form is hidden and deleted later (never under a running handler) and never shows again.
    virtual void Close() = 0;
    // Shows the form and brings it to the front; does nothing once it was released.
    virtual void Show() = 0;
    virtual void SetWindowState(WindowState state) = 0;
    virtual WindowState GetWindowState() const = 0;

    // True once a close released the form (it is deleted when control returns to the event loop).
    bool IsClosed() const { return m_released; }
    bool IsCreating() const { return m_creating; }

    // Runs FormCreate inside the guard: an error is shown and the form still exists. Used by CreateForm.
    void RunFormCreate();

protected:
    // Runs FormClose inside the guard; an error there keeps the form open (caNone).
    CloseAction RunFormClose(QObject* sender);
    void RunFormActivate();
    void MarkReleased() { m_released = true; }
    bool IsClosing() const { return m_closing; }

private:
    bool m_creating = false;
    bool m_closing = false;
    bool m_released = false;
};

// Constructs a form, then runs its FormCreate. The form belongs to the application (no parent)
// and is deleted by its own close handling; a form closed during FormCreate comes back
// already released (IsClosed()), still valid until control returns to the event loop.
template <class T, class... A> T* CreateForm(A&&... args) {
    static_assert(std::is_base_of_v<FormBase, T>, "CreateForm makes forms");
    T* form = new T(std::forward<A>(args)...);
    form->RunFormCreate();
    return form;
}

} // namespace zul::ui
