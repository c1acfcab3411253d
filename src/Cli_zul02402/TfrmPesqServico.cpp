/*
 * Drives a dialog in which the user ticks rows of the caller's dataset and gets their keys back as
 * one list delimited by "_". The ticks live in ChosenKeys and not in the dataset, so filtering the
 * rows for a search loses none of them. ChosenKeys and the list box lsbEscolhidos run in parallel
 * by position: a change to one must be made to the other at the same index. MontaOrdem and then
 * AbreLista run before the form is shown. Toggles made in the grid go through Marca, which acts by
 * the mode in the grid's tag, and sbtConfirmaClick builds the result.
 */
#include "Cli_zul02402/TfrmPesqServico.h"

#include "Cli_zul02402/ChosenKeyList.h"
#include "Cli_zul02402/Cli_zul02402.h"
#include "domain/Records.h"
#include "platform/core/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"
#include "platform/data/FilterExpression.h"
#include "platform/text/TextRoutines.h"
#include "platform/ui/Colors.h"
#include "platform/ui/GridRoutines.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MensErro.h"
#include "platform/ui/TButtonFlat.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TListBox.h"
#include "platform/ui/TMaskEdit.h"
#include "platform/ui/TMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

using namespace Cli_zul02402;
using zul::ui::TColumn;

namespace {

const QString MarkField = QStringLiteral("IDMARCADO");

// Background of the check pictures, left transparent when they are drawn (olive, 32896).
const QColor PictureBackground(128, 128, 0);

// The picker's controls are bold sans-serif at fixed character heights.
QFont pickerFont(int pixels) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    // A size in pixels, not points, keeps the text within the fixed geometry that buildUi gives
    // the controls, whatever the screen's resolution.
    f.setPixelSize(pixels);
    return f;
}

// A 16 x 16 check box picture: a 10 x 10 box (black top and left edge, white inside) with a
// silver line right of it and one below it, each a background pixel away; ticked or empty.
QPixmap checkPicture(bool ticked) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(PictureBackground);
    const int left = 2, top = 2, size = 10;
    for (int i = 0; i < size; ++i) {
        image.setPixelColor(left + i, top, Qt::black);
        image.setPixelColor(left, top + i, Qt::black);
    }
    for (int y = top + 1; y < top + size; ++y)
        for (int x = left + 1; x < left + size; ++x)
            image.setPixelColor(x, y, Qt::white);
    const QColor silver(192, 192, 192);
    for (int i = 0; i < size; ++i) {
        // The box covers pixels 2 to 11, so the silver lines fall on 2 + 10 + 1 = 13 and leave
        // pixel 12 as background.
        image.setPixelColor(left + size + 1, top + i, silver);
        image.setPixelColor(left + i, top + size + 1, silver);
    }
    if (ticked) {
        // Down from (4, 6) to (6, 8), then up to (10, 4); two pixels thick.
        const QPoint tick[] = {{4, 6}, {5, 7}, {6, 8}, {7, 7}, {8, 6}, {9, 5}, {10, 4}};
        for (const QPoint& p : tick) {
            image.setPixelColor(p, Qt::black);
            image.setPixelColor(p.x(), p.y() + 1, Qt::black);
        }
    }
    return QPixmap::fromImage(image);
}

// A bevel that shows only its bottom line.
class BottomBevel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

bool isEditing(const zul::DataSet& ds) {
    return ds.State() == zul::DataSetState::Edit || ds.State() == zul::DataSetState::Insert;
}

// A null field matches nothing, so callers can pass the grid's selected field or a column's field
// without testing it first.
bool isField(const zul::Field* f, const QString& name) {
    return f && f->FieldName().compare(name, Qt::CaseInsensitive) == 0;
}

// Holds the chosen list's view back during a walk: it takes in the entries once at the end.
class ListUpdate {
public:
    explicit ListUpdate(zul::ui::TListBox& list)
        : m_list(list) {
        m_list.BeginUpdate();
    }
    ~ListUpdate() { m_list.EndUpdate(); }
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

private:
    zul::ui::TListBox& m_list;
};

// Keeps a dataset's controls disabled for a walk over its rows.
class ControlsOff {
public:
    explicit ControlsOff(zul::DataSet& ds)
        : m_ds(ds) {
        m_ds.DisableControls();
    }
    ~ControlsOff() { m_ds.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    zul::DataSet& m_ds;
};

} // namespace

TfrmPesqServico::TfrmPesqServico(QWidget* parent)
    : zul::ui::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmPesqServico"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    buildUi();
    // Each entry is a key, a bar and the text; Msg is later asked for the text by that key.
    // AbreLista replaces the %s itself.
    msgPadrao->SetMessages({
        QStringLiteral("Cap_Esg|Tamanho da lista acima dos limites."),
        QStringLiteral("pesq_empty|Não há %s cadastrado(a)."),
    });
}

void TfrmPesqServico::buildUi() {
    move(328, 204);
    SetClientSize(448 + 55, 258);
    lblCodTela->setText(QStringLiteral("Zul02402"));

    Panel2 = new QFrame(grbDadosRel);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedHeight(57);

    Bevel1 = new BottomBevel(Panel2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 0, 444, 52);

    const QFont text12 = pickerFont(12);
    lblOrdem = new QLabel(QStringLiteral("Campo"), Panel2);
    lblOrdem->setObjectName(QStringLiteral("lblOrdem"));
    lblOrdem->setGeometry(6, 6, 57, 13);
    lblProcurar = new QLabel(QStringLiteral("Procurar"), Panel2);
    lblProcurar->setObjectName(QStringLiteral("lblProcurar"));
    lblProcurar->setGeometry(6, 29, 56, 13);

    cbbOrdem = new QComboBox(Panel2);
    cbbOrdem->setObjectName(QStringLiteral("cbbOrdem"));
    cbbOrdem->setEditable(false);
    cbbOrdem->setGeometry(62, 3, 381, 21);
    lblOrdem->setBuddy(cbbOrdem);

    medProcurar = new zul::ui::TMaskEdit(Panel2, QStringLiteral("medProcurar"));
    medProcurar->setGeometry(62, 26, 381, 21);
    medProcurar->SetCharCase(zul::ui::TMaskEdit::CharCase::Upper);
    lblProcurar->setBuddy(medProcurar);
    for (QWidget* w : {static_cast<QWidget*>(lblOrdem), static_cast<QWidget*>(lblProcurar),
                       static_cast<QWidget*>(cbbOrdem), static_cast<QWidget*>(medProcurar)})
        w->setFont(text12);

    splPesquisa = new QSplitter(Qt::Vertical, grbDadosRel);
    splPesquisa->setObjectName(QStringLiteral("splPesquisa"));
    splPesquisa->setHandleWidth(3);
    splPesquisa->setChildrenCollapsible(false);

    dbgArquivo = new zul::ui::TDBGrid(splPesquisa);
    dbgArquivo->setObjectName(QStringLiteral("dbgArquivo"));
    dbgArquivo->SetColor(zul::ui::clInfoBk());
    using Opt = zul::ui::TDBGrid::Option;
    dbgArquivo->SetOptions(Opt::Titles | Opt::ColLines | Opt::RowLines | Opt::Tabs | Opt::RowSelect |
                           Opt::AlwaysShowSelection | Opt::ConfirmDelete | Opt::CancelOnExit);
    dbgArquivo->setFont(text12);
    dbgArquivo->horizontalHeader()->setFont(pickerFont(11));
    dbgArquivo->verticalHeader()->setDefaultSectionSize(qMax(dbgArquivo->fontMetrics().height() + 4, 18));
    // The tag must be SweepStart when MarcaLista makes its first pass; AbreLista moves it to
    // FreeToggle afterwards.
    dbgArquivo->SetTag(SweepStart);

    lsbEscolhidos = new zul::ui::TListBox(splPesquisa, QStringLiteral("lsbEscolhidos"));
    // Sorting means a new entry can land anywhere in the list, which is why the index AddItem
    // returns is the one given to ChosenKeys.
    lsbEscolhidos->SetSorted(true);
    lsbEscolhidos->setFont(pickerFont(9));
    splPesquisa->addWidget(dbgArquivo);
    splPesquisa->addWidget(lsbEscolhidos);
    splPesquisa->setStretchFactor(0, 1);
    splPesquisa->setStretchFactor(1, 0);
    splPesquisa->setSizes({94, 87});

    auto* layout = new QVBoxLayout(grbDadosRel);
    layout->setContentsMargins(2, 15, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addWidget(splPesquisa, 1);

    // The two labels are never seen: they only hold the pictures that dbgArquivoDrawColumnCell
    // paints into the mark column.
    imgCheck = new QLabel(panMenu);
    imgCheck->setObjectName(QStringLiteral("imgCheck"));
    imgCheck->setGeometry(19, 233, 16, 16);
    imgCheck->setPixmap(checkPicture(true));
    imgCheck->hide();
    imgUncheck = new QLabel(panMenu);
    imgUncheck->setObjectName(QStringLiteral("imgUncheck"));
    imgUncheck->setGeometry(34, 233, 16, 16);
    imgUncheck->setPixmap(checkPicture(false));
    imgUncheck->hide();

    tmrPesquisa = new QTimer(this);
    tmrPesquisa->setObjectName(QStringLiteral("tmrPesquisa"));
    // One tick is 10 ms; tmrPesquisaTimer counts ticks to tell when typing has paused.
    tmrPesquisa->setInterval(10);

    using zul::ui::ConnectGuarded;
    using zul::ui::Guarded;
    dbgArquivo->OnDblClick = [this] { dbgArquivoDblClick(); };
    dbgArquivo->OnTitleClick = [this](TColumn& c) { dbgArquivoTitleClick(c); };
    dbgArquivo->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { dbgArquivoKeyDown(key, shift); };
    dbgArquivo->OnKeyPress = [this](QChar& key) { dbgArquivoKeyPress(key); };
    dbgArquivo->OnColEnter = [this] { dbgArquivoColEnter(); };
    dbgArquivo->OnDrawColumnCell = [this](QPainter* p, const QRect& r, int i, TColumn& c,
                                          zul::ui::TDBGrid::DrawState s) {
        dbgArquivoDrawColumnCell(p, r, i, c, s);
    };
    lsbEscolhidos->OnDblClick = [this] { lsbEscolhidosDblClick(); };
    lsbEscolhidos->OnKeyPress = [this](QChar& key) { lsbEscolhidosKeyPress(key); };
    // The activated signal comes only from a choice by the user, so filling the box and setting
    // its index in MontaOrdem does not run cbbOrdemChange.
    connect(cbbOrdem, &QComboBox::activated, this, [this] { Guarded([this] { cbbOrdemChange(); }); });
    ConnectGuarded(medProcurar, &QLineEdit::textChanged, this, [this] { medProcurarChange(); });
    ConnectGuarded(tmrPesquisa, &QTimer::timeout, this, [this] { tmrPesquisaTimer(); });

    // The confirm button takes no focus, so the keyboard reaches it through Ctrl+Enter.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(keys, this);
        // Going through click() keeps the button's own state in force: a disabled button ignores
        // the shortcut.
        connect(confirm, &QShortcut::activated, sbtConfirma, &QAbstractButton::click);
    }
}

void TfrmPesqServico::FormCreate() {
    TfrmRotiGeral::FormCreate();
}

// The grid's data source is the form's link to the caller's rows. MontaOrdem, AbreLista and
// MarcaLista use the result untested, so the source must be set before they are called.
zul::DataSet* TfrmPesqServico::GetDataSet() const {
    return dbgArquivo->GetDataSet();
}

// Turns the chosen item of the ordering list into its field. The item is checked against OrderMap
// as well as the box, since the map is module state that is filled separately from the control.
zul::Field* TfrmPesqServico::CampoOrdem() const {
    zul::DataSet* ds = GetDataSet();
    const int item = cbbOrdem->currentIndex();
    if (!ds || item < 0 || item >= cbbOrdem->count() || item >= static_cast<int>(OrderMap.size()))
        return nullptr;
    return ds->Fields(OrderMap[static_cast<std::size_t>(item)]);
}

// Text of a toggled row's entry: the second field alone. It is empty when that field is hidden or
// does not exist, but the entry is still added, which keeps the positions in step with ChosenKeys.
QString TfrmPesqServico::TextoLinha() const {
    const zul::DataSet* ds = GetDataSet();
    const zul::Field* f = ds && ds->FieldCount() > 1 ? ds->Fields(1) : nullptr;
    return f && f->Visible() ? f->DisplayText() : QString();
}

// ---- set-up ---------------------------------------------------------------------------------

void TfrmPesqServico::MontaOrdem() {
    zul::DataSet* ds = GetDataSet();
    // Sized for the case where every field qualifies. With fields 0 to 3 and only 1 and 3 offered,
    // the map becomes 1, 3, 0, 0 and the zeros past the last item are never reached through
    // CampoOrdem's bounds.
    OrderMap.assign(static_cast<std::size_t>(ds->FieldCount()), 0);
    int next = 0;
    int last = -1;
    int standard = -1;
    cbbOrdem->clear();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const zul::Field* f = ds->Fields(i);
        if (!f->Visible() || f->Calculated() || f->Tag() == zul::domain::TagForaDaOrdenacao ||
            f->DisplayLabel().trimmed().isEmpty())
            continue;
        cbbOrdem->addItem(f->DisplayLabel());
        ++last;
        OrderMap[static_cast<std::size_t>(next++)] = i;
        // The first offered field whose name starts with NM or DS becomes the initial choice;
        // failing that, the first item does. The test is case-sensitive.
        if (standard < 0 && (f->FieldName().startsWith(QLatin1String("NM")) ||
                             f->FieldName().startsWith(QLatin1String("DS"))))
            standard = last;
    }
    cbbOrdem->setCurrentIndex(standard >= 0 ? standard : (cbbOrdem->count() > 0 ? 0 : -1));
}

// Returns false for an empty dataset, which tells PesquisaTipoServ not to show the form. The
// caller's own empty message has precedence over the standard one built from the caption.
bool TfrmPesqServico::AbreLista() {
    bool result = true;
    zul::DataSet* ds = GetDataSet();
    if (ds->IsEmpty()) {
        result = false;
        if (!zul::text::EmptyString(EmptyMessage)) {
            zul::ui::MensErro(EmptyMessage, false);
        } else {
            // Only A to Z are lowered, as the framework's ASCII lower-casing does.
            QString caption = PickerCaption;
            for (QChar& c : caption) {
                // "SERVIÇO" becomes "serviÇo": letters outside A to Z keep their case.
                if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
            }
            zul::ui::MensErro(
                msgPadrao->Msg(QStringLiteral("pesq_empty")).replace(QLatin1String("%s"), caption), false);
        }
    }
    MarcaLista();
    // From here on each click toggles its own row, in either direction.
    dbgArquivo->SetTag(FreeToggle);
    return result;
}

void TfrmPesqServico::MarcaLista() {
    zul::DataSet* ds = GetDataSet();
    // With no incoming list nothing is ticked, and a closed dataset has no rows to walk.
    if (zul::text::EmptyString(ResultList) || !ds->Active()) return;
    // A key without "_" occurs as "_" + key + "_" exactly when it stands between two of the
    // list's underscores: one look-up per row instead of a scan of the list.
    QSet<QString> between;
    const QStringList parts = ResultList.split(u'_');
    // The first and last parts lie outside the outer underscores and are skipped: "_A_B_" splits
    // into "", "A", "B", "" and gives A and B.
    for (qsizetype i = 1; i + 1 < parts.size(); ++i)
        between.insert(parts[i]);
    const ControlsOff off(*ds);
    QString failure;
    {
        const ListUpdate quiet(*lsbEscolhidos);
        try {
            ds->First();
            const zul::Field* key = ds->FieldByName(KeyFieldName);
            while (!ds->Eof()) {
                const QString k = key->AsString();
                // A key that itself contains "_" was cut apart by the split, so it is looked for
                // in the whole list instead. For the key X_1 that means searching for "_X_1_".
                if (k.contains(u'_') ? ResultList.contains(u'_' + k + u'_') : between.contains(k))
                    Marca(*ds, *key);
                ds->Next();
            }
        } catch (...) {
            failure = zul::ui::CurrentExceptionText();
        }
    }
    // Shown after the inner block, so the list box has ended its update and can display the
    // entries taken so far while the message is open.
    if (!failure.isEmpty())
        zul::ui::CurrentDialogs().MessageDlg(failure, zul::ui::mtWarning, zul::ui::mbOK, 0);
    // The controls are still disabled here, so the grid comes back already on the first row.
    ds->First();
}

// Runs on each open of the dataset while the hook is in place. When the row it opens on carries
// "S" in the mark field and nothing is chosen yet, the whole rowset is taken as chosen. The test
// for an empty list keeps a later open from adding the rows again.
void TfrmPesqServico::AfterOpenPesqServ(zul::DataSet& dataSet) {
    zul::Field* mark = dataSet.FindField(MarkField);
    if (mark && mark->AsString() == QLatin1String("S") && lsbEscolhidos->Count() == 0) {
        const ControlsOff off(dataSet);
        bool tooLong = false;
        {
            const ListUpdate quiet(*lsbEscolhidos);
            zul::Field* key = dataSet.FieldByName(KeyFieldName);
            dataSet.First();
            while (!dataSet.Eof()) {
                const QString k = key->AsString();
                // Taken whole, the list could pass what a selection list may hold.
                tooLong = ChosenKeys->ListLength() + k.size() + 1 > MaxListLength;
                // Rows taken before the limit stay chosen; the walk only stops adding.
                if (tooLong) break;
                QString text;
                // Field 0 is left out and every other visible field joins the text, each followed
                // by two spaces.
                for (int i = 1; i < dataSet.FieldCount(); ++i) {
                    if (dataSet.Fields(i)->Visible())
                        text += dataSet.Fields(i)->DisplayText() + QStringLiteral("  ");
                }
                // AddItem runs first because its sorted position is the index at which the key has
                // to go.
                ChosenKeys->Insert(lsbEscolhidos->AddItem(text), k);
                dataSet.Next();
            }
        }
        if (tooLong)
            zul::ui::CurrentDialogs().MessageDlg(msgPadrao->Msg(QStringLiteral("Cap_Esg")),
                                                 zul::ui::mtWarning, zul::ui::mbOK, 0);
    }
    AjustaColunaMarca();
}

void TfrmPesqServico::AjustaColunaMarca() {
    TColumn* column = dbgArquivo->Columns(zul::ui::IndiceCol(dbgArquivo, MarkField));
    if (!column) return;
    column->SetTitleAlignment(Qt::AlignCenter);
    // A check mark in the titles' own font stands for the symbol font's check glyph.
    column->SetTitle(QStringLiteral("\u2713"));
    column->SetTitleFont(dbgArquivo->horizontalHeader()->font());
    column->SetReadOnly(true);
}

void TfrmPesqServico::FormActivate() {
    update();
    AjustaColunaMarca();
    // Only the grid's columns are hidden. The ordering list was filled before the form was shown
    // and keeps its items.
    for (const char* name : {"NMTIPOCARD", "NMSERVICO"}) {
        if (TColumn* c = dbgArquivo->Columns(zul::ui::IndiceCol(dbgArquivo, QLatin1String(name))))
            c->SetVisible(false);
    }
}

void TfrmPesqServico::FormClose(QObject* sender, zul::ui::CloseAction& action) {
    // A search still pending must not filter the caller's dataset after the picker has gone.
    tmrPesquisa->stop();
    if (zul::DataSet* ds = frmPesqServico ? frmPesqServico->GetDataSet() : GetDataSet()) {
        // MontaOrdem treats a label of one space as blank and leaves such a field out of the
        // ordering list.
        if (zul::Field* mark = ds->FindField(MarkField)) mark->SetDisplayLabel(QStringLiteral(" "));
        // The search filter was the picker's own, so the caller gets the dataset back showing all
        // its rows.
        ds->SetFilter(QString());
        ds->SetFiltered(false);
    }
    TfrmRotiGeral::FormClose(sender, action);
}

// ---- selection ------------------------------------------------------------------------------

void TfrmPesqServico::dbgArquivoDblClick() {
    zul::DataSet* ds = GetDataSet();
    if (!ds || ds->IsEmpty()) {
        dbgArquivo->viewport()->update();
        return;
    }
    Marca(*ds, *ds->FieldByName(KeyFieldName));
}

// Toggles one key by the mode in the grid's tag. FreeToggle goes either way. SweepStart also does,
// but then fixes the direction for the rows that follow: SweepMarking only adds and SweepUnmarking
// only removes. A key already in the state the sweep wants is left alone.
void TfrmPesqServico::Marca(zul::DataSet& ds, const zul::Field& keyField) {
    const QString key = keyField.AsString();
    const int mode = dbgArquivo->Tag();
    const bool chosen = ChosenKeys->Contains(key);
    if (!chosen && mode != SweepUnmarking) {
        // The "_" after the key counts too: with 1995 characters held, a key of four makes exactly
        // 2000 and passes, while a key of five makes 2001 and brings the message.
        if (ChosenKeys->ListLength() + key.size() + 1 > MaxListLength)
            zul::ui::MensErro(msgPadrao->Msg(QStringLiteral("Cap_Esg")), true);
        ChosenKeys->Insert(lsbEscolhidos->AddItem(TextoLinha()), key);
        if (mode == SweepStart) dbgArquivo->SetTag(SweepMarking);
    } else if (chosen && mode != SweepMarking) {
        // The entry at the key's own position goes: texts may repeat, and the rows an open took
        // in whole carry longer texts than a toggle builds.
        const int at = ChosenKeys->IndexOf(key);
        // The index is taken before either removal, and both lists drop that same position. It
        // cannot be -1, as Contains has just found the key.
        lsbEscolhidos->DeleteItem(at);
        ChosenKeys->Delete(at);
        if (mode == SweepStart) dbgArquivo->SetTag(SweepUnmarking);
    }
    // A walk over the rows has the controls off; their return redraws the grid once.
    if (!ds.ControlsDisabled()) dbgArquivo->viewport()->update();
}

void TfrmPesqServico::dbgArquivoTitleClick(TColumn& column) {
    // The first row of the walk decides the direction. With A chosen, B not and C chosen, A is
    // unticked, the sweep becomes an unmarking one, B is passed over and C is unticked. A second
    // click then finds A free and ticks all three.
    dbgArquivo->SetTag(SweepStart);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    zul::DataSet* ds = GetDataSet();
    if (ds && ds->Active() && isField(column.GetField(), MarkField)) {
        const ControlsOff off(*ds);
        QString failure;
        {
            const ListUpdate quiet(*lsbEscolhidos);
            try {
                // The walk covers only the rows the dataset currently shows, so with a search
                // filter on, rows outside it keep their state.
                ds->First();
                const zul::Field* key = ds->IsEmpty() ? nullptr : ds->FieldByName(KeyFieldName);
                while (!ds->Eof()) {
                    Marca(*ds, *key);
                    ds->Next();
                }
            } catch (...) {
                failure = zul::ui::CurrentExceptionText();
                if (isEditing(*ds)) zul::ui::Guarded([ds] { ds->Cancel(); });
            }
        }
        if (!failure.isEmpty())
            zul::ui::CurrentDialogs().MessageDlg(failure, zul::ui::mtError, zul::ui::mbOK, 0);
    }
    QApplication::restoreOverrideCursor();
    // Set for a click on any title, since the tag was put to SweepStart before the column was
    // tested.
    dbgArquivo->SetTag(FreeToggle);
}

void TfrmPesqServico::dbgArquivoKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Space && isField(dbgArquivo->SelectedField(), MarkField)) {
        // A zero key marks the stroke as used, so the grid does not act on it as well.
        key = 0;
        if (shift.testFlag(Qt::ControlModifier)) {
            // Ctrl+Space acts as a click on the first column's title, so it sweeps the rows only
            // while the mark field is in that column.
            if (TColumn* first = dbgArquivo->Columns(0)) dbgArquivoTitleClick(*first);
        } else {
            dbgArquivoDblClick();
        }
    } else if (shift.testFlag(Qt::AltModifier) && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const bool forward = key == Qt::Key_PageDown;
        key = 0;
        // Alt+Page Down moves the focus to the next control and Alt+Page Up to the previous one.
        focusNextPrevChild(forward);
    }
}

void TfrmPesqServico::dbgArquivoKeyPress(QChar& key) {
    const zul::Field* f = dbgArquivo->SelectedField();
    // Typed characters get through only in the DTINI and DTFIN columns; elsewhere they are
    // dropped. Space on the mark column still toggles, because dbgArquivoKeyDown handles it.
    if (!isField(f, QStringLiteral("DTINI")) && !isField(f, QStringLiteral("DTFIN"))) key = QChar();
}

void TfrmPesqServico::dbgArquivoColEnter() {
    auto options = dbgArquivo->GetOptions();
    // Editing is switched off on entering the mark column and on again for others; the remaining
    // options are kept as they were.
    options.setFlag(zul::ui::TDBGrid::Option::Editing, !isField(dbgArquivo->SelectedField(), MarkField));
    dbgArquivo->SetOptions(options);
}

// Paints the check box of one row. The state comes from ChosenKeys by the key of the dataset's
// current record, so the grid has to have the dataset on the row being drawn. The look-up is a
// single hash access, which keeps repainting cheap however many keys are chosen.
void TfrmPesqServico::dbgArquivoDrawColumnCell(QPainter* painter, const QRect& rect, int dataCol,
                                               TColumn& column, zul::ui::TDBGrid::DrawState state) {
    (void)dataCol;
    zul::DataSet* ds = GetDataSet();
    if (!isField(column.GetField(), MarkField) || !ds || ds->IsEmpty()) return;
    const QString key = ds->FieldByName(KeyFieldName)->AsString();
    const QPixmap picture = ChosenKeys->Contains(key) ? imgCheck->pixmap() : imgUncheck->pixmap();
    // The picture stands in for the mark's own text.
    const bool selected = state.testFlag(zul::ui::TDBGrid::DrawStateFlag::Selected);
    painter->fillRect(rect, dbgArquivo->palette().color(selected ? QPalette::Highlight : QPalette::Base));
    zul::ui::InsereImagem(dbgArquivo, painter, rect, picture, PictureBackground);
}

// Removes the selected entry without going through Marca, so it works for a row that the search
// filter hides. Both lists lose the same index, and the grid is redrawn to clear the row's tick.
void TfrmPesqServico::lsbEscolhidosDblClick() {
    const int i = lsbEscolhidos->ItemIndex();
    if (i < 0 || i >= lsbEscolhidos->Count()) return;
    ChosenKeys->Delete(i);
    lsbEscolhidos->DeleteItem(i);
    medProcurar->setFocus(Qt::OtherFocusReason);
    dbgArquivo->viewport()->update();
}

void TfrmPesqServico::lsbEscolhidosKeyPress(QChar& key) {
    if (key != u' ') return;
    lsbEscolhidosDblClick();
    // The removal moved the focus to the search box; bringing it back lets the user go on removing
    // entries with the space bar.
    lsbEscolhidos->setFocus(Qt::OtherFocusReason);
}

void TfrmPesqServico::sbtConfirmaClick() {
    zul::DataSet* ds = GetDataSet();
    // An edit still open in the grid is saved before the form closes.
    if (ds && isEditing(*ds)) ds->Post();
    ResultList = QStringLiteral("_");
    // The confirm button is the gate: a confirmation it does not allow hands back nothing.
    if (sbtConfirma->isEnabled()) {
        for (const QString& key : ChosenKeys->Keys())
            ResultList += key + u'_';
        SetModalResult(zul::ui::mrOk);
    }
    // With nothing chosen the lone "_" becomes an empty string, which MarcaLista reads as no
    // selection on a later call.
    if (ResultList == QLatin1String("_")) ResultList.clear();
}

// ---- ordering and search --------------------------------------------------------------------

void TfrmPesqServico::cbbOrdemChange() {
    auto* cds = qobject_cast<zul::ClientDataSet*>(GetDataSet());
    zul::Field* f = CampoOrdem();
    // Sorting by field name is done only on a ClientDataSet; for other datasets the choice just
    // sets the field that the search uses.
    if (!cds || !f) return;
    cds->SetIndexFieldNames(f->FieldName());
    // The mask belongs to the field, so one left from the previous choice is cleared when the new
    // field is not a string.
    medProcurar->SetEditMask(f->IsStringField() ? f->EditMask() : QString());
    if (zul::text::EmptyString(medProcurar->EditMask())) medProcurar->SetMaxLength(f->Size());
}

// Each change restarts the count, so a search runs once after a pause and not for every letter.
void TfrmPesqServico::medProcurarChange() {
    SearchTicks = 0;
    tmrPesquisa->start();
}

void TfrmPesqServico::tmrPesquisaTimer() {
    ++SearchTicks;
    // The search runs on the eleventh tick, about 110 ms after the last change.
    if (SearchTicks <= 10) return;
    zul::DataSet* ds = GetDataSet();
    const zul::Field* f = CampoOrdem();
    if (!ds || !f) {
        // Nothing to search on: the pause ends without a search.
        tmrPesquisa->stop();
        SearchTicks = 0;
        return;
    }
    std::exception_ptr failure;
    setUpdatesEnabled(false);
    try {
        const QString name = f->FieldName();
        // The old filter goes first, so an emptied search box brings all rows back.
        ds->SetFilter(QString());
        ds->SetFiltered(false);
        const QString text = medProcurar->Text();
        if (!zul::text::EmptyString(text)) {
            if (auto* cds = qobject_cast<zul::ClientDataSet*>(ds)) {
                cds->SetFiltered(false);
                // For the field NMSERVICO and the text CAR, the condition is NMSERVICO LIKE
                // followed by the quoted CAR%, which keeps the names that begin with CAR.
                // PesquisaTipoServ has set the filter to ignore case.
                cds->SetFilter(name + QStringLiteral(" LIKE ") +
                               zul::FilterExpression::QuotedLiteral(text + u'%'));
                cds->SetFiltered(true);
            } else {
                zul::ui::LocateAll(*ds, name, text);
            }
        }
    } catch (...) {
        // The error is held back until painting is on again and the timer has stopped; otherwise
        // the form would stay frozen and the same search would fail again on the next tick.
        failure = std::current_exception();
    }
    setUpdatesEnabled(true);
    tmrPesquisa->stop();
    if (failure) {
        // The failed condition is removed before the error goes on, so the dataset is not left
        // with it.
        zul::ui::Guarded([ds] {
            ds->SetFilter(QString());
            ds->SetFiltered(false);
        });
        std::rethrow_exception(failure);
    }
    SearchTicks = 0;
}
