#pragma once
// What every benchmark shares: timing a body with the same number of repeats on both sides of a
// comparison, and the one line per figure that bench/run-all.sh collects across process runs.

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace zul::bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds of one run of body, after its (untimed) setup, if any.
inline double TimedMs(const std::function<void()>& setup, const std::function<void()>& body) {
    if (setup) setup();
    QElapsedTimer t;
    t.start();
    body();
    return double(t.nsecsElapsed()) / 1e6;
}

// Median milliseconds of `repeats` runs of body, each after its own (untimed) setup.
inline double MedianMs(int repeats, const std::function<void()>& setup, const std::function<void()>& body) {
    std::vector<double> ms;
    ms.reserve(std::size_t(repeats));
    for (int i = 0; i < repeats; ++i)
        ms.push_back(TimedMs(setup, body));
    return Median(ms);
}

// Median milliseconds of two bodies timed in turns, each run after its own (untimed) setup: our
// side and its peer then meet the same state of the machine, however it drifts during the run.
struct PairedMs {
    double ours;
    double peer;
};
inline PairedMs PairedMedianMs(int repeats, const std::function<void()>& setup,
                               const std::function<void()>& ours, const std::function<void()>& peerSetup,
                               const std::function<void()>& peer) {
    std::vector<double> a, b;
    a.reserve(std::size_t(repeats));
    b.reserve(std::size_t(repeats));
    for (int i = 0; i < repeats; ++i) {
        a.push_back(TimedMs(setup, ours));
        b.push_back(TimedMs(peerSetup, peer));
    }
    return {Median(std::move(a)), Median(std::move(b))};
}

// A number of a process's /proc status ("VmRSS:" in KiB, "Threads:"), or -1 when it has none.
inline qint64 ProcStatus(qint64 pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// How a figure is held against its target.
enum class Goal { AtLeast, AtMost };

// One figure of this run: "RESULT <name> <value> <>=|<=> <target>"; run-all.sh takes the min,
// median and max of each name over separate process runs and marks the median met or missed.
inline void Result(const char* name, double value, Goal goal, double target) {
    std::printf("RESULT %s %.4g %s %.4g\n", name, value, goal == Goal::AtLeast ? ">=" : "<=", target);
    std::fflush(stdout);
}

// A figure printed for the record, with no target.
inline void Figure(const char* name, double value) {
    std::printf("RESULT %s %.4g - -\n", name, value);
    std::fflush(stdout);
}

} // namespace zul::bench
