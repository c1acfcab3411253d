#pragma once
// The dialogs service: every message box and every modal dialog of the platform and the
// screens goes through the current Dialogs, so that tests can answer them from a script.

#include <QFlags>
#include <QString>

class QDialog;

namespace zul::ui {

enum DlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum Button {
    mbYes = 0x001,
    mbNo = 0x002,
    mbOK = 0x004,
    mbCancel = 0x008,
    mbAbort = 0x010,
    mbRetry = 0x020,
    mbIgnore = 0x040,
    mbAll = 0x080,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
};
Q_DECLARE_FLAGS(Buttons, Button)

// Modal results, with the class library's values.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;

// The modal result a button gives (mbOK → mrOk, mbYes → mrYes, ...); mrNone for mbHelp.
int ResultOf(Button button);
// Lower-case English name of a dialog type ("confirmation"), for logs and scripted answers.
QString DlgTypeName(DlgType type);

class Dialogs {
public:
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs();

    virtual void Error(const QString& text) = 0;
    virtual void Warning(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    // Yes/No question: mrYes (6) or mrNo (7).
    virtual int Confirm(const QString& text) = 0;
    // A message box with the given buttons (none: OK); gives the modal result of the button
    // chosen. The help context is accepted for compatibility; there is no help system.
    virtual int MessageDlg(const QString& text, DlgType type, Buttons buttons, int helpCtx) = 0;
    // Runs a dialog modally and gives its result.
    virtual int ExecModal(QDialog& dialog) = 0;
};

// The dialogs service in use: the one installed with SetDialogs, else the real message boxes.
Dialogs& CurrentDialogs();
// Installs a dialogs service (not owned; nullptr puts the real one back) and gives the previous one.
Dialogs* SetDialogs(Dialogs* dialogs);

} // namespace zul::ui

Q_DECLARE_OPERATORS_FOR_FLAGS(zul::ui::Buttons)
