// What the benchmarks share: the UHD frame and its depths, a host per run set
// up as the command line sets up its own, the test pictures, the frame loop
// of an effect, the memcpy floor, and a reporter that keeps each run's median
// rate for the closing tables.
#pragma once

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include "lumora/world/bpc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumora::bench {

using namespace lumora::host;

inline constexpr int W = 3840;
inline constexpr int H = 2160;

struct Depth {
    int bits;
    PF_PixelFormat format;
};
inline constexpr Depth DEPTHS[] = {
    {8, PF_PixelFormat_ARGB32}, {16, PF_PixelFormat_ARGB64}, {32, PF_PixelFormat_ARGB128}};

// The stretch's "Type" items in popup order.
inline char const* const STRETCH_TYPES[] = {"Normal", "Mirror", "Transition", "Elastic", "Scroll"};

inline Lumora::Bpc bpcOf(Depth depth) {
    return depth.bits == 8 ? Lumora::BPC_8 : depth.bits == 16 ? Lumora::BPC_16 : Lumora::BPC_FLOAT;
}

inline int threadCount(bool allThreads) {
    return allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
}

// A host of one benchmark run, set up as the command line sets up its own:
// no call log, the run's thread count.
struct BenchHost {
    explicit BenchHost(bool allThreads) {
        host.probes().log().setEnabled(false);
        host.setThreads(threadCount(allThreads));
    }
    Host host;
};

inline std::unique_ptr<Module> loadModule(Host& host, char const* name) {
    auto loaded = Module::load(host, std::string(LUMORA_BENCH_MODULE_DIR) + "/" + name + ".so");
    loaded->globalSetup();
    return loaded;
}

// The test pictures, with structure in every channel: FIRST has gradients
// across and down and checks of 64 pixels; SECOND has them the other way
// round, so a transition between the two changes every pixel; SOFT_ALPHA is
// FIRST with every third column band of 97 pixels half transparent.
enum class Picture { FIRST, SECOND, SOFT_ALPHA };
inline constexpr int CHECK = 64;
inline constexpr int ALPHA_BAND = 97;

inline void fill(World& world, int bits, Picture picture = Picture::FIRST) {
    PF_EffectWorld* w = world.get();
    bool const second = picture == Picture::SECOND;
    int const check = second ? CHECK / 2 : CHECK;
    for (int y = 0; y < w->height; ++y) {
        for (int x = 0; x < w->width; ++x) {
            float const across = static_cast<float>(x) / w->width;
            float const down = static_cast<float>(y) / w->height;
            float const r = second ? down : across;
            float const g = second ? across : down;
            float const b = ((x / check + y / check) % 2) != second ? 0.9f : 0.1f;
            float const a = picture == Picture::SOFT_ALPHA && (x / ALPHA_BAND) % 3 == 0 ? 0.5f : 1.0f;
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

// Frames of one effect on a UHD layer holding `picture`, on a host of their
// own; `setUp` sets its controls.
template <class SetUp>
void renderFrames(benchmark::State& state, char const* effect, Depth depth, bool allThreads, SetUp setUp,
                  Picture picture = Picture::FIRST) {
    BenchHost bench(allThreads);
    std::unique_ptr<Module> module = loadModule(bench.host, effect);
    EffectInstance instance(*module, LayerSpec{W, H, AEGP_ObjectType_AV});
    instance.paramsSetup();
    setUp(instance);
    fill(instance.input(depth.format), depth.bits, picture);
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

// The floor: one thread copying the frame, into memory that has been written
// before.
inline void BM_Memcpy(benchmark::State& state, Depth depth) {
    std::size_t const bytes = static_cast<std::size_t>(W) * H * (depth.bits / 2);  // 4 channels
    std::vector<unsigned char> src(bytes, 0x5A);
    std::vector<unsigned char> dst(bytes);
    std::memcpy(dst.data(), src.data(), bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(W) * H);
}

// The parts of a benchmark name: "stretch/8/Normal/1-thread" is family
// "stretch", depth "8", threads "1-thread".
struct Name {
    std::string family, bits, threads;
};
inline Name split(std::string const& name) {
    Name n;
    std::size_t const a = name.find('/');
    n.family = name.substr(0, a);
    if (a == std::string::npos) return n;
    std::size_t const b = name.find('/', a + 1);
    n.bits = name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::size_t const c = name.rfind('/');
    if (c != std::string::npos && c > a) n.threads = name.substr(c + 1);
    return n;
}

inline bool endsWith(std::string const& s, std::string const& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Reports as the console does and keeps each run's items per second under
// its name without "_median" and "/real_time": the median when there are
// repetitions, else the plain run.
class MedianRates : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end() || it->second.value <= 0) continue;
            std::string name = run.benchmark_name();
            for (std::string const tail : {"_median", "/real_time"}) {
                if (endsWith(name, tail)) name.resize(name.size() - tail.size());
            }
            // A plain run counts only until its median arrives.
            if (run.run_type == Run::RT_Aggregate || medians_.count(name) == 0) {
                rates_[name] = it->second.value;
                if (run.run_type == Run::RT_Aggregate) medians_.insert({name, true});
            }
        }
    }

protected:
    std::map<std::string, double> rates_;

private:
    std::map<std::string, bool> medians_;
};

}  // namespace lumora::bench
