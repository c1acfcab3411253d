/*
 * Builds modal message boxes with Portuguese captions and turns the button pressed into an mr
 * result. The simpler calls all go through MessageDlg, which takes icon and title from the dialog
 * type, walks a fixed table to add the requested buttons, and pairs each one with its result so
 * that the click can be looked up after exec. When no listed button was clicked, escapeResult
 * decides.
 */
#include "platform/ui/MessageBoxDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace zul::ui {

namespace {

struct ButtonText {
    Button button;
    const char* text;
    QMessageBox::ButtonRole role;
};

// In the order the class library lays them out.
const std::vector<ButtonText>& buttonTexts() {
    // The order also decides the default button, since MessageDlg takes the first requested entry:
    // OK for mbOK | mbCancel, Sim for mbYes | mbNo.
    static const std::vector<ButtonText> texts = {
        {mbYes, "&Sim", QMessageBox::YesRole},
        {mbNo, "&Não", QMessageBox::NoRole},
        {mbOK, "OK", QMessageBox::AcceptRole},
        {mbCancel, "Cancelar", QMessageBox::RejectRole},
        {mbAbort, "&Abortar", QMessageBox::RejectRole},
        {mbRetry, "&Repetir", QMessageBox::AcceptRole},
        {mbIgnore, "&Ignorar", QMessageBox::AcceptRole},
        {mbAll, "&Todos", QMessageBox::YesRole},
        {mbNoToAll, "N&ão para todos", QMessageBox::NoRole},
        {mbYesToAll, "Sim para &todos", QMessageBox::YesRole},
        {mbHelp, "A&juda", QMessageBox::HelpRole},
    };
    return texts;
}

QString titleOf(DlgType type) {
    switch (type) {
    case mtWarning:
        return QStringLiteral("Aviso");
    case mtError:
        return QStringLiteral("Erro");
    case mtInformation:
        return QStringLiteral("Informação");
    case mtConfirmation:
        return QStringLiteral("Confirmação");
    case mtCustom:
        break;
    }
    // mtCustom has no title of its own, so the application's display name stands in.
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon iconOf(DlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// What closing the box without a button means: Cancel, else No, else the only button.
int escapeResult(Buttons buttons) {
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    if (buttons == Buttons(mbOK)) return mrOk;
    // Reached by sets without Cancel or No that are not OK alone: Abort, Retry and Ignore together
    // give mrCancel here.
    return mrCancel;
}

} // namespace

void MessageBoxDialogs::Error(const QString& text) {
    MessageDlg(text, mtError, mbOK, 0);
}

void MessageBoxDialogs::Warning(const QString& text) {
    MessageDlg(text, mtWarning, mbOK, 0);
}

void MessageBoxDialogs::Information(const QString& text) {
    MessageDlg(text, mtInformation, mbOK, 0);
}

int MessageBoxDialogs::Confirm(const QString& text) {
    // Anything but Yes counts as No, so callers need to handle only two results.
    return MessageDlg(text, mtConfirmation, mbYes | mbNo, 0) == mrYes ? mrYes : mrNo;
}

int MessageBoxDialogs::MessageDlg(const QString& text, DlgType type, Buttons buttons, int helpCtx) {
    (void)helpCtx;
    // An empty set becomes OK, so the box has a button that is listed in results.
    if (!buttons) buttons = mbOK;
    QMessageBox box(iconOf(type), titleOf(type), text, QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const auto& bt : buttonTexts()) {
        if (!(buttons & bt.button)) continue;
        QPushButton* b = box.addButton(QString::fromUtf8(bt.text), bt.role);
        results.emplace_back(b, ResultOf(bt.button));
        if (results.size() == 1) box.setDefaultButton(b);
    }
    box.exec();
    for (const auto& [button, result] : results) {
        // A button whose result is mrNone is treated like closing the box, so that mrNone is not
        // passed on as an answer.
        if (box.clickedButton() == button) return result == mrNone ? escapeResult(buttons) : result;
    }
    return escapeResult(buttons);
}

int MessageBoxDialogs::ExecModal(QDialog& dialog) {
    return dialog.exec();
}

} // namespace zul::ui
