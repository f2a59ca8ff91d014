// readback_slice_* and readback_memory_*: the declaration's read-back on the files a hostile server
// row or a hand-made file could make, and on a declaration of 100 000 lines (49 MB) shaped like the
// server's. Each file is read as the window reads it, between events: the longest slice against the
// 50 ms a window may keep the clerk waiting, and the peak of the process's resident memory during the
// reading against the file's size.
#include "bench/scenarios.h"

#include "platform/shell/xmlfilecheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace bench {
namespace {

struct Reading {
    double worstSlice = 0; // seconds
    double worstSliceCpu = 0; // the processor time of the slice's thread, without the machine's other work
    double start = 0;      // seconds of start(): the file's read into memory, in the click's handler
    double peak = 0;       // bytes above the memory before
    bool fault = false;
};

// Each reading runs in a child process of its own: a peak never falls within a process, and the
// files' making would be the parent's.
Reading readBack(const Context &c, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(c.program, {QStringLiteral("--readback-child"), path});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the read-back child failed");
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("peak_kb (\\d+) start_kb (\\d+) slice_ns (\\d+) slice_cpu_ns (\\d+) start_ns (\\d+) fault (\\d)")).match(out);
    if (!m.hasMatch())
        throw std::runtime_error("the read-back child said: " + out.toStdString());
    Reading r;
    r.peak = (m.captured(1).toDouble() - m.captured(2).toDouble()) * 1024;
    r.worstSlice = m.captured(3).toDouble() / 1e9;
    r.worstSliceCpu = m.captured(4).toDouble() / 1e9;
    r.start = m.captured(5).toDouble() / 1e9;
    r.fault = m.captured(6) == QLatin1String("1");
    return r;
}

QByteArray hostile(const QString &kind)
{
    const QByteArray bom("\xEF\xBB\xBF");
    if (kind == QLatin1String("attributes")) { // 150 000 attributes on one line of 1.7 MB
        QByteArray tag = "<b";
        for (int i = 0; i < 150000; ++i)
            tag += " a" + QByteArray::number(i) + "=\"\"";
        return bom + "<a>\r\n" + tag + "/>\r\n</a>\r\n";
    }
    if (kind == QLatin1String("entity")) // an entity of 4 000 characters used a million times
        return bom + "<!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\r\n<a>"
               + QByteArray("&e;").repeated(1000000) + "</a>\r\n";
    if (kind == QLatin1String("unclosed")) // 24 MB of elements never closed
        return bom + QByteArray("<a>").repeated(8 << 20);
    if (kind == QLatin1String("comment")) // a comment of 24 MB
        return bom + "<a><!--" + QByteArray(24 << 20, 'x') + "--></a>\r\n";
    if (kind == QLatin1String("value")) // an attribute value of 24 MB, well-formed
        return bom + "<a b=\"" + QByteArray(24 << 20, 'x') + "\"/>\r\n";
    // A declaration of 100 000 lines shaped like the server's: no fault, 49 MB.
    QByteArray line = "    <achizitie nrCrt=\"1\" nrFactura=\"F0001\" dataFactura=\"2024-07-15\"";
    while (line.size() < 480)
        line += " camp" + QByteArray::number(line.size()) + "=\"Vin rosu &amp; alb\"";
    line += "/>\r\n";
    QByteArray file = bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<declaratieA47 anexa=\"19\">\r\n  <achizitii>\r\n";
    file.reserve(file.size() + 100000 * line.size() + 64);
    for (int i = 0; i < 100000; ++i)
        file += line;
    return file + "  </achizitii>\r\n</declaratieA47>\r\n";
}

} // namespace

void readBackScenarios(Context &c)
{
    QTemporaryDir folder;
    for (const QString kind : {"attributes", "entity", "unclosed", "comment", "value", "declaration"}) {
        const QString slice = QStringLiteral("readback_slice_") + kind;
        const QString memory = QStringLiteral("readback_memory_") + kind;
        if (!c.wanted(slice) && !c.wanted(memory))
            continue;
        const QString path = folder.filePath(kind + QStringLiteral(".xml"));
        double size = 0;
        {
            const QByteArray bytes = hostile(kind);
            size = double(bytes.size());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error("cannot write the read-back's file");
        }
        Figure time;
        time.name = slice;
        time.unit = QStringLiteral("s");
        time.goal = 1.0;
        time.baseline = QStringLiteral("50 ms, the longest a window may keep the clerk waiting");
        Figure peak;
        peak.name = memory;
        peak.unit = QStringLiteral("B");
        peak.goal = 4.0;
        peak.baseline = QStringLiteral("the file's size");
        // Each run reads up to 49 MB in a process of its own: three runs say enough.
        for (int run = 0; run < std::min(c.plan.runs, 3); ++run) {
            const Reading r = readBack(c, path);
            // A long attribute value is well-formed, and no limit holds it: only its cost is looked at.
            const bool faultExpected = kind != QLatin1String("value") && kind != QLatin1String("declaration");
            if (r.fault != faultExpected)
                throw std::runtime_error("the read-back of " + kind.toStdString() + " told the wrong outcome");
            time.korvat.values.push_back(r.worstSlice);
            time.base.values.push_back(0.05);
            time.korvatCpu.values.push_back(r.worstSliceCpu);
            time.baseCpu.values.push_back(0.05);
            peak.korvat.values.push_back(r.peak);
            peak.base.values.push_back(size);
            time.note = QStringLiteral("the file's read into memory before the slices: %1 ms").arg(r.start * 1000, 0, 'f', 1);
        }
        if (c.wanted(slice))
            c.figures.push_back(time);
        if (c.wanted(memory))
            c.figures.push_back(peak);
        QFile::remove(path);
    }
}

int readBackChild(const QString &path)
{
    QCoreApplication::processEvents();
    const long startKb = statusKb("VmRSS:");
    bool fault = false;
    qint64 worst = 0, worstCpu = 0;
    double start = 0;
    const auto threadCpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    {
        korvat::shell::XmlFileCheck check;
        QObject::connect(&check, &korvat::shell::XmlFileCheck::faultFound, [&fault] { fault = true; });
        start = timed([&] { check.start(path); });
        QElapsedTimer slice;
        while (check.isReading()) {
            slice.start();
            const qint64 cpu = threadCpuNs();
            QCoreApplication::processEvents();
            worst = std::max(worst, slice.nsecsElapsed());
            worstCpu = std::max(worstCpu, threadCpuNs() - cpu);
        }
    }
    std::printf("peak_kb %ld start_kb %ld slice_ns %lld slice_cpu_ns %lld start_ns %lld fault %d\n", statusKb("VmHWM:"),
                startKb, (long long)worst, (long long)worstCpu, (long long)(start * 1e9), fault ? 1 : 0);
    return 0;
}

} // namespace bench
