#include "MainWindow.h"

#include "platform/ui/Guard.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace zul::host {

namespace {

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
        auto* action = new QAction(QString::fromUtf8(entry.caption), this);
        action->setObjectName(QStringLiteral("act") + code);
        action->setStatusTip(QStringLiteral("Abre a tela %1").arg(code));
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
    windows->addAction(QStringLiteral("&Cascata"), m_mdi, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Lado a lado"), m_mdi, &QMdiArea::tileSubWindows);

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
    statusBar()->addWidget(m_database, 1);
}

QAction* MainWindow::ModuleAction(const QString& moduleCode) const {
    return findChild<QAction*>(QStringLiteral("act") + moduleCode.toUpper(), Qt::FindDirectChildrenOnly);
}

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
