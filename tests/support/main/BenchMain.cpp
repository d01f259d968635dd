// The entry of every benchmark program: an import child starts this program
// again, and must run its work rather than the benchmarks.
#include "core/Process.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    qel::RunChildWorkIfAsked(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
