// The multi-select picker over a client dataset of 100,000 menu types/services with four-character
// keys: the preselection of a full incoming list (2,001 characters), a sweep that marks rows up to
// the list's limit and one that unmarks them again, and a search that filters the rows. Each runs
// next to the same walk or the same filter done directly on the dataset (its controls off for a
// walk, as the picker has them), in the same run; the target is the picker within 2x of it. The
// preselection's direct walk is shown twice: scanning the list for each row, and with the keys
// of the list in a set as the picker holds them.
// Prints the medians of the repeats.

#include "BenchSupport.h"
#include "Cli_zul02402/ChosenKeyList.h"
#include "Cli_zul02402/Cli_zul02402.h"
#include "Cli_zul02402/TfrmPesqServico.h"
#include "ScriptedDialogs.h"
#include "domain/Records.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"
#include "platform/ui/TDBGridColumn.h"
#include "platform/ui/TListBox.h"
#include "platform/ui/TMaskEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 100'000;
constexpr int Repeats = 5;
const QString KeyField = QStringLiteral("CDTIPOSERV");
const QString SearchText = QStringLiteral("TIPO 12");

QString key(int i) {
    return QString::number(i, 36).toUpper().rightJustified(4, u'0');
}

zul::DataPacket packet() {
    zul::DataPacket p(zul::domain::PacketFieldsOf(zul::domain::TipoCardServAuxFields()));
    p.Reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        const QString tipo = QStringLiteral("Tipo %1").arg(i % 9973);
        const QString servico = QStringLiteral("Serviço %1").arg(i % 101);
        p.AppendRow({QStringLiteral("N"), tipo + QStringLiteral(" / ") + servico, tipo, servico,
                     QStringLiteral("0001"), QStringLiteral("T%1").arg(i % 9973), QStringLiteral("0002"),
                     QStringLiteral("S%1").arg(i % 101), key(i)});
    }
    return p;
}

double ms(const std::function<void()>& body) {
    QElapsedTimer t;
    t.start();
    body();
    return t.nsecsElapsed() / 1e6;
}

struct Figure {
    const char* name;
    const char* key; // its RESULT name
    std::vector<double> picker, direct;
};

// Starts the picker's choice afresh, as a new call would.
void freshChoice(TfrmPesqServico& f, int mode) {
    Cli_zul02402::ChosenKeys = std::make_unique<ChosenKeyList>();
    f.lsbEscolhidos->ClearItems();
    f.dbgArquivo->SetTag(mode);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zul::ui::ScriptedDialogs dialogs;

    const zul::DataPacket data = packet();
    zul::ClientDataSet cds;
    cds.AddFields(zul::domain::TipoCardServAuxFields());
    cds.SetData(data);
    zul::DataSource dts;
    dts.SetDataSet(&cds);
    zul::ClientDataSet& plain = cds; // the direct side works on the same dataset

    // A full incoming list: 400 keys spread over the rows, 2,001 characters.
    QString incoming = QStringLiteral("_");
    for (int i = 0; i < 400; ++i)
        incoming += key(i * (Rows / 400)) + u'_';

    Figure preselect{"preselection of 2,001 characters", "picker_preselect_vs_scan", {}, {}};
    Figure preselectSet{"  the same, direct side with a key set", "picker_preselect_vs_set", {}, {}};
    Figure mark{"sweep marking up to the limit", "picker_sweep_mark_vs_walk", {}, {}};
    Figure unmark{"sweep unmarking those rows", "picker_sweep_unmark_vs_walk", {}, {}};
    Figure search{"search filtering the rows", "picker_search_vs_filter", {}, {}};
    int marked = 0, filtered = 0, directFiltered = 0;

    dialogs.QueueModal([&](QDialog& d) {
        auto& f = static_cast<TfrmPesqServico&>(d);
        zul::ui::TColumn& check = *f.dbgArquivo->Columns(0);
        zul::Field* plainKey = plain.FieldByName(KeyField);
        for (int r = 0; r <= Repeats; ++r) {
            const bool keep = r > 0; // the first round warms the caches
            // Preselection.
            freshChoice(f, Cli_zul02402::SweepStart);
            const double p1 = ms([&] { f.MarcaLista(); });
            QStringList found;
            const double d1 = ms([&] {
                plain.DisableControls();
                for (plain.First(); !plain.Eof(); plain.Next()) {
                    const QString k = plainKey->AsString();
                    if (incoming.contains(u'_' + k + u'_')) found << k;
                }
                plain.First();
                plain.EnableControls();
            });
            // The direct walk again, with the keys between the list's underscores in a set.
            QStringList foundBySet;
            const double d1s = ms([&] {
                QSet<QString> between;
                const QStringList parts = incoming.split(u'_');
                for (qsizetype i = 1; i + 1 < parts.size(); ++i)
                    between.insert(parts[i]);
                plain.DisableControls();
                for (plain.First(); !plain.Eof(); plain.Next()) {
                    const QString k = plainKey->AsString();
                    if (between.contains(k)) foundBySet << k;
                }
                plain.First();
                plain.EnableControls();
            });
            // Sweep marking from the first row until the limit stops it.
            freshChoice(f, Cli_zul02402::FreeToggle);
            const double p2 = ms([&] { f.dbgArquivoTitleClick(check); });
            marked = Cli_zul02402::ChosenKeys->Count();
            QSet<QString> taken;
            QStringList texts, keys;
            int length = 0;
            const double d2 = ms([&] {
                plain.DisableControls();
                zul::Field* text = plain.Fields(1);
                for (plain.First(); !plain.Eof(); plain.Next()) {
                    const QString k = plainKey->AsString();
                    if (length + k.size() + 1 > Cli_zul02402::MaxListLength) break;
                    // The chosen texts in their sorted places, the keys beside them.
                    const QString t = text->DisplayText();
                    const auto at = std::upper_bound(texts.begin(), texts.end(), t,
                                                     [](const QString& a, const QString& b) {
                                                         return zul::ui::TListBox::CompareText(a, b) < 0;
                                                     });
                    keys.insert(at - texts.begin(), k);
                    texts.insert(at, t);
                    taken.insert(k.toCaseFolded());
                    length += static_cast<int>(k.size()) + 1;
                }
                plain.EnableControls();
            });
            // Sweep unmarking them: the whole walk.
            const double p3 = ms([&] { f.dbgArquivoTitleClick(check); });
            const double d3 = ms([&] {
                plain.DisableControls();
                for (plain.First(); !plain.Eof(); plain.Next()) {
                    const QString k = plainKey->AsString();
                    if (taken.remove(k.toCaseFolded())) {
                        const qsizetype at = keys.indexOf(k);
                        keys.removeAt(at);
                        texts.removeAt(at);
                    }
                }
                plain.EnableControls();
            });
            // Search: the pause has passed and the filter is built once.
            f.medProcurar->SetText(SearchText);
            Cli_zul02402::SearchTicks = 10;
            const double p4 = ms([&] { f.tmrPesquisaTimer(); });
            filtered = cds.RecordCount();
            f.medProcurar->SetText(QString());
            Cli_zul02402::SearchTicks = 10;
            f.tmrPesquisaTimer();
            const double d4 = ms([&] {
                plain.SetFilter(QString());
                plain.SetFiltered(false);
                plain.SetFilter(QStringLiteral("NMTIPOCARD LIKE ") +
                                zul::FilterExpression::QuotedLiteral(SearchText + u'%'));
                plain.SetFiltered(true);
            });
            directFiltered = plain.RecordCount();
            plain.SetFilter(QString());
            plain.SetFiltered(false);
            if (keep) {
                preselect.picker.push_back(p1), preselect.direct.push_back(d1);
                preselectSet.picker.push_back(p1), preselectSet.direct.push_back(d1s);
                mark.picker.push_back(p2), mark.direct.push_back(d2);
                unmark.picker.push_back(p3), unmark.direct.push_back(d3);
                search.picker.push_back(p4), search.direct.push_back(d4);
            }
            if (found.size() != 400 || foundBySet != found || !taken.isEmpty() || !keys.isEmpty())
                std::fprintf(stderr, "direct side did different work\n");
        }
        d.reject();
        return d.result();
    });
    QString list = incoming;
    PesquisaTipoServ(&dts, KeyField, QStringLiteral("Tipo de Cardápio / Serviço"), false, list);

    std::printf("picker over %d rows (median of %d repeats)      picker     direct   ratio\n", Rows, Repeats);
    bool within = true;
    for (const Figure* fig : {&preselect, &preselectSet, &mark, &unmark, &search}) {
        const double p = zul::bench::Median(fig->picker), d = zul::bench::Median(fig->direct);
        const double ratio = d > 0 ? p / d : 0;
        within = within && ratio <= 2.0;
        std::printf("%-44s %8.2f ms %7.2f ms %6.2fx\n", fig->name, p, d, ratio);
        zul::bench::Result(fig->key, ratio, zul::bench::Goal::AtMost, 2);
    }
    std::printf("rows marked by the sweep: %d; rows the search kept: %d (direct %d)\n", marked, filtered,
                directFiltered);
    std::printf("target (picker within 2x of the direct work): %s\n", within ? "met" : "NOT met");
    return 0;
}
