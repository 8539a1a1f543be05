// The "Custom" channel against "Luminance": a UHD frame through the linear
// stretch, stretched over half the frame so that every pixel of that half is
// measured by the channel, at each depth, with one thread and with all
// threads, "Custom" with its default expression "a * r * s". Prints
// megapixels per second and the time of "Custom" over the time of
// "Luminance" (the target: at most 1.5). Also times parseExpression on an
// expression of 200 characters. As in the render benchmark, the host's call
// log is off, every run has a host of its own and one untimed frame first;
// run it with interleaved repetitions (--benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true).
#include "bench_support.h"

#include "lumora/custom_data/color_expression_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace lumora::bench;

namespace {

// The stretch's controls.
constexpr int INFINITE_LENGTH = 9;
constexpr int INFINITE_WIDTH = 12;
constexpr int CHANNEL = 34;
constexpr int THRESHOLD = 37;
constexpr int LUMINANCE = 1;
constexpr int CUSTOM = 12;
constexpr double THRESHOLD_PERCENT = 30;

void BM_Channel(benchmark::State& state, Depth depth, int channel, bool allThreads) {
    renderFrames(
        state, "LumoraStretch", depth, allThreads,
        [channel](EffectInstance& i) {
            i.setCheckbox(INFINITE_LENGTH, true);
            i.setCheckbox(INFINITE_WIDTH, true);
            i.setFloat(THRESHOLD, THRESHOLD_PERCENT);
            i.setPopup(CHANNEL, channel);
        },
        Picture::SOFT_ALPHA);
}

// 200 characters of the language, nested and chained.
constexpr char EXPRESSION_200[] =
    "a * r * s + sin(h * 6.283) * (l - 0.5) / (1 + abs(y - g)) - pow(max(r, g), 2.2) * fmod(b + 0.25, 1) "
    "+ atan2(g - 0.5, r - 0.5) / pi * sqrt(s) - floor(l * 4) / 4 + rand(r, g) * 0.01 - log10(1 + e * 0.5)";
static_assert(sizeof(EXPRESSION_200) - 1 == 200);

void BM_Parse(benchmark::State& state) {
    std::string const text = EXPRESSION_200;
    for (auto _ : state) {
        Lumora::ColorExpressionData::Expression e;
        bool const ok = Lumora::ColorExpressionData::parseExpression(text, e);
        if (!ok) {
            state.SkipWithError("the expression does not parse");
            break;
        }
        benchmark::DoNotOptimize(e);
    }
    state.SetLabel(std::to_string(text.size()) + " characters");
}

// Prints each render's rate and "Custom" against "Luminance" in time.
class Summary : public MedianRates {
public:
    void print() const {
        std::printf("\n%-40s %12s %12s %14s\n", "stretch, Custom", "MP/s", "Luminance", "time ratio");
        for (auto const& [name, rate] : rates_) {
            std::string const marker = "/Custom/";
            std::size_t const at = name.find(marker);
            if (at == std::string::npos) continue;
            std::string const luminance =
                name.substr(0, at) + "/Luminance/" + name.substr(at + marker.size());
            auto const lum = rates_.find(luminance);
            if (lum == rates_.end() || rate <= 0) continue;
            std::printf("%-40s %12.1f %12.1f %14.2f\n", name.c_str(), rate / 1e6, lum->second / 1e6,
                        lum->second / rate);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (Depth const& depth : DEPTHS) {
        for (bool all : {false, true}) {
            for (auto [channel, label] : {std::pair{LUMINANCE, "Luminance"}, std::pair{CUSTOM, "Custom"}}) {
                std::string const name = "stretch/" + std::to_string(depth.bits) + "/" + label +
                                         (all ? "/all-threads" : "/1-thread");
                auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Channel, depth, channel, all)
                              ->Unit(benchmark::kMillisecond);
                // All threads: the wall clock a user waits. One thread: the
                // process's CPU time (the worker's), which a busy machine
                // disturbs less than the wall clock.
                if (all) {
                    b->UseRealTime();
                } else {
                    b->MeasureProcessCPUTime();
                }
            }
        }
    }
    benchmark::RegisterBenchmark("parseExpression/200", BM_Parse)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.print();
    benchmark::Shutdown();
    return 0;
}
