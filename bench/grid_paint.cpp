// The data-aware grid over a client dataset of 10,000 and of 1,000,000 rows: one page painted,
// and a jump to the last row (dataset Last, the grid following, the new page painted).
// The two sizes should cost the same within 2x; prints both and the ratio.

#include "BenchSupport.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/TDBGrid.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

namespace {

zul::DataPacket rows(int count) {
    zul::DataPacket p({{QStringLiteral("CDCLIENTE"), zul::FieldType::String, 10},
                       {QStringLiteral("NRINSJURCLIE"), zul::FieldType::String, 14},
                       {QStringLiteral("NMRAZSOCCLIE"), zul::FieldType::String, 60}});
    p.Reserve(count);
    auto& code = p.ColumnAt(0);
    auto& insc = p.ColumnAt(1);
    auto& name = p.ColumnAt(2);
    for (int i = 0; i < count; ++i) {
        code.AppendString(QString::number(i).rightJustified(10, u'0'));
        insc.AppendString(QString::number(10'000'000'000'000LL + i));
        name.AppendString(QStringLiteral("Cliente número %1").arg(i));
    }
    p.SetRowCount(count);
    return p;
}

struct Figures {
    double page;
    double jump;
};

Figures measure(int count) {
    zul::ClientDataSet ds;
    ds.AddField({QStringLiteral("CDCLIENTE"), zul::FieldType::String, 10});
    zul::FieldDef insc(QStringLiteral("NRINSJURCLIE"), zul::FieldType::String, 14);
    insc.editMask = QStringLiteral("00.000.000/0000-00;0;_");
    ds.AddField(insc);
    ds.AddField({QStringLiteral("NMRAZSOCCLIE"), zul::FieldType::String, 60});
    ds.SetData(rows(count));
    zul::DataSource source;
    source.SetDataSet(&ds);
    zul::ui::TDBGrid grid;
    grid.resize(640, 480);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
    grid.grab(); // first paint: fonts, style, caches

    Figures f{};
    f.page = zul::bench::MedianMs(7, {}, [&] { grid.grab(); });
    f.jump = zul::bench::MedianMs(
        7,
        [&] {
            ds.First();
            grid.grab();
        },
        [&] {
            ds.Last();
            grid.grab();
        });
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measure(1'000); // warms the style, font and glyph caches so that neither size pays for them
    const Figures small = measure(10'000);
    const Figures large = measure(1'000'000);
    std::printf("%-32s %10s %12s %8s\n", "grid", "10,000", "1,000,000", "ratio");
    std::printf("%-32s %7.2f ms %9.2f ms %7.2fx\n", "paint one page", small.page, large.page,
                large.page / small.page);
    std::printf("%-32s %7.2f ms %9.2f ms %7.2fx\n", "jump to the last row + paint", small.jump, large.jump,
                large.jump / small.jump);
    zul::bench::Result("grid_page_1m_vs_10k", large.page / small.page, zul::bench::Goal::AtMost, 2);
    zul::bench::Result("grid_jump_1m_vs_10k", large.jump / small.jump, zul::bench::Goal::AtMost, 2);
    return 0;
}
