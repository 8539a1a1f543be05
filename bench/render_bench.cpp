// Renders a UHD frame through the linear stretch at each depth and "Type",
// the smear at each selection mode and the linear fitting at 90 and 30
// degrees, with one thread and with all threads, next to a plain memcpy of
// the same frame as the floor. Turns the frame by 30 degrees with the smear
// effect's rotate filter (all threads) and, when built with OpenCV, with cv::warpAffine
// (bilinear, replicated border) on the same thread count. Prints megapixels
// per second (output pixels), the ratio to the floor and rotate against OpenCV.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

#include "vorla/Rotate.h"
#include "lumora/utility/iterate_generic.h"
#ifdef LUMORA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <benchmark/benchmark.h>

#include <cmath>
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
constexpr Depth DEPTHS[] = {
    {8, PF_PixelFormat_ARGB32}, {16, PF_PixelFormat_ARGB64}, {32, PF_PixelFormat_ARGB128}};
char const* const TYPES[] = {"Normal", "Mirror", "Transition", "Elastic", "Scroll"};

Host& host() {
    static Host h;
    return h;
}

std::unique_ptr<Module> loadModule(char const* name) {
    auto loaded = Module::load(host(), std::string(LUMORA_BENCH_MODULE_DIR) + "/" + name + ".so");
    loaded->globalSetup();
    return loaded;
}

Module& module() {
    static std::unique_ptr<Module> m = loadModule("LumoraStretch");
    return *m;
}

Module& smearModule() {
    static std::unique_ptr<Module> m = loadModule("LumoraVorla");
    return *m;
}

Module& fittingModule() {
    static std::unique_ptr<Module> m = loadModule("LumoraLinearFitting");
    return *m;
}

char const* const SMEAR_TYPES[] = {"Intensest", "Weakest", "Nearest", "Farthest", "First", "Last", "Average"};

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

// Frames of one effect on a UHD layer; `setUp` sets its controls.
template <class SetUp>
void renderFrames(benchmark::State& state, Module& effect, Depth depth, bool allThreads, SetUp setUp) {
    host().setThreads(allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1);
    EffectInstance instance(effect, LayerSpec{W, H, AEGP_ObjectType_AV});
    instance.paramsSetup();
    setUp(instance);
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

void BM_Stretch(benchmark::State& state, Depth depth, int type, bool allThreads) {
    renderFrames(state, module(), depth, allThreads, [type](EffectInstance& i) { i.setPopup(1, type); });
}

// The smear at its defaults but for a smear length of 100 pixels ("Vorla" 0,
// the default, draws nothing).
void BM_Smear(benchmark::State& state, Depth depth, int type, bool allThreads) {
    renderFrames(state, smearModule(), depth, allThreads, [type](EffectInstance& i) {
        i.setPopup(1, type);
        i.setSlider(2, 100);
    });
}

// The linear fitting at its defaults along `direction` degrees: 90 fits
// straight into the output, anything else through turned worlds.
void BM_Fitting(benchmark::State& state, Depth depth, double direction, bool allThreads) {
    renderFrames(state, fittingModule(), depth, allThreads, [direction](EffectInstance& i) {
        i.setAngle(8, direction);  // "Direction"
    });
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

constexpr double ROTATE_DEGREES = 30.0;

// The turned size the smear render makes for a W x H layer.
int turnedWidth(double a) {
    return static_cast<int>(W * std::fabs(std::cos(a)) + H * std::fabs(std::sin(a)) + 1.5);
}
int turnedHeight(double a) {
    return static_cast<int>(W * std::fabs(std::sin(a)) + H * std::fabs(std::cos(a)) + 1.5);
}

Lumora::Bpc bpcOf(Depth depth) {
    return depth.bits == 8 ? Lumora::BPC_8 : depth.bits == 16 ? Lumora::BPC_16 : Lumora::BPC_FLOAT;
}

int threadCount(bool allThreads) {
    return allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
}

void BM_Rotate(benchmark::State& state, Depth depth, bool allThreads) {
    host().setThreads(threadCount(allThreads));
    EffectInstance instance(module(), LayerSpec{W, H, AEGP_ObjectType_AV});
    PF_InData in_data = instance.makeInData();
    AEGP_SuiteHandler suites(in_data.pica_basicP);
    double const a = ROTATE_DEGREES * 0.017453292519943295;
    int const rw = turnedWidth(a);
    int const rh = turnedHeight(a);
    World src(host(), W, H, depth.format);
    fill(src, depth.bits);
    World dst(host(), rw, rh, depth.format, true);
    Filter::RotateParameters params{a};
    auto const turn = [&] {
        Filter::Rotate rotate(&in_data, suites, bpcOf(depth), src.get(), dst.get(), &params);
        Lumora::IterateRefcon<Filter::Rotate> refcon{&in_data, &rotate};
        return suites.Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                        Lumora::iterate_generic_func<Filter::Rotate>);
    };
    if (turn() != PF_Err_NONE) state.SkipWithError("rotate failed");
    for (auto _ : state) {
        if (turn() != PF_Err_NONE) {
            state.SkipWithError("rotate failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rw) * rh);
}

#ifdef LUMORA_BENCH_OPENCV
// The same turn as the rotate filter: its destination-to-source matrix, read
// by warpAffine as the inverse map.
void BM_WarpAffine(benchmark::State& state, Depth depth, bool allThreads) {
    cv::setNumThreads(threadCount(allThreads));
    double const a = ROTATE_DEGREES * 0.017453292519943295;
    int const rw = turnedWidth(a);
    int const rh = turnedHeight(a);
    int const type = depth.bits == 8 ? CV_8UC4 : depth.bits == 16 ? CV_16UC4 : CV_32FC4;
    World picture(host(), W, H, depth.format);
    fill(picture, depth.bits);
    cv::Mat const src(H, W, type, picture.get()->data, static_cast<std::size_t>(picture.get()->rowbytes));
    cv::Mat dst(rh, rw, type);
    double const c = std::cos(a), s = std::sin(a);
    double const cdx = (rw - 1) / 2.0, cdy = (rh - 1) / 2.0;
    double const csx = (W - 1) / 2.0, csy = (H - 1) / 2.0;
    cv::Mat const m = (cv::Mat_<double>(2, 3) << c, -s, -cdx * c + cdy * s + csx,  //
                       s, c, -cdx * s - cdy * c + csy);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rw) * rh);
}
#endif

// Collects the rates so the summary can relate every render to its floor.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            // With repetitions only the medians go into the summary.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            auto it = run.counters.find("items_per_second");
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
        std::printf("\n%-44s %12s %10s\n", "benchmark", "MP/s", "x floor");
        for (auto const& [name, rate] : rates_) {
            std::string const bits =
                name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) - name.find('/') - 1);
            auto floor = rates_.find("memcpy/" + bits);
            double const ratio = floor != rates_.end() && rate > 0 ? floor->second / rate : 0;
            std::printf("%-44s %12.1f %10.2f\n", name.c_str(), rate, ratio);
        }
        bool header = false;
        for (auto const& [name, rate] : rates_) {
            if (name.rfind("rotate/", 0) != 0) continue;
            auto cv = rates_.find("warpAffine/" + name.substr(7));
            if (cv == rates_.end() || rate <= 0) continue;
            if (!header) {
                std::printf("\n%-44s %12s\n", "rotate against OpenCV warpAffine", "time ratio");
                header = true;
            }
            std::printf("%-44s %12.2f\n", name.c_str(), cv->second / rate);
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
                std::string const name =
                    "stretch/" + bits + "/" + TYPES[type - 1] + (all ? "/all-threads" : "/1-thread");
                benchmark::RegisterBenchmark(name.c_str(), BM_Stretch, depth, type, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
        for (int type = 1; type <= 7; ++type) {
            for (bool all : {false, true}) {
                std::string const name =
                    "smear/" + bits + "/" + SMEAR_TYPES[type - 1] + (all ? "/all-threads" : "/1-thread");
                benchmark::RegisterBenchmark(name.c_str(), BM_Smear, depth, type, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
        for (double direction : {90.0, 30.0}) {
            for (bool all : {false, true}) {
                std::string const name = "fitting/" + bits + "/" +
                                         std::to_string(static_cast<int>(direction)) + "deg" +
                                         (all ? "/all-threads" : "/1-thread");
                benchmark::RegisterBenchmark(name.c_str(), BM_Fitting, depth, direction, all)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    for (Depth const& depth : DEPTHS) {
        std::string const bits = std::to_string(depth.bits);
        for (bool all : {false, true}) {
            std::string const threads = all ? "/all-threads" : "/1-thread";
            benchmark::RegisterBenchmark(("rotate/" + bits + threads).c_str(), BM_Rotate, depth, all)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#ifdef LUMORA_BENCH_OPENCV
            benchmark::RegisterBenchmark(("warpAffine/" + bits + threads).c_str(), BM_WarpAffine, depth, all)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#endif
        }
    }
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.print();
    benchmark::Shutdown();
    return 0;
}
