#pragma once

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace kelvora::bench {

// The main of a benchmark program whose code answers on the main thread's
// event loop, which needs an application object (a QApplication for widgets).
template <typename Application = QCoreApplication>
int runWithApplication(int argc, char** argv) {
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kelvora::bench
