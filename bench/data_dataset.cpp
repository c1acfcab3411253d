// Client dataset against Qt's item models and plain loops over the same 100,000 rows
// of 8 string columns. Prints each figure with its baselines and the ratios.

#include "platform/data/ClientDataSet.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace zul;

namespace {

constexpr int kRows = 100'000;
constexpr int kCols = 8;

double bestMs(int runs, const std::function<void()>& setup, const std::function<void()>& body)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer t;
        t.start();
        body();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

QString randomWord(QRandomGenerator& rng, int minLen, int maxLen)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzáéíóãõç ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int n = minLen + int(rng.bounded(maxLen - minLen + 1));
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        s[i] = letters.at(int(rng.bounded(letters.size())));
    return s;
}

void row(const char* what, double ours, const char* peerName, double peer, const char* limitName, double limit)
{
    std::printf("%-28s %10.2f ms", what, ours);
    if (peer > 0)
        std::printf(" | %s %10.2f ms (%.1fx faster)", peerName, peer, peer / ours);
    if (limit > 0)
        std::printf(" | %s %8.2f ms (%.2fx of limit)", limitName, limit, ours / limit);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QRandomGenerator rng(42);

    // The same data three ways: columns of strings, a packet, and (built in the peer timing) items.
    std::vector<std::vector<QString>> cols(kCols);
    for (int c = 0; c < kCols; ++c)
        cols[c].reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        cols[0].push_back(QStringLiteral("%1").arg(1 + int(rng.bounded(100)), 4, 10, QLatin1Char('0')));
        for (int c = 1; c < kCols; ++c)
            cols[c].push_back(randomWord(rng, 4, 50));
    }
    std::vector<PacketField> defs;
    defs.push_back({QStringLiteral("CDFILIAL"), FieldType::String, 4});
    for (int c = 1; c < kCols; ++c)
        defs.push_back({QStringLiteral("C%1").arg(c), FieldType::String, 50});
    DataPacket packet(defs);
    for (int c = 0; c < kCols; ++c) {
        auto& col = packet.ColumnAt(c);
        col.Reserve(kRows);
        for (const QString& s : cols[c])
            col.AppendString(s);
    }
    packet.SetRowCount(kRows);

    std::printf("rows: %d x %d string columns of 4-50 characters\n\n", kRows, kCols);

    // Load.
    ClientDataSet cds;
    const double load = bestMs(3, [&] { cds.Close(); }, [&] { cds.SetData(packet); });
    QStandardItemModel model;
    const double loadPeer = bestMs(1, [&] { model.clear(); }, [&] {
        model.setRowCount(kRows);
        model.setColumnCount(kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                model.setItem(r, c, new QStandardItem(cols[c][r]));
    });
    row("load packet", load, "QStandardItemModel", loadPeer, "", 0);

    // Filter: equality and a case-insensitive prefix.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    int kept = 0;
    const double fEq = bestMs(5, [&] { cds.SetFiltered(false); cds.SetFilter(QStringLiteral("CDFILIAL = '0042'")); },
                              [&] { cds.SetFiltered(true); });
    const int eqRows = cds.RecordCount();
    const double fEqPeer = bestMs(3, [&] { proxy.setFilterRegularExpression(QString()); }, [&] {
        proxy.setFilterKeyColumn(0);
        proxy.setFilterFixedString(QStringLiteral("0042"));
        proxy.setFilterRegularExpression(QRegularExpression(QStringLiteral("^0042$")));
        kept = proxy.rowCount();
    });
    const double fEqLimit = bestMs(5, nullptr, [&] {
        std::vector<int> out;
        for (int r = 0; r < kRows; ++r)
            if (cols[0][r] == QLatin1String("0042"))
                out.push_back(r);
        kept = int(out.size());
    });
    row("filter CDFILIAL = '0042'", fEq, "QSortFilterProxyModel", fEqPeer, "loop", fEqLimit);
    std::printf("%-28s %d rows kept (peer %d)\n", "", eqRows, kept);

    cds.SetFiltered(false);
    cds.SetFilterOptions(FilterOption::CaseInsensitive);
    const double fLike = bestMs(5, [&] { cds.SetFiltered(false); cds.SetFilter(QStringLiteral("C1 LIKE 'ab%'")); },
                                [&] { cds.SetFiltered(true); });
    const int likeRows = cds.RecordCount();
    const double fLikePeer = bestMs(3, [&] { proxy.setFilterRegularExpression(QString()); }, [&] {
        proxy.setFilterKeyColumn(1);
        proxy.setFilterRegularExpression(QRegularExpression(QStringLiteral("^ab"), QRegularExpression::CaseInsensitiveOption));
        kept = proxy.rowCount();
    });
    const double fLikeLimit = bestMs(5, nullptr, [&] {
        std::vector<int> out;
        for (int r = 0; r < kRows; ++r)
            if (cols[1][r].startsWith(QLatin1String("ab"), Qt::CaseInsensitive))
                out.push_back(r);
        kept = int(out.size());
    });
    row("filter LIKE 'ab%' (ci)", fLike, "QSortFilterProxyModel", fLikePeer, "loop", fLikeLimit);
    std::printf("%-28s %d rows kept (peer %d)\n", "", likeRows, kept);
    cds.SetFiltered(false);
    proxy.setFilterRegularExpression(QString());

    // Order by one field, compared as the user's language sorts.
    const double sort = bestMs(3, [&] { cds.SetIndexFieldNames(QString()); }, [&] { cds.SetIndexFieldNames(QStringLiteral("C2")); });
    const double sortPeer = bestMs(1, [&] { proxy.sort(-1); }, [&] {
        proxy.setSortLocaleAware(true);
        proxy.sort(2);
    });
    QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    const double sortLimit = bestMs(3, nullptr, [&] {
        std::vector<QString> copy = cols[2];
        std::stable_sort(copy.begin(), copy.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    });
    row("order by one field", sort, "QSortFilterProxyModel::sort", sortPeer, "stable_sort", sortLimit);
    cds.SetIndexFieldNames(QString());

    // Locate, case-insensitive, a value near the end.
    const QString wanted = cols[3][kRows - 7].toUpper();
    const double loc = bestMs(5, [&] { cds.First(); }, [&] { cds.Locate(QStringLiteral("C3"), wanted, LocateOption::CaseInsensitive); });
    const double locLimit = bestMs(5, nullptr, [&] {
        for (int r = 0; r < kRows; ++r)
            if (cols[3][r].compare(wanted, Qt::CaseInsensitive) == 0) {
                kept = r;
                break;
            }
    });
    row("locate (ci)", loc, "", 0, "loop", locLimit);

    std::printf("\nbytes per row held: %.0f (8 columns, %.1f characters a row)\n", double(cds.BytesHeld()) / kRows,
                [&] { double n = 0; for (auto& c : cols) for (auto& s : c) n += s.size(); return n / kRows; }());
    std::printf("targets: at least 5x faster than the Qt peer, within 3x of the plain-loop limit\n");
    return 0;
}
