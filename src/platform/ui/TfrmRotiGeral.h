#pragma once
// The framework's dialog form: a modal dialog with the dialog's controls in grbDadosRel (placed
// at pixel bounds by the screen) and a right-hand panel with the confirm button.

#include "platform/ui/Dialogs.h"
#include "platform/ui/FormBase.h"

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;

namespace zul::ui {

class TButtonFlat;
class TMessages;

class TfrmRotiGeral : public QDialog, public FormBase {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget* parent = nullptr);
    ~TfrmRotiGeral() override;

    // Releases the form (action free).
    void FormClose(QObject* sender, CloseAction& action) override;
    virtual void sbtConfirmaClick() {}

    // Runs the dialog through the dialogs service and gives its modal result (mrCancel when it
    // was closed without one). A form released by its close handling is deleted afterwards.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    // A result other than mrNone closes the modal dialog (its close handling runs first and may refuse).
    void SetModalResult(int modalResult);

    void Close() override;
    void Show() override;
    void SetWindowState(WindowState state) override;
    WindowState GetWindowState() const override;

    // The control with the input focus inside the dialog (a grid for its cell editor).
    QWidget* ActiveControl() const;

    // Sizes the dialog so that grbDadosRel's area and panMenu fit a client area of this width and height.
    void SetClientSize(int width, int height);
    // Puts panMenu (and with it the confirm button) at this left edge; grbDadosRel gets the width before it.
    void SetMenuLeft(int left);
    // Keeps panMenu this wide at the right edge instead (the default, 55), so that grbDadosRel
    // takes what a resize gives.
    void SetMenuWidth(int width);

    // Components, under their own names.
    QLabel* lblCodTela = nullptr;
    QGroupBox* grbDadosRel = nullptr;
    QFrame* panMenu = nullptr;
    QFrame* panBotoes = nullptr;
    TButtonFlat* sbtConfirma = nullptr;
    TMessages* msgPadrao = nullptr;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    void layoutPanels();
    void release();

    int m_modalResult = mrNone;
    int m_menuLeft = -1; // -1: at the right edge, m_menuWidth wide
    int m_menuWidth = 55;
    bool m_inModal = false;
    bool m_freeAfterModal = false;
};

} // namespace zul::ui
