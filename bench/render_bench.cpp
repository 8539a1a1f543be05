// Renders a UHD frame through the linear stretch at each depth and "Type",
// with one thread and with all threads, next to a plain memcpy of the same
// frame as the floor. Prints megapixels per second and the ratio to the floor.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace lumora::host;

namespace {

constexpr int W = 3840;
constexpr int H = 2160;

struct Depth {
    int bits;
    PF_PixelFormat format;
};
constexpr Depth DEPTHS[] = {{8, PF_PixelFormat_ARGB32}, {16, PF_PixelFormat_ARGB64},
                            {32, PF_PixelFormat_ARGB128}};
char const* const TYPES[] = {"Normal", "Mirror", "Transition", "Elastic", "Scroll"};

Host& host() {
    static Host h;
    return h;
}

Module& module() {
    static std::unique_ptr<Module> m = [] {
        auto loaded = Module::load(host(), std::string(LUMORA_BENCH_MODULE_DIR) + "/LumoraStretch.so");
        loaded->globalSetup();
        return loaded;
    }();
    return *m;
}

// A picture with structure in every channel.
void fill(World& world, int bits) {
    PF_EffectWorld* w = world.get();
    for (int y = 0; y < w->height; ++y) {
        for (int x = 0; x < w->width; ++x) {
            float const r = static_cast<float>(x) / w->width;
            float const g = static_cast<float>(y) / w->height;
            float const b = ((x / 64 + y / 64) % 2) ? 0.9f : 0.1f;
            if (bits == 8) {
                *world.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(r * 255),
                                                static_cast<A_u_char>(g * 255),
                                                static_cast<A_u_char>(b * 255)};
            } else if (bits == 16) {
                *world.pixel<PF_Pixel16>(x, y) = {32768, static_cast<A_u_short>(r * 32768),
                                                  static_cast<A_u_short>(g * 32768),
                                                  static_cast<A_u_short>(b * 32768)};
            } else {
                *world.pixel<PF_PixelFloat>(x, y) = {1.0f, r, g, b};
            }
        }
    }
}

void BM_Stretch(benchmark::State& state, Depth depth, int type, bool allThreads) {
    host().setThreads(allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1);
    EffectInstance instance(module(), LayerSpec{W, H, AEGP_ObjectType_AV});
    instance.paramsSetup();
    instance.setPopup(1, type);
    fill(instance.input(depth.format), depth.bits);
    // One frame before timing, so the host's buffers are in place as they are
    // during playback.
    if (instance.renderFrame().err != PF_Err_NONE) state.SkipWithError("render failed");
    for (auto _ : state) {
        auto frame = instance.renderFrame();
        if (frame.err != PF_Err_NONE) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(W) * H);
}

void BM_Memcpy(benchmark::State& state, Depth depth) {
    std::size_t const bytes = static_cast<std::size_t>(W) * H * (depth.bits / 2);  // 4 channels
    std::vector<unsigned char> src(bytes, 0x5A);
    std::vector<unsigned char> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(W) * H);
}

// Collects the rates so the summary can relate every render to its floor.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value / 1e6;
        }
    }
    void print() const {
        std::printf("\n%-44s %12s %10s\n", "benchmark", "MP/s", "x floor");
        for (auto const& [name, rate] : rates_) {
            std::string const bits = name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) -
                                                                         name.find('/') - 1);
            auto floor = rates_.find("memcpy/" + bits);
            double const ratio = floor != rates_.end() && rate > 0 ? floor->second / rate : 0;
            std::printf("%-44s %12.1f %10.2f\n", name.c_str(), rate, ratio);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    for (Depth const& depth : DEPTHS) {
        std::string const bits = std::to_string(depth.bits);
        benchmark::RegisterBenchmark(("memcpy/" + bits).c_str(), BM_Memcpy, depth)
            ->Unit(benchmark::kMillisecond);
        for (int type = 1; type <= 5; ++type) {
            for (bool all : {false, true}) {
                std::string const name = "stretch/" + bits + "/" + TYPES[type - 1] +
                                         (all ? "/all-threads" : "/1-thread");
                benchmark::RegisterBenchmark(name.c_str(), BM_Stretch, depth, type, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.print();
    benchmark::Shutdown();
    return 0;
}
