/*
 * Lets the user pick a row by moving the caller's own dataset: the grid and the optional search
 * box of a modal dialog act directly on it, and the return value tells whether its current row
 * counts as chosen. The dataset must be open; it is brought to browse mode and its record number
 * kept before the dialog is built. Once the dialog ends, the grid is detached and the row restored
 * if that was asked for.
 */
#include "platform/ui/Pesquisar.h"

#include "platform/core/Errors.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TDBGridGuard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zul::ui {

namespace {

// The first visible text field, where the search box looks.
QString searchFieldName(const zul::DataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const zul::Field* f = ds.Fields(i);
        if (f->Visible() && f->IsStringField()) return f->FieldName();
    }
    // With no visible text field the first field of any kind serves; with no fields the name is
    // empty and typing moves nothing.
    return ds.FieldCount() > 0 ? ds.Fields(0)->FieldName() : QString();
}

} // namespace

bool Pesquisar(zul::DataSource* source, const QString& titleAndEmptyText, bool searchBox,
               bool restoreOnCancel) {
    zul::DataSet* ds = source ? source->GetDataSet() : nullptr;
    if (!ds) throw zul::EDataSetError(QStringLiteral("Pesquisar: nenhum conjunto de dados informado."));
    if (!ds->Active())
        throw zul::EDataSetError(
            QStringLiteral("Pesquisar: o conjunto de dados '%1' está fechado.").arg(ds->objectName()));
    // Only the first bar splits: "Clientes|Nenhum cliente" gives the title "Clientes" and the
    // empty text "Nenhum cliente". Without a bar the whole text is the title and the standard
    // empty message is used.
    const int bar = titleAndEmptyText.indexOf(u'|');
    const QString title = bar < 0 ? titleAndEmptyText : titleAndEmptyText.left(bar);
    const QString emptyText = bar < 0 ? QString() : titleAndEmptyText.mid(bar + 1);
    if (ds->IsEmpty()) {
        gridsupport::Information(emptyText.trimmed().isEmpty() ? QStringLiteral("Não há registros.")
                                                               : emptyText);
        return false;
    }
    // Must come before RecNo is read: ending a pending edit or insertion can change which row is
    // current.
    ds->CheckBrowseMode();
    const int startRecNo = ds->RecNo();

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmPesquisar"));
    dialog.setWindowTitle(title.isEmpty() ? QStringLiteral("Pesquisar") : title);
    dialog.resize(480, 320);
    auto* layout = new QVBoxLayout(&dialog);
    QLineEdit* search = nullptr;
    if (searchBox) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Procurar"), &dialog);
        label->setObjectName(QStringLiteral("lblProcurar"));
        search = new QLineEdit(&dialog);
        search->setObjectName(QStringLiteral("edtProcurar"));
        label->setBuddy(search);
        row->addWidget(label);
        row->addWidget(search, 1);
        layout->addLayout(row);
    }
    auto* grid = new TDBGrid(&dialog);
    grid->setObjectName(QStringLiteral("dbgPesquisa"));
    // Replaces the grid's default options, so Editing is off. AlwaysShowSelection keeps the
    // current row highlighted while the focus is in the search box.
    grid->SetOptions(TDBGrid::Option::Titles | TDBGrid::Option::ColumnResize | TDBGrid::Option::ColLines |
                     TDBGrid::Option::RowLines | TDBGrid::Option::RowSelect |
                     TDBGrid::Option::AlwaysShowSelection);
    grid->SetReadOnly(true);
    grid->SetDataSource(source);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    grid->OnDblClick = [&dialog, ds] {
        if (!ds->IsEmpty()) dialog.accept();
    };
    // Setting key to 0 tells the grid the key is used up; otherwise it would go on to its own
    // Enter and Escape actions.
    grid->OnKeyDown = [&dialog](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            key = 0;
            dialog.accept();
        } else if (key == Qt::Key_Escape) {
            key = 0;
            dialog.reject();
        }
    };
    if (search) {
        const QString field = searchFieldName(*ds);
        // Clearing the box leaves the dataset where the last search put it. The guard keeps an
        // error in the search from unwinding through Qt's signal code.
        QObject::connect(search, &QLineEdit::textChanged, &dialog, [ds, field](const QString& text) {
            if (!text.isEmpty() && !field.isEmpty())
                gridsupport::Guarded([&] { LocateAll(*ds, field, text); });
        });
        QObject::connect(search, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    }
    grid->setFocus();

    // Accepting is not enough: the dataset must still be open and hold rows when the dialog ends.
    const bool chosen = gridsupport::ExecModal(dialog) == QDialog::Accepted && ds->Active() && !ds->IsEmpty();
    // Detached first, so the list does not follow the move back below.
    grid->SetDataSource(nullptr);
    if (!chosen && restoreOnCancel && ds->Active() && ds->RecNo() != startRecNo && startRecNo > 0)
        ds->SetRecNo(startRecNo);
    return chosen;
}

} // namespace zul::ui
