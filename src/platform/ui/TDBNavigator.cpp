/*
 * Turns a row of tool buttons into moves and edits on the dataset behind the attached data source.
 * A click, or a direct call of BtnClick, is checked against the button's enabled flag, then act
 * runs the dataset operation inside the guard and updateButtons works the flags out again from the
 * dataset's state. Data events and changes of the widget's own enabled state lead to the same
 * recalculation, so the flags serve both as display and as the permission test.
 */
#include "platform/ui/TDBNavigator.h"

#include "platform/data/DataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TMessages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace zul::ui {

namespace {

struct ButtonInfo {
    const char* name;
    const char* glyph;
    const char* hint;
};

// The row order must follow NavigateBtn, because the constructor casts the loop index to that
// enum: row 5, "nbDelete", is wired to the enum value 5.
const ButtonInfo buttonInfo[TDBNavigator::ButtonCount] = {
    {"nbFirst", "|<", "Primeiro"},  {"nbPrior", "<", "Anterior"},  {"nbNext", ">", "Próximo"},
    {"nbLast", ">|", "Último"},     {"nbInsert", "+", "Incluir"},  {"nbDelete", "-", "Excluir"},
    {"nbPost", "\u2713", "Gravar"}, {"nbCancel", "x", "Cancelar"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget* parent, const QString& name)
    : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(buttonInfo[i].name));
        b->setText(QString::fromUtf8(buttonInfo[i].glyph));
        b->setToolTip(QString::fromUtf8(buttonInfo[i].hint));
        b->setStatusTip(b->toolTip());
        b->setFixedSize(21, 21);
        // Without a focus policy a click leaves the keyboard focus in the control being edited.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        m_buttons[i] = b;
        const auto which = static_cast<NavigateBtn>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
    }
    updateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::BtnClick(NavigateBtn button) {
    // Code can call BtnClick directly, so the enabled test is repeated here rather than left to
    // Qt's click handling.
    if (!isEnabled() || !m_buttons[button]->isEnabled()) return;
    Guarded([&] { act(button); });
    // Runs even when the operation raised, since the dataset may have changed state before the
    // error.
    updateButtons();
}

void TDBNavigator::act(NavigateBtn button) {
    zul::DataSet* ds = GetDataSet();
    if (!ds || !Active()) return;
    switch (button) {
    case nbFirst:
        ds->First();
        break;
    case nbPrior:
        ds->Prior();
        break;
    case nbNext:
        ds->Next();
        break;
    case nbLast:
        ds->Last();
        break;
    case nbInsert:
        ds->Insert();
        break;
    case nbDelete:
        // With confirmation off, the short circuit skips the dialog; otherwise an answer other
        // than mrYes leaves the record alone.
        if (!m_confirmDelete ||
            CurrentDialogs().Confirm(TMessages::FrameworkText(QStringLiteral("Excl"))) == mrYes)
            ds->Delete();
        break;
    case nbPost:
        ds->Post();
        break;
    case nbCancel:
        ds->Cancel();
        break;
    }
}

void TDBNavigator::OnDataEvent(zul::DataEvent event, zul::Field* field) {
    (void)field;
    if (event == zul::DataEvent::ActiveChange || event == zul::DataEvent::DataSetChange ||
        event == zul::DataEvent::Scroll || event == zul::DataEvent::UpdateState ||
        event == zul::DataEvent::RecordChange || event == zul::DataEvent::RowsAppended)
        updateButtons();
}

void TDBNavigator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) updateButtons();
}

void TDBNavigator::updateButtons() {
    zul::DataSet* ds = GetDataSet();
    const bool active = Active() && ds;
    const bool browse = active && ds->State() == zul::DataSetState::Browse;
    const bool editing =
        active && (ds->State() == zul::DataSetState::Insert || ds->State() == zul::DataSetState::Edit);
    // An inactive link counts as empty, which also keeps a null dataset from being dereferenced
    // here and below. A writable, empty dataset in Browse state ends up with just nbInsert
    // enabled.
    const bool empty = !active || ds->IsEmpty();
    const bool canModify = active && !ds->ReadOnly();
    m_buttons[nbFirst]->setEnabled(active && !empty && !ds->Bof());
    m_buttons[nbPrior]->setEnabled(active && !empty && !ds->Bof());
    m_buttons[nbNext]->setEnabled(active && !empty && !ds->Eof());
    m_buttons[nbLast]->setEnabled(active && !empty && !ds->Eof());
    m_buttons[nbInsert]->setEnabled(canModify && browse);
    m_buttons[nbDelete]->setEnabled(canModify && browse && !empty);
    m_buttons[nbPost]->setEnabled(canModify && editing);
    m_buttons[nbCancel]->setEnabled(canModify && editing);
}

} // namespace zul::ui
