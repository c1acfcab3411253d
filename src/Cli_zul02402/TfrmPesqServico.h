#pragma once
// "Zul02402": the multi-select record picker, a modal dialog over a caller's data source. The
// user marks rows in a grid with a check column, orders and searches them, and sees the marked
// rows in a sorted list; confirming hands their keys back as one selection list.

#include "platform/ui/TDBGrid.h"
#include "platform/ui/TfrmRotiGeral.h"

class QComboBox;
class QFrame;
class QLabel;
class QSplitter;
class QTimer;

namespace zul {
class DataSet;
class Field;
} // namespace zul
namespace zul::ui {
class TColumn;
class TListBox;
class TMaskEdit;
} // namespace zul::ui

class TfrmPesqServico : public zul::ui::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmPesqServico(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormActivate() override;
    void FormClose(QObject* sender, zul::ui::CloseAction& action) override;
    void sbtConfirmaClick() override;

    // Set-up before the form is shown: the ordering choices, then the empty check with the
    // preselection (false: nothing to show, the message has been given).
    void MontaOrdem();
    bool AbreLista();
    void MarcaLista();
    // The caller dataset's after-open handler while the picker runs.
    void AfterOpenPesqServ(zul::DataSet& dataSet);

    // Grid, chosen list, ordering and search handlers.
    void dbgArquivoDblClick();
    void dbgArquivoTitleClick(zul::ui::TColumn& column);
    void dbgArquivoKeyDown(int& key, Qt::KeyboardModifiers shift);
    void dbgArquivoKeyPress(QChar& key);
    void dbgArquivoColEnter();
    void dbgArquivoDrawColumnCell(QPainter* painter, const QRect& rect, int dataCol, zul::ui::TColumn& column,
                                  zul::ui::TDBGrid::DrawState state);
    void lsbEscolhidosDblClick();
    void lsbEscolhidosKeyPress(QChar& key);
    void cbbOrdemChange();
    void medProcurarChange();
    void tmrPesquisaTimer();

    // Components, under their own names.
    QFrame* Panel2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lblOrdem = nullptr;
    QLabel* lblProcurar = nullptr;
    QComboBox* cbbOrdem = nullptr;
    zul::ui::TMaskEdit* medProcurar = nullptr;
    zul::ui::TDBGrid* dbgArquivo = nullptr;
    QSplitter* splPesquisa = nullptr;
    zul::ui::TListBox* lsbEscolhidos = nullptr;
    QLabel* imgCheck = nullptr;
    QLabel* imgUncheck = nullptr;
    QTimer* tmrPesquisa = nullptr;

private:
    void buildUi();
    zul::DataSet* GetDataSet() const;
    // The dataset field the ordering list has selected; nullptr when none is offered.
    zul::Field* CampoOrdem() const;
    // The row's text in the chosen list: the display text of the field at position 1.
    QString TextoLinha() const;
    // The toggle of the current row of a dataset that is not empty.
    void Marca(zul::DataSet& ds, const zul::Field& keyField);
    void AjustaColunaMarca();
};
