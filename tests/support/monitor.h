// The screen a test's windows stand on: a monitor of a given scale, as Windows reports one to a
// program aware of each monitor's DPI (144 dots per inch at 150 percent), over 1920x1080
// device-independent pixels at every scale.
#pragma once

#include <QTemporaryFile>
#include <memory>

namespace korvat::test {

// Before the QApplication exists: points the offscreen platform at a monitor of percent scale; the
// configuration file it reads lives as long as the returned object. Nothing for percent 0.
std::unique_ptr<QTemporaryFile> monitorAtScale(int percent);

} // namespace korvat::test
