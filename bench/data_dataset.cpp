// Client dataset against Qt's item models and plain loops over the same 100,000 rows
// of 8 string columns. Prints each figure with its baselines and the ratios.

#include "BenchSupport.h"
#include "platform/data/ClientDataSet.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <algorithm>
#include <cstdio>

using namespace zul;
using zul::bench::Goal;
using zul::bench::MedianMs;

namespace {

constexpr int kRows = 100'000;
constexpr int kCols = 8;
// An odd count makes the median one of the measured times: of five sorted runs Median returns the
// third, so one slow run at either end does not move it.
constexpr int kRepeats = 5;

// Both lengths are inclusive, because bounded() leaves out its upper bound: for 4 and 50,
// bounded(47) gives 0 to 46, so words have 4 to 50 characters. Accented letters and the space are
// among the choices, which gives the collator and the case-insensitive comparisons more than plain
// ASCII to handle.
QString randomWord(QRandomGenerator& rng, int minLen, int maxLen) {
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzáéíóãõç ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int n = minLen + int(rng.bounded(maxLen - minLen + 1));
    QString s(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        s[i] = letters.at(int(rng.bounded(letters.size())));
    return s;
}

// The proxy a Qt developer would write for the same rule: one pass over the rows, the value
// compared directly (no regular expression), and a pt_BR collator for sorting.
class RuleProxy : public QSortFilterProxyModel {
public:
    // The collator is built once here and reused by every lessThan call, so its construction stays
    // out of the sort timing.
    RuleProxy()
        : m_collator(QLocale(QLocale::Portuguese, QLocale::Brazil)) {}

    // All three parts of the rule are stored before invalidateFilter(), since that call may run
    // filterAcceptsRow at once over the rows.
    void SetRule(int column, const QString& value, bool prefixIgnoringCase) {
        m_column = column;
        m_value = value;
        m_prefix = prefixIgnoringCase;
        invalidateFilter();
    }
    // Column -1 accepts every row, so the next timed SetRule starts from the full set.
    void ClearRule() { SetRule(-1, QString(), false); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (m_column < 0) return true;
        const QString text = sourceModel()->index(row, m_column, parent).data().toString();
        return m_prefix ? text.startsWith(m_value, Qt::CaseInsensitive) : text == m_value;
    }
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        return m_collator.compare(a.data().toString(), b.data().toString()) < 0;
    }

private:
    QCollator m_collator;
    int m_column = -1;
    QString m_value;
    bool m_prefix = false;
};

// A peer or limit of zero or less leaves its part of the line out. With ours 2 ms, peer 10 ms and
// limit 1.6 ms it prints 5.0x faster and 1.25x of limit.
void row(const char* what, double ours, const char* peerName, double peer, const char* limitName,
         double limit) {
    std::printf("%-28s %10.2f ms", what, ours);
    if (peer > 0) std::printf(" | %s %10.2f ms (%.1fx faster)", peerName, peer, peer / ours);
    if (limit > 0) std::printf(" | %s %8.2f ms (%.2fx of limit)", limitName, limit, ours / limit);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The fixed seed gives every process run the same rows, so figures collected over several runs
    // describe the same work.
    QRandomGenerator rng(42);

    // The same data three ways: columns of strings, a packet, and (built in the peer timing) items.
    std::vector<std::vector<QString>> cols(kCols);
    for (int c = 0; c < kCols; ++c)
        cols[c].reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        // Codes run from 0001 to 0100, so the equality filter on 0042 keeps about 1,000 of the
        // 100,000 rows.
        cols[0].push_back(QStringLiteral("%1").arg(1 + int(rng.bounded(100)), 4, 10, QLatin1Char('0')));
        for (int c = 1; c < kCols; ++c)
            cols[c].push_back(randomWord(rng, 4, 50));
    }
    // The definitions follow the order of cols, and the size 50 matches the longest word generated
    // above.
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
    // The columns were filled directly, one at a time, so the packet gets its row count only once
    // each holds kRows values.
    packet.SetRowCount(kRows);

    std::printf("rows: %d x %d string columns of 4-50 characters; median of %d repeats on every side\n\n",
                kRows, kCols, kRepeats);

    // Load.
    ClientDataSet cds;
    // Closing is untimed setup. The last repeat leaves the dataset loaded, and all the later
    // measurements work on it.
    const double load = MedianMs(
        kRepeats, [&] { cds.Close(); }, [&] { cds.SetData(packet); });
    QStandardItemModel model;
    const double loadPeer = MedianMs(
        kRepeats, [&] { model.clear(); },
        [&] {
            // The model gets its full size first, so setItem never has to grow it. The model owns
            // the items, and the untimed clear() deletes them.
            model.setRowCount(kRows);
            model.setColumnCount(kCols);
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    model.setItem(r, c, new QStandardItem(cols[c][r]));
        });
    row("load packet", load, "QStandardItemModel", loadPeer, "", 0);
    bench::Result("dataset_load_vs_item_model", loadPeer / load, Goal::AtLeast, 5);

    // Filter: equality and a case-insensitive prefix, each against the single-pass proxy and the
    // plain loop over the same strings.
    RuleProxy proxy;
    // The proxy is attached only after the load timing, so the model's change signals cost nothing
    // there.
    proxy.setSourceModel(&model);
    int kept = 0;
    const double fEq = MedianMs(
        kRepeats,
        [&] {
            cds.SetFiltered(false);
            cds.SetFilter(QStringLiteral("CDFILIAL = '0042'"));
        },
        [&] { cds.SetFiltered(true); });
    const int eqRows = cds.RecordCount();
    const double fEqPeer = MedianMs(
        kRepeats, [&] { proxy.ClearRule(); },
        [&] {
            proxy.SetRule(0, QStringLiteral("0042"), false);
            // The proxy builds its row mapping lazily, so asking for the count makes sure that the
            // filtering falls inside the timed body.
            kept = proxy.rowCount();
        });
    // The loop below reuses kept, so the proxy's count is saved first.
    const int eqPeerRows = kept;
    const double fEqLimit = MedianMs(kRepeats, nullptr, [&] {
        std::vector<int> out;
        for (int r = 0; r < kRows; ++r)
            if (cols[0][r] == QLatin1String("0042")) out.push_back(r);
        kept = int(out.size());
    });
    row("filter CDFILIAL = '0042'", fEq, "single-pass proxy", fEqPeer, "loop", fEqLimit);
    std::printf("%-28s %d rows kept (proxy %d, loop %d)\n", "", eqRows, eqPeerRows, kept);
    // Ratios against a proxy or model are peer over ours, where higher is better; those against a
    // loop are ours over loop, where lower is better.
    bench::Result("filter_eq_vs_proxy", fEqPeer / fEq, Goal::AtLeast, 5);
    bench::Result("filter_eq_vs_loop", fEq / fEqLimit, Goal::AtMost, 1.5);

    cds.SetFiltered(false);
    cds.SetFilterOptions(FilterOption::CaseInsensitive);
    const double fLike = MedianMs(
        kRepeats,
        [&] {
            cds.SetFiltered(false);
            cds.SetFilter(QStringLiteral("C1 LIKE 'ab%'"));
        },
        [&] { cds.SetFiltered(true); });
    const int likeRows = cds.RecordCount();
    const double fLikePeer = MedianMs(
        kRepeats, [&] { proxy.ClearRule(); },
        [&] {
            // The proxy takes the bare prefix, without the % that the dataset's LIKE pattern
            // needs.
            proxy.SetRule(1, QStringLiteral("ab"), true);
            kept = proxy.rowCount();
        });
    const int likePeerRows = kept;
    const double fLikeLimit = MedianMs(kRepeats, nullptr, [&] {
        std::vector<int> out;
        for (int r = 0; r < kRows; ++r)
            if (cols[1][r].startsWith(QLatin1String("ab"), Qt::CaseInsensitive)) out.push_back(r);
        kept = int(out.size());
    });
    row("filter LIKE 'ab%' (ci)", fLike, "single-pass proxy", fLikePeer, "loop", fLikeLimit);
    std::printf("%-28s %d rows kept (proxy %d, loop %d)\n", "", likeRows, likePeerRows, kept);
    bench::Result("filter_like_vs_proxy", fLikePeer / fLike, Goal::AtLeast, 5);
    bench::Result("filter_like_vs_loop", fLike / fLikeLimit, Goal::AtMost, 1.5);
    // Both sides drop their filters so that the sorts below cover all the rows.
    cds.SetFiltered(false);
    proxy.ClearRule();

    // Order by one field, both sides comparing with the pt_BR collator.
    const double sort = MedianMs(
        kRepeats, [&] { cds.SetIndexFieldNames(QString()); },
        [&] { cds.SetIndexFieldNames(QStringLiteral("C2")); });
    const double sortPeer = MedianMs(
        kRepeats, [&] { proxy.sort(-1); }, [&] { proxy.sort(2); });
    row("order by one field (pt_BR)", sort, "proxy sort, pt_BR collator", sortPeer, "", 0);
    bench::Result("order_vs_proxy", sortPeer / sort, Goal::AtLeast, 5);
    cds.SetIndexFieldNames(QString());

    // Locate, case-insensitive, a value near the end.
    const QString wanted = cols[3][kRows - 7].toUpper();
    // The wanted value comes from row index 99,993 and is upper-cased, so an exact comparison
    // would seldom find it. Both sides search from the first row, and an earlier equal value would
    // end the loop sooner.
    const double loc = MedianMs(
        kRepeats, [&] { cds.First(); },
        [&] { cds.Locate(QStringLiteral("C3"), wanted, LocateOption::CaseInsensitive); });
    const double locLimit = MedianMs(kRepeats, nullptr, [&] {
        for (int r = 0; r < kRows; ++r)
            if (cols[3][r].compare(wanted, Qt::CaseInsensitive) == 0) {
                kept = r;
                break;
            }
    });
    row("locate (ci)", loc, "", 0, "loop", locLimit);
    bench::Result("locate_vs_loop", loc / locLimit, Goal::AtMost, 3);

    const double bytesPerRow = double(cds.BytesHeld()) / kRows;
    // The average should be near 193: 4 characters of CDFILIAL plus seven words averaging 27.
    std::printf("\nbytes per row held: %.0f (8 columns, %.1f characters a row)\n", bytesPerRow, [&] {
        double n = 0;
        for (auto& c : cols)
            for (auto& s : c)
                n += s.size();
        return n / kRows;
    }());
    bench::Figure("dataset_bytes_per_row", bytesPerRow);
    return 0;
}
