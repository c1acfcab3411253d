#pragma once
// The framework's grid form: an MDI child of the host window with a command toolbar paired
// with a maintenance menu, a data grid on dtsPadrao, a record navigator and message tables.
// A derived screen lays out its own widgets in panConteudo and overrides the handlers.

#include "platform/ui/FormBase.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QVBoxLayout;

namespace zul {
class DataSource;
}

namespace zul::ui {

class TButtonFlat;
class TDBGrid;
class TDBNavigator;
class TDBText;
class TMessages;

class TfrmPadraoGrid : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget* parent = nullptr);
    ~TfrmPadraoGrid() override;

    // Releases the form (action free).
    void FormClose(QObject* sender, CloseAction& action) override;

    // The commands. Each button and its menu item run the same handler, inside the guard.
    virtual void sbtIncluirClick() {}
    virtual void sbtAlterarClick() {}
    virtual void sbtExcluirClick() {}
    virtual void sbtConfirmarClick() {}
    virtual void sbtCancelarClick() {}
    // Searches the dataset of dbgPadrao (when it is open).
    virtual void sbtProcurarClick();
    virtual void sbtVerificarClick() {}
    virtual void sbtImprimirClick() {}
    virtual void sbtAjudaClick() {}
    // Closes the form.
    virtual void sbtFecharClick();

    void Close() override;
    void Show() override;
    void SetWindowState(WindowState state) override;
    WindowState GetWindowState() const override;

    // Sets a menu item and gives its button the item's enabled state, so the two never differ.
    static void EnableCommand(QAction* menuItem, QAbstractButton* button, bool enabled);
    // Puts a screen's own toolbar button before sbtImprimir.
    void InsertToolButton(QWidget* button);
    // Appends an item (or, with the caption "-", a separator) to mnuManutencao.
    QAction* AppendMenuItem(const QString& name, const QString& caption);
    // The window that shows the form: its MDI sub-window, or the form itself.
    QWidget* Frame() const;
    QMdiSubWindow* SubWindow() const { return m_subWindow; }
    QVBoxLayout* ContentLayout() const { return m_contentLayout; }
    // The control with the input focus inside the form (also while the form's window is inactive):
    // the grid itself while its cell editor has the focus.
    QWidget* ActiveControl() const;

    // Components, under their own names.
    QLabel* lblCodTela = nullptr;
    QMenuBar* mnuPrincipal = nullptr;
    QMenu* mnuManutencao = nullptr;
    QAction* mnuIncluir = nullptr;
    QAction* mnuAlterar = nullptr;
    QAction* mnuExcluir = nullptr;
    QAction* mnuConfirmar = nullptr;
    QAction* mnuCancelar = nullptr;
    QAction* mnuProcurar = nullptr;
    QAction* mnuVerificar = nullptr;
    QFrame* panMenu = nullptr;
    TButtonFlat* sbtIncluir = nullptr;
    TButtonFlat* sbtAlterar = nullptr;
    TButtonFlat* sbtExcluir = nullptr;
    TButtonFlat* sbtConfirmar = nullptr;
    TButtonFlat* sbtCancelar = nullptr;
    TButtonFlat* sbtProcurar = nullptr;
    TButtonFlat* sbtVerificar = nullptr;
    TButtonFlat* sbtImprimir = nullptr;
    TButtonFlat* sbtAjuda = nullptr;
    TButtonFlat* sbtFechar = nullptr;
    QWidget* panConteudo = nullptr;
    zul::DataSource* dtsPadrao = nullptr;
    TDBGrid* dbgPadrao = nullptr;
    QFrame* panNavigator = nullptr;
    TDBNavigator* dbnPadrao = nullptr;
    TDBText* dbtNome = nullptr;
    TMessages* msgPadrao = nullptr;
    TMessages* msgManutencao = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    TButtonFlat* addCommand(const QString& name, const QString& hint, const QString& glyph,
                            void (TfrmPadraoGrid::*handler)(), QAction** menuItem, const QString& menuName,
                            const QString& menuCaption);
    void applyClose(CloseAction action);

    QHBoxLayout* m_toolLayout = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<QMdiSubWindow> m_subWindow;
};

} // namespace zul::ui
