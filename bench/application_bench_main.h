#pragma once

#include <cstdlib>

#include <QCoreApplication>
#include <QTemporaryDir>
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

// The same, with the settings and the kept history of a throw-away profile,
// so that a run never touches the user's.
inline int runInThrowAwayProfile(int argc, char** argv) {
    const QTemporaryDir profile;
    setenv("XDG_CONFIG_HOME", (profile.path() + "/config").toUtf8().constData(), 1);
    setenv("XDG_STATE_HOME", (profile.path() + "/state").toUtf8().constData(), 1);
    return runWithApplication(argc, argv);
}

}  // namespace kelvora::bench
