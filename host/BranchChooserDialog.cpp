#include "BranchChooserDialog.h"

#include "LocalCache.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zul::host {

BranchChooserDialog::BranchChooserDialog(const LocalCache& cache, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEscolheFilial"));
    setWindowTitle(QStringLiteral("Escolha da Filial"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Filial da sessão:"), this);
    layout->addWidget(label);

    const auto branches = cache.Branches();
    m_table = new QTableWidget(static_cast<int>(branches.size()), 3, this);
    m_table->setObjectName(QStringLiteral("dbgFilial"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Central")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(branches.size()); ++row) {
        const CachedBranch& b = branches[static_cast<size_t>(row)];
        const QString central = b.central ? QStringLiteral("Central")
                                : b.centralCode.isEmpty() ? QString()
                                                          : b.centralCode;
        m_table->setItem(row, 0, new QTableWidgetItem(b.code));
        m_table->setItem(row, 1, new QTableWidgetItem(b.name));
        m_table->setItem(row, 2, new QTableWidgetItem(central));
    }
    m_table->resizeColumnsToContents();
    if (!branches.empty())
        m_table->selectRow(0);
    label->setBuddy(m_table);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Confirmar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(420, 320);
}

QString BranchChooserDialog::SelectedBranch() const
{
    const int row = m_table->currentRow();
    const QTableWidgetItem* item = row >= 0 ? m_table->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

void BranchChooserDialog::SelectBranch(const QString& code)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->text() == code) {
            m_table->selectRow(row);
            return;
        }
    }
}

std::optional<QString> BranchChooserDialog::Choose(const LocalCache& cache, QWidget* parent)
{
    if (cache.Branches().empty())
        throw Exception(QStringLiteral("Não há filial cadastrada."));
    BranchChooserDialog dialog(cache, parent);
    if (zul::ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.SelectedBranch().isEmpty())
        return std::nullopt;
    return dialog.SelectedBranch();
}

} // namespace zul::host
