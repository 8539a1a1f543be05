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
#include "lumora/custom_data/color_expression_parser.h"
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace lumora::host;

namespace {

constexpr int W = 3840;
constexpr int H = 2160;

struct Depth {
    int bits;
    PF_PixelFormat format;
};
constexpr Depth DEPTHS[] = {
    {8, PF_PixelFormat_ARGB32}, {16, PF_PixelFormat_ARGB64}, {32, PF_PixelFormat_ARGB128}};

// The stretch's controls.
constexpr int INFINITE_LENGTH = 9;
constexpr int INFINITE_WIDTH = 12;
constexpr int CHANNEL = 34;
constexpr int THRESHOLD = 37;
constexpr int LUMINANCE = 1;
constexpr int CUSTOM = 12;
constexpr double THRESHOLD_PERCENT = 30;

// A host of one benchmark run, set up as the command line sets up its own:
// no call log, the run's thread count.
struct BenchHost {
    explicit BenchHost(bool allThreads) {
        host.log().setEnabled(false);
        host.setThreads(allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1);
    }
    Host host;
};

// A picture with structure in every channel and soft alpha.
void fill(World& world, int bits) {
    PF_EffectWorld* w = world.get();
    for (int y = 0; y < w->height; ++y) {
        for (int x = 0; x < w->width; ++x) {
            float const r = static_cast<float>(x) / w->width;
            float const g = static_cast<float>(y) / w->height;
            float const b = ((x / 64 + y / 64) % 2) ? 0.9f : 0.1f;
            float const a = ((x / 97) % 3) ? 1.0f : 0.5f;
            if (bits == 8) {
                *world.pixel<PF_Pixel>(x, y) = {
                    static_cast<A_u_char>(a * 255), static_cast<A_u_char>(r * 255),
                    static_cast<A_u_char>(g * 255), static_cast<A_u_char>(b * 255)};
            } else if (bits == 16) {
                *world.pixel<PF_Pixel16>(x, y) = {
                    static_cast<A_u_short>(a * 32768), static_cast<A_u_short>(r * 32768),
                    static_cast<A_u_short>(g * 32768), static_cast<A_u_short>(b * 32768)};
            } else {
                *world.pixel<PF_PixelFloat>(x, y) = {a, r, g, b};
            }
        }
    }
}

void BM_Channel(benchmark::State& state, Depth depth, int channel, bool allThreads) {
    BenchHost bench(allThreads);
    std::unique_ptr<Module> stretch =
        Module::load(bench.host, std::string(LUMORA_BENCH_MODULE_DIR) + "/LumoraStretch.so");
    stretch->globalSetup();
    EffectInstance instance(*stretch, LayerSpec{W, H, AEGP_ObjectType_AV});
    instance.paramsSetup();
    instance.setCheckbox(INFINITE_LENGTH, true);
    instance.setCheckbox(INFINITE_WIDTH, true);
    instance.setFloat(THRESHOLD, THRESHOLD_PERCENT);
    instance.setPopup(CHANNEL, channel);
    fill(instance.input(depth.format), depth.bits);
    // One frame before timing, so the host's buffers are in place as they are
    // during playback.
    if (instance.renderFrame().err != PF_Err_NONE) state.SkipWithError("render failed");
    for (auto _ : state) {
        if (instance.renderFrame().err != PF_Err_NONE) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(W) * H);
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
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto const it = run.counters.find("items_per_second");
            std::string name = run.benchmark_name();
            if (std::string const tail = "_median";
                name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
                name.resize(name.size() - tail.size());
            }
            if (it != run.counters.end()) rates_[name] = it->second.value / 1e6;
        }
    }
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
            std::printf("%-40s %12.1f %12.1f %14.2f\n", name.c_str(), rate, lum->second, lum->second / rate);
        }
    }

private:
    std::map<std::string, double> rates_;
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
