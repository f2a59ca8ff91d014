// The benchmark's scenarios, one per window: each measures Korvat's path and its baseline and adds
// its figures, or says why it was skipped.
#pragma once

#include "bench/data.h"
#include "bench/harness.h"
#include "bench/server.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace bench {

struct Context {
    Server server;          // the benchmark's database
    Sizes sizes;
    Plan plan;
    QString program;        // this executable, for the memory figures' child processes
    std::vector<Figure> figures;
    std::vector<QString> skipped;
    // Whether a figure is wanted (--only).
    std::function<bool(const QString &name)> wanted;
};

// Raised where a window cannot be used yet; the scenario is skipped with the reason.
struct WindowNotUsable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void articleScenarios(Context &context);        // open_libpq, open_qtsql, filter, post
void invoiceScenarios(Context &context);        // row_change
void declarationScenarios(Context &context);    // declaration
// readback_slice_*, readback_memory_*: the declaration's read-back on hostile files and a long one.
void readBackScenarios(Context &context);
void memoryScenarios(Context &context);         // grid_memory
// remote_login, remote_search, remote_row_change, remote_row_post, remote_declaration: through the
// fault proxy with a 30 ms round trip, on a company database of their own.
void remoteScenarios(Context &context);

// The child process of grid_memory: "korvat" shows the articles grid, "libpq" keeps the bare result.
// Prints "peak_kb N start_kb M" and returns the exit status.
int memoryChild(const QString &kind, const Server &server, int expectedRows, const QByteArray &sql);

// The child process of the read-back figures: reads the file as the declaration window does and
// prints "peak_kb N start_kb M slice_ns S slice_cpu_ns C start_ns T fault F".
int readBackChild(const QString &path);

// Keeps the compiler from dropping a read that nothing else uses.
extern volatile unsigned long long sink;

} // namespace bench
