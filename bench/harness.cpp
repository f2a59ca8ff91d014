/*
 * Times paths on the steady clock and on the calling thread's processor clock, runs a Korvat path
 * and its baseline alternately into a Figure, prints the report, and reads memory counters from
 * /proc. timed() leaves its processor time in lastCpu, which compare() copies right after each
 * path returns, so the processor series describe paths whose last timed() call covers their work.
 * compare() sets warmingUp only while the warm-up runs, whose values are not kept.
 */
#include "bench/harness.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace bench {

bool warmingUp = false;
double lastCpu = 0;

namespace {
// Processor time of the calling thread only, in seconds; work done on other threads is not
// counted.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

// Sorts a copy: {3, 1, 2} gives 2, {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an empty series gives
// 0.
double Series::median() const
{
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Series::min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }

double Series::max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

double timed(const std::function<void()> &fn)
{
    // The processor reading is taken before the clock starts and after it stops, so its interval
    // encloses the timed one; if fn throws, lastCpu keeps its old value.
    const double cpu = threadCpu();
    const auto start = std::chrono::steady_clock::now();
    fn();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lastCpu = threadCpu() - cpu;
    return seconds;
}

Figure compare(const QString &name, const QString &unit, double goal, const QString &baseline,
               const Plan &plan, const Path &korvat, const Path &base)
{
    Figure figure;
    figure.name = name;
    figure.unit = unit;
    figure.goal = goal;
    figure.baseline = baseline;
    std::fprintf(stderr, "bench: %s ", qPrintable(name));
    warmingUp = true;
    // Warm-ups call both paths but keep nothing.
    for (int i = 0; i < plan.warmups; ++i) {
        korvat();
        base();
    }
    warmingUp = false;
    for (int i = 0; i < plan.runs; ++i) {
        static const bool debug = qEnvironmentVariableIsSet("KORVAT_BENCH_DEBUG");
        const auto runKorvat = [&] {
            figure.korvat.values.push_back(korvat());
            figure.korvatCpu.values.push_back(lastCpu);
            if (debug)
                std::fprintf(stderr, "{korvat %.1f ms, cpu %.1f ms}", figure.korvat.values.back() * 1000, lastCpu * 1000);
        };
        const auto runBase = [&] {
            figure.base.values.push_back(base());
            figure.baseCpu.values.push_back(lastCpu);
            if (debug)
                std::fprintf(stderr, "{base %.1f ms, cpu %.1f ms}", figure.base.values.back() * 1000, lastCpu * 1000);
        };
        // Even runs go Korvat first, odd runs baseline first: five runs give KB BK KB BK KB.
        if (i % 2 == 0) {
            runKorvat();
            runBase();
        } else {
            runBase();
            runKorvat();
        }
        std::fputc('.', stderr);
    }
    std::fprintf(stderr, " %.3f\n", figure.ratio());
    return figure;
}

namespace {

// Bytes print as MiB (3145728 gives "3.0 MiB"); seconds under 1 as milliseconds, with three
// decimals under 10 ms (0.0042 gives "4.200 ms", 0.25 gives "250.0 ms"), and otherwise as seconds
// (1.5 gives "1.500 s").
QString amount(double value, const QString &unit)
{
    if (unit == QLatin1String("B"))
        return QStringLiteral("%1 MiB").arg(value / (1024.0 * 1024.0), 0, 'f', 1);
    if (value < 1)
        return QStringLiteral("%1 ms").arg(value * 1000, 0, 'f', value < 0.01 ? 3 : 1);
    return QStringLiteral("%1 s").arg(value, 0, 'f', 3);
}

QString spread(const Series &s, const QString &unit)
{
    return QStringLiteral("%1 (min %2, max %3)").arg(amount(s.median(), unit), amount(s.min(), unit), amount(s.max(), unit));
}

} // namespace

void printReport(const std::vector<Figure> &figures, const std::vector<QString> &skipped)
{
    // The machine-readable lines come first: table figures, then info figures, then skipped
    // scenarios, then a blank line before the details.
    for (const Figure &f : figures)
        if (!f.info)
            std::printf("ratio %s %.3f\n", qPrintable(f.name), f.ratio());
    for (const Figure &f : figures)
        if (f.info)
            std::printf("info %s %.3f\n", qPrintable(f.name), f.ratio());
    for (const QString &line : skipped)
        std::printf("skipped %s\n", qPrintable(line));
    std::printf("\n");
    for (const Figure &f : figures) {
        if (f.info)
            std::printf("%-12s (beside the table; goal of its row <= %.2f): ratio %.3f of medians, runs %d\n",
                        qPrintable(f.name), f.goal, f.ratio(), int(f.korvat.values.size()));
        else
            std::printf("%-12s goal <= %.2f %s: ratio %.3f of medians, runs %d\n", qPrintable(f.name), f.goal,
                        f.met() ? "met" : "MISSED", f.ratio(), int(f.korvat.values.size()));
        std::printf("  korvat    %s\n", qPrintable(spread(f.korvat, f.unit)));
        std::printf("  baseline  %s  [%s]\n", qPrintable(spread(f.base, f.unit)), qPrintable(f.baseline));
        // Processor time is printed only for timed figures.
        if (f.unit == QLatin1String("s"))
            std::printf("  client processor time (not in the ratio): korvat %s, baseline %s, ratio %.3f\n",
                        qPrintable(amount(f.korvatCpu.median(), f.unit)), qPrintable(amount(f.baseCpu.median(), f.unit)),
                        f.korvatCpu.median() / f.baseCpu.median());
        if (!f.note.isEmpty())
            std::printf("  %s\n", qPrintable(f.note));
    }
    std::fflush(stdout);
}

long statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:    1234 kB" gives 1234: the key is cut off, the spaces trimmed and
    // the first word parsed; the result is -1 if the file cannot be opened or no line starts with
    // key.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace bench
