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

namespace zul::ui {

void Procura(zul::DataSet& dataSet) {
    if (!dataSet.Active())
        throw zul::EDataSetError(
            QStringLiteral("Procurar: o conjunto de dados '%1' está fechado.").arg(dataSet.objectName()));
    if (dataSet.IsEmpty()) {
        gridsupport::Information(QStringLiteral("Não há registros para procurar."));
        return;
    }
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

    // Locates as the user types; OK locates once more, and a text nothing begins with keeps the dialog open.
    const auto locate = [&]() {
        bool found = false;
        const QString value = text->text();
        if (value.isEmpty()) return true;
        gridsupport::Guarded([&] { found = LocateAll(dataSet, fields->currentData().toString(), value); });
        return found;
    };
    QObject::connect(text, &QLineEdit::textChanged, &dialog, [&] { locate(); });
    QObject::connect(fields, &QComboBox::currentIndexChanged, &dialog, [&] { locate(); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        if (locate())
            dialog.accept();
        else
            gridsupport::Information(QStringLiteral("Registro não encontrado."));
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    text->setFocus();

    if (gridsupport::ExecModal(dialog) != QDialog::Accepted && dataSet.Active() &&
        dataSet.RecNo() != startRecNo && startRecNo > 0)
        dataSet.SetRecNo(startRecNo); // given up: back where it was
}

} // namespace zul::ui
