// Renders a UHD frame through the linear stretch at each depth and "Type",
// the smear at each selection mode, the linear fitting at 90 and 30 degrees
// and both transitions half way at 90 and 30 degrees, with one thread and
// with all threads, next to a plain memcpy of the same frame as the floor. Turns the frame by 30 degrees with
// the smear effect's rotate filter and, when built with OpenCV, with cv::warpAffine (bilinear, replicated
// border) on the same thread count.
//
// What is timed is what a user gets: the host's call log is off as in the
// command line, every benchmark run starts on a host of its own (no world
// cache or pool carried over from another run), and every render and
// yardstick makes one untimed call first, so first-touch page faults and
// cold caches are not counted. tools/bench.sh runs interleaved repetitions;
// the closing table gives the medians, their ratio to the floor, the thread
// scaling and the rotate against OpenCV.
#include "bench_support.h"

#include "vorla/Rotate.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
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

using namespace lumora::bench;

namespace {

char const* const SMEAR_TYPES[] = {"Intensest", "Weakest", "Nearest", "Farthest", "First", "Last", "Average"};

void BM_Stretch(benchmark::State& state, Depth depth, int type, bool allThreads) {
    renderFrames(state, "LumoraStretch", depth, allThreads,
                 [type](EffectInstance& i) { i.setPopup(1, type); });
}

// The smear at its defaults but for a smear length of 100 pixels ("Vorla" 0,
// the default, draws nothing).
void BM_Smear(benchmark::State& state, Depth depth, int type, bool allThreads) {
    renderFrames(state, "LumoraVorla", depth, allThreads, [type](EffectInstance& i) {
        i.setPopup(1, type);
        i.setSlider(2, 100);
    });
}

// The linear fitting at its defaults along `direction` degrees: 90 fits
// straight into the output, anything else through turned worlds.
void BM_Fitting(benchmark::State& state, Depth depth, double direction, bool allThreads) {
    renderFrames(state, "LumoraLinearFitting", depth, allThreads, [direction](EffectInstance& i) {
        i.setAngle(8, direction);  // "Direction"
    });
}

// Both transitions half way from the input to a second picture in "Layer 1"
// (the default "To"), along `direction` degrees, every other control at its
// default. `controls` holds the module's parameter indices.
struct TransitionControls {
    char const* module;
    int layer1, completion, direction;
};
constexpr TransitionControls FITTING_TRANSITION{"LumoraLinearFittingTransition", 4, 11, 18};
constexpr TransitionControls STRETCH_TRANSITION{"LumoraStretchTransition", 4, 10, 13};
constexpr double HALF_WAY = 50.0;  // "Completion", percent

void BM_Transition(benchmark::State& state, TransitionControls controls, Depth depth, double direction,
                   bool allThreads) {
    renderFrames(state, controls.module, depth, allThreads, [&](EffectInstance& i) {
        World to(i.host(), W, H, depth.format);
        fill(to, depth.bits, Picture::SECOND);
        i.setLayer(controls.layer1, std::move(to));
        i.setFloat(controls.completion, HALF_WAY);
        i.setAngle(controls.direction, direction);
    });
}

constexpr double ROTATE_DEGREES = 30.0;

// The turned size the smear render makes for a W x H layer.
int turnedWidth(double a) {
    return static_cast<int>(W * std::fabs(std::cos(a)) + H * std::fabs(std::sin(a)) + 1.5);
}
int turnedHeight(double a) {
    return static_cast<int>(W * std::fabs(std::sin(a)) + H * std::fabs(std::cos(a)) + 1.5);
}

// The rotate filter alone, through the host's iteration, on an instance with
// no module.
void BM_Rotate(benchmark::State& state, Depth depth, bool allThreads) {
    BenchHost bench(allThreads);
    EffectInstance instance(bench.host, LayerSpec{W, H, AEGP_ObjectType_AV});
    PF_InData in_data = instance.probes().makeInData();
    AEGP_SuiteHandler suites(in_data.pica_basicP);
    double const a = ROTATE_DEGREES * Lumora::DEG_TO_RAD;
    int const rw = turnedWidth(a);
    int const rh = turnedHeight(a);
    World src(bench.host, W, H, depth.format);
    fill(src, depth.bits);
    World dst(bench.host, rw, rh, depth.format, true);
    Filter::RotateParameters params{a};
    auto const turn = [&] {
        Filter::Rotate rotate(&in_data, suites, bpcOf(depth), src.get(), dst.get(), &params);
        return Lumora::iterate(&in_data, suites, rotate);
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
// by warpAffine as the inverse map. Timed warmed up, into a destination it has
// written before.
void BM_WarpAffine(benchmark::State& state, Depth depth, bool allThreads) {
    BenchHost bench(allThreads);
    cv::setNumThreads(threadCount(allThreads));
    double const a = ROTATE_DEGREES * Lumora::DEG_TO_RAD;
    int const rw = turnedWidth(a);
    int const rh = turnedHeight(a);
    int const type = depth.bits == 8 ? CV_8UC4 : depth.bits == 16 ? CV_16UC4 : CV_32FC4;
    World picture(bench.host, W, H, depth.format);
    fill(picture, depth.bits);
    cv::Mat const src(H, W, type, picture.get()->data, static_cast<std::size_t>(picture.get()->rowbytes));
    cv::Mat dst(rh, rw, type);
    double const c = std::cos(a), s = std::sin(a);
    double const cdx = (rw - 1) / 2.0, cdy = (rh - 1) / 2.0;
    double const csx = (W - 1) / 2.0, csy = (H - 1) / 2.0;
    cv::Mat const m = (cv::Mat_<double>(2, 3) << c, -s, -cdx * c + cdy * s + csx,  //
                       s, c, -cdx * s - cdy * c + csy);
    auto const warp = [&] {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
    };
    warp();
    for (auto _ : state) {
        warp();
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rw) * rh);
}
#endif

// Collects the rates (medians when there are repetitions) and prints one
// table relating every render to its floor, its one-thread run and, for the
// rotate, to OpenCV.
class Summary : public MedianRates {
public:
    void print() const {
        std::printf("\n%-40s %9s %9s %8s %8s %8s\n", "benchmark (medians)", "ms", "MP/s", "x floor",
                    "scaling", "x OpenCV");
        for (auto const& [name, rate] : rates_) {
            Name const n = split(name);
            double const pixels = n.family == "rotate" || n.family == "warpAffine"
                                      ? rotatedPixels()
                                      : static_cast<double>(W) * H;
            std::printf("%-40s %9.2f %9.1f", name.c_str(), 1e3 * pixels / rate, rate / 1e6);
            auto const floor = rates_.find("memcpy/" + n.bits);
            if (n.family != "memcpy" && floor != rates_.end()) {
                std::printf(" %8.2f", floor->second / rate);
            } else {
                std::printf(" %8s", "");
            }
            auto const one = rates_.find(name.substr(0, name.rfind('/') + 1) + "1-thread");
            if (n.threads == "all-threads" && one != rates_.end()) {
                std::printf(" %8.2f", rate / one->second);
            } else {
                std::printf(" %8s", "");
            }
            auto const cv = rates_.find("warpAffine/" + name.substr(name.find('/') + 1));
            if (n.family == "rotate" && cv != rates_.end()) std::printf(" %8.2f", cv->second / rate);
            std::printf("\n");
        }
        std::printf(
            "\nx floor: time over a one-thread memcpy of the frame at that depth; scaling: one-thread time\n"
            "over all-threads time; x OpenCV: rotate time over warpAffine time per output pixel.\n");
    }

private:
    static double rotatedPixels() {
        double const a = ROTATE_DEGREES * Lumora::DEG_TO_RAD;
        return static_cast<double>(turnedWidth(a)) * turnedHeight(a);
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (Depth const& depth : DEPTHS) {
        std::string const bits = std::to_string(depth.bits);
        benchmark::RegisterBenchmark(("memcpy/" + bits).c_str(), BM_Memcpy, depth)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int type = 1; type <= 5; ++type) {
            for (bool all : {false, true}) {
                std::string const name =
                    "stretch/" + bits + "/" + STRETCH_TYPES[type - 1] + (all ? "/all-threads" : "/1-thread");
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
        for (auto const& [family, controls] : {std::pair{"fitting-transition", FITTING_TRANSITION},
                                               std::pair{"stretch-transition", STRETCH_TRANSITION}}) {
            for (double direction : {90.0, 30.0}) {
                for (bool all : {false, true}) {
                    std::string const name = std::string(family) + "/" + bits + "/" +
                                             std::to_string(static_cast<int>(direction)) + "deg" +
                                             (all ? "/all-threads" : "/1-thread");
                    benchmark::RegisterBenchmark(name.c_str(), BM_Transition, controls, depth, direction, all)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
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
