// What the host's memory asks cost. Before it takes fresh memory (a world no
// kept block serves, a copy, a handle block) the host asks whether the
// process can still get it: a reading of the system at most every 100 ms,
// and between readings a count. Times the reading itself (the machine, the
// control groups the process is in, its limits) and a small handle block made
// and disposed, which asks each time.
#include "lumora_host/host.h"
#include "lumora_host/memory.h"
#include "lumora_host/probes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lumora::host;

void BM_ReadMemoryRoom(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readMemoryRoom("/"));
}
BENCHMARK(BM_ReadMemoryRoom);

constexpr std::size_t kBlockBytes = 64;

void BM_HandleBlock(benchmark::State& state) {
    Host host;
    host.probes().log().setEnabled(false);
    for (auto _ : state) {
        PF_Handle h = host.probes().newHandle(kBlockBytes);
        benchmark::DoNotOptimize(h);
        host.probes().disposeHandle(h);
    }
}
BENCHMARK(BM_HandleBlock);

}  // namespace

BENCHMARK_MAIN();
