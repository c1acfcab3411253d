/*
 * Searches the caller's dataset for a row whose chosen field begins with the typed text, moving
 * the dataset itself while a modal dialog is open. Typing or changing the field restarts a timer;
 * its timeout and the OK button both run the same locate step, which remembers the last search and
 * its outcome. OK closes the dialog only when that step gives true, and giving up returns the
 * dataset to its starting record.
 */
#include "platform/ui/Procura.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/TDBGridGuard.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zul::ui {

void Procura(zul::DataSet& dataSet) {
    if (!dataSet.Active())
        throw zul::EDataSetError(
            QStringLiteral("Procurar: o conjunto de dados '%1' está fechado.").arg(dataSet.objectName()));
    if (dataSet.IsEmpty()) {
        gridsupport::Information(QStringLiteral("Não há registros para procurar."));
        return;
    }
    // Done before the record number is kept, because ending a pending edit or insertion can change
    // the current row.
    dataSet.CheckBrowseMode();
    const int startRecNo = dataSet.RecNo();

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmProcura"));
    dialog.setWindowTitle(QStringLiteral("Procurar"));
    auto* layout = new QGridLayout(&dialog);
    auto* lblCampo = new QLabel(QStringLiteral("Campo"), &dialog);
    lblCampo->setObjectName(QStringLiteral("lblCampo"));
    auto* fields = new QComboBox(&dialog);
    fields->setObjectName(QStringLiteral("cbbCampo"));
    lblCampo->setBuddy(fields);
    auto* lblProcurar = new QLabel(QStringLiteral("Procurar"), &dialog);
    lblProcurar->setObjectName(QStringLiteral("lblProcurar"));
    auto* text = new QLineEdit(&dialog);
    text->setObjectName(QStringLiteral("edtProcurar"));
    lblProcurar->setBuddy(text);
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const zul::Field* f = dataSet.Fields(i);
        // The combo shows the label but carries the field name as item data, which locate reads
        // back; two fields with the same label therefore stay distinct.
        if (f->Visible() && !f->Calculated()) fields->addItem(f->DisplayLabel(), f->FieldName());
    }
    if (fields->count() == 0)
        throw zul::EDataSetError(QStringLiteral("Procurar: o conjunto de dados não tem campos visíveis."));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(lblCampo, 0, 0);
    layout->addWidget(fields, 0, 1);
    layout->addWidget(lblProcurar, 1, 0);
    layout->addWidget(text, 1, 1);
    layout->addLayout(buttons, 2, 0, 1, 2);

    // Each move may load from the server (the dataset's after-scroll), so the search runs when the
    // user confirms or pauses typing, and never twice for the same text and field.
    QTimer pause;
    // Each start begins the wait anew: with keys at 0, 200 and 300 ms, one search runs at about
    // 700 ms, for the full text.
    pause.setSingleShot(true);
    pause.setInterval(TypingPauseMs);
    QString locatedField;
    QString locatedText;
    bool locatedFound = true;
    bool moved = false;
    const auto locate = [&]() {
        // When OK comes before the pause is over, this drops the waiting search, which would
        // otherwise fire as well.
        pause.stop();
        const QString value = text->text();
        const QString field = fields->currentData().toString();
        // Nothing to look for counts as success, so OK with an empty box closes the dialog and
        // leaves the dataset on its row.
        if (value.isEmpty()) return true;
        if (value == locatedText && field == locatedField) return locatedFound;
        locatedField = field;
        locatedText = value;
        // Set before the search, so that if LocateAll raises, the guard shows the error and the
        // outcome stands as not found.
        locatedFound = false;
        gridsupport::Guarded([&] { locatedFound = LocateAll(dataSet, field, value); });
        // Stays true once any search has succeeded, even if a later one finds nothing, because the
        // dataset has left its starting row by then.
        moved = moved || locatedFound;
        return locatedFound;
    };
    const auto typed = [&] {
        // Emptying the box does not stop a timer already running; locate then returns at its
        // empty-text test.
        if (!text->text().isEmpty()) pause.start();
    };
    QObject::connect(text, &QLineEdit::textChanged, &dialog, typed);
    QObject::connect(fields, &QComboBox::currentIndexChanged, &dialog, typed);
    QObject::connect(&pause, &QTimer::timeout, &dialog, [&] { locate(); });
    // A text nothing begins with keeps the dialog open.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        if (locate())
            dialog.accept();
        else
            gridsupport::Information(QStringLiteral("Registro não encontrado."));
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    text->setFocus();

    const bool confirmed = gridsupport::ExecModal(dialog) == QDialog::Accepted;
    // No waiting search may move the dataset once the dialog has ended.
    pause.stop();
    // Given up: back where it was, if a search moved it.
    if (!confirmed && moved && dataSet.Active() && dataSet.RecNo() != startRecNo && startRecNo > 0)
        dataSet.SetRecNo(startRecNo);
}

} // namespace zul::ui
