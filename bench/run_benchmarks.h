#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks this program registered, with Google Benchmark's
// options from the command line; an option it does not know ends the run
// with status 1. The caller makes the Qt application object first.
inline int runRegisteredBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
