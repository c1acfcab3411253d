/*
 * Builds the main window and passes requests to open a screen to a handler set from outside. The
 * menu and the toolbar share one action per kModules entry, and its trigger runs that handler
 * through OpenModule. The status bar only shows what SetStatus last gave it, while the list of
 * open windows is rebuilt when its menu is about to show.
 */
#include "MainWindow.h"

#include "platform/ui/Guard.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

namespace zul::host {

namespace {

// The code is read as Latin-1 and the caption as UTF-8. Write the code in upper case: ModuleAction
// upper-cases what it looks for, so an action named from a lower-case code would not be found.
struct ModuleEntry {
    const char* code;
    const char* caption;
};

// The screens this host offers; each opens the module file of its code.
constexpr ModuleEntry kModules[] = {
    {"ZUL02400", "Clientes por Serviço"},
};

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Alimentação Escolar"));
    BuildUi();
    resize(1100, 720);
}

// Runs once, from the constructor. SetStatus, StatusText and ListWindows use the widgets made here
// without a null check.
void MainWindow::BuildUi() {
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiPrincipal"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    QMenu* modules = menuBar()->addMenu(QStringLiteral("&Módulos"));
    modules->setObjectName(QStringLiteral("mnuModulos"));
    QToolBar* toolbar = addToolBar(QStringLiteral("Módulos"));
    toolbar->setObjectName(QStringLiteral("tlbModulos"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ModuleEntry& entry : kModules) {
        const QString code = QString::fromLatin1(entry.code);
        // The window must be the parent, because ModuleAction searches only its direct children.
        auto* action = new QAction(QString::fromUtf8(entry.caption), this);
        action->setObjectName(QStringLiteral("act") + code);
        action->setStatusTip(QStringLiteral("Abre a tela %1").arg(code));
        // The code is captured by value, as the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, code] { OpenModule(code); });
        modules->addAction(action);
        toolbar->addAction(action);
    }
    modules->addSeparator();
    QAction* quit = modules->addAction(QStringLiteral("&Sair"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("actSair"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windows->setObjectName(QStringLiteral("mnuJanelas"));
    // kFixedWindowEntries counts the entries added here. Adding or removing one means changing
    // that constant, or ListWindows would delete a fixed entry or leave an old one behind.
    windows->addAction(QStringLiteral("&Cascata"), m_mdi, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Lado a lado"), m_mdi, &QMdiArea::tileSubWindows);
    m_windowsMenu = windows;
    connect(windows, &QMenu::aboutToShow, this, &MainWindow::ListWindows);

    m_branch = new QLabel(this);
    m_branch->setObjectName(QStringLiteral("lblStatusFilial"));
    m_server = new QLabel(this);
    m_server->setObjectName(QStringLiteral("lblStatusServidor"));
    m_database = new QLabel(this);
    m_database->setObjectName(QStringLiteral("lblStatusBanco"));
    for (QLabel* label : {m_branch, m_server, m_database}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
    }
    statusBar()->addWidget(m_branch);
    statusBar()->addWidget(m_server);
    // The stretch of 1 gives this label the width the other two leave free.
    statusBar()->addWidget(m_database, 1);
}

void MainWindow::ListWindows() {
    // The open windows follow the fixed entries, the active one checked.
    const QList<QAction*> actions = m_windowsMenu->actions();
    // Deleting an action also takes it out of the menu; the loop is undisturbed because it walks a
    // copied list. With two windows listed, it deletes indexes 2 to 4: the separator and both
    // entries.
    for (qsizetype i = kFixedWindowEntries; i < actions.size(); ++i)
        delete actions[i];
    // The QPointer is null on the first run, when the delete does nothing, and becomes null again
    // here, so the early return below leaves no dangling group.
    delete m_windowGroup;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (windows.isEmpty()) return;
    QAction* separator = m_windowsMenu->addSeparator();
    separator->setObjectName(QStringLiteral("sepJanelas"));
    auto* group = new QActionGroup(m_windowsMenu);
    m_windowGroup = group;
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        // A subwindow without a title of its own is listed under the title of the widget inside
        // it.
        const QString title = window->windowTitle().isEmpty() && window->widget()
                                  ? window->widget()->windowTitle()
                                  : window->windowTitle();
        // Numbers 1 to 9 get a keyboard mnemonic, so the second window reads "&2 Title"; from 10
        // on there is none. The title is filled in last so that a "%1" inside it is not taken for
        // a placeholder.
        QAction* action = m_windowsMenu->addAction(QStringLiteral("%1%2 %3")
                                                       .arg(number < 10 ? QStringLiteral("&") : QString())
                                                       .arg(number)
                                                       .arg(title));
        action->setCheckable(true);
        action->setChecked(window == m_mdi->activeSubWindow());
        action->setActionGroup(group);
        // An entry can outlive its window until the next rebuild. The QPointer is null by then and
        // the click does nothing.
        connect(action, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (window) {
                window->showNormal();
                m_mdi->setActiveSubWindow(window);
            }
        });
    }
}

QAction* MainWindow::ModuleAction(const QString& moduleCode) const {
    return findChild<QAction*>(QStringLiteral("act") + moduleCode.toUpper(), Qt::FindDirectChildrenOnly);
}

// Does nothing while no handler is set. The code is passed on as given, without a check here.
void MainWindow::OpenModule(const QString& moduleCode) {
    zul::ui::Guarded([&] {
        if (m_open) m_open(moduleCode);
    });
}

void MainWindow::SetStatus(const QString& branch, const QString& server, const QString& database,
                           const QString& databaseDetail) {
    m_database->setToolTip(databaseDetail);
    m_branch->setText(QStringLiteral("Filial: %1").arg(branch));
    m_server->setText(QStringLiteral("Servidor: %1").arg(server));
    m_database->setText(QStringLiteral("Banco: %1").arg(database));
}

QString MainWindow::StatusText() const {
    return QStringList{m_branch->text(), m_server->text(), m_database->text()}.join(QStringLiteral(" | "));
}

} // namespace zul::host
