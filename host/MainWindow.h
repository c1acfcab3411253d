#pragma once
// The host's main window: the MDI area the module screens open in, the "Módulos" menu and
// toolbar, and a status bar naming the session's branch, server and database.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMenu;

namespace zul::host {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const QString& moduleCode)>;

    explicit MainWindow(QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return m_mdi; }
    // The menu and toolbar action that opens a screen code, or nullptr.
    QAction* ModuleAction(const QString& moduleCode) const;

    // What the module actions run; errors it raises go to the host's error box.
    void SetOpenHandler(OpenHandler handler) { m_open = std::move(handler); }
    // Runs the open handler as a UI handler does: an error is shown, a silent abort shows nothing.
    void OpenModule(const QString& moduleCode);

    // The database's tooltip gives its full description.
    void SetStatus(const QString& branch, const QString& server, const QString& database,
                   const QString& databaseDetail = QString());
    // The status bar's texts, joined by " | ".
    QString StatusText() const;
    // Refills the "Janelas" menu: its fixed entries, then one checkable entry per open window.
    void ListWindows();
    QMenu* WindowsMenu() const { return m_windowsMenu; }

private:
    void BuildUi();

    static constexpr int kFixedWindowEntries = 2; // "Cascata", "Lado a lado"
    QMdiArea* m_mdi = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QPointer<QActionGroup> m_windowGroup;
    QLabel* m_branch = nullptr;
    QLabel* m_server = nullptr;
    QLabel* m_database = nullptr;
    OpenHandler m_open;
};

} // namespace zul::host
