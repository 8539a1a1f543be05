// The radial shapes on a UHD frame: the radial stretch at each depth and
// "Type" with the centre in the frame, the radial smear at its defaults but
// for "Vorla" 100, and the smear's polar unwrap and wrap-back filters alone,
// each with one thread and with all threads, next to a plain memcpy of the
// frame as the floor. When built with OpenCV, cv::warpPolar (bilinear, linear
// polar, forward and inverse) makes the same polar and frame sizes around the
// same centre on the same thread count.
//
// Timed as the render benchmark times: no call log, a host of its own for
// every run, one untimed call first. The closing table gives the medians
// (with repetitions), their ratio to the floor, the thread scaling and the
// unwrap and wrap-back against OpenCV.
#include "bench_support.h"

#include "lumora/utility/iterate_generic.h"
#include "vorla/Polar.h"
#ifdef LUMORA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace lumora::bench;

namespace {

// Control indices of the two effects' tables.
constexpr int STRETCH_TYPE = 1;
constexpr int STRETCH_SHAPE = 5;
constexpr int SMEAR_VORLA = 2;
constexpr int SMEAR_SHAPE = 4;
constexpr int SHAPE_RADIAL = 2;
constexpr int SMEAR_LENGTH = 100;

// The polar geometry of the frame around its centre, as the smear makes it.
Filter::PolarParameters framePolar() {
    return Filter::createPolarParameters({0, 0, W, H}, {W / 2.0, H / 2.0}, false);
}
Filter::PolarSize framePolarSize() { return Filter::polarWorldSize(framePolar(), {0, 0, W, H}); }

// The radial stretch at its defaults (centre in the middle of the frame,
// "Start Radius" 300, "Length" 500).
void BM_RadialStretch(benchmark::State& state, Depth depth, int type, bool allThreads) {
    renderFrames(state, "LumoraStretch", depth, allThreads, [type](EffectInstance& i) {
        i.setPopup(STRETCH_SHAPE, SHAPE_RADIAL);
        i.setPopup(STRETCH_TYPE, type);
    });
}

// The radial smear at its defaults but for a smear length of 100 pixels.
void BM_RadialSmear(benchmark::State& state, Depth depth, bool allThreads) {
    renderFrames(state, "LumoraVorla", depth, allThreads, [](EffectInstance& i) {
        i.setPopup(SMEAR_SHAPE, SHAPE_RADIAL);
        i.setSlider(SMEAR_VORLA, SMEAR_LENGTH);
    });
}

// One of the two polar filters alone, through the host's iteration, on an
// instance with no module: the unwrap from the frame into the polar world,
// or the wrap-back from the polar world into the frame.
template <class PolarFilter>
void runPolarFilter(benchmark::State& state, Depth depth, bool allThreads, bool unwrap) {
    BenchHost bench(allThreads);
    EffectInstance instance(bench.host, LayerSpec{W, H, AEGP_ObjectType_AV});
    PF_InData in_data = instance.probes().makeInData();
    AEGP_SuiteHandler suites(in_data.pica_basicP);
    Filter::PolarParameters params = framePolar();
    Filter::PolarSize const size = framePolarSize();
    World frame(bench.host, W, H, depth.format);
    World polar(bench.host, size.width, size.height, depth.format);
    fill(unwrap ? frame : polar, depth.bits);
    World& src = unwrap ? frame : polar;
    World& dst = unwrap ? polar : frame;
    auto const run = [&] {
        PolarFilter filter(&in_data, suites, bpcOf(depth), src.get(), dst.get(), &params);
        return Lumora::iterate(&in_data, suites, filter);
    };
    if (run() != PF_Err_NONE) state.SkipWithError("polar filter failed");
    for (auto _ : state) {
        if (run() != PF_Err_NONE) {
            state.SkipWithError("polar filter failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dst.get()->width) * dst.get()->height);
}

void BM_Unwrap(benchmark::State& state, Depth depth, bool allThreads) {
    runPolarFilter<Filter::Polar>(state, depth, allThreads, true);
}
void BM_WrapBack(benchmark::State& state, Depth depth, bool allThreads) {
    runPolarFilter<Filter::PolarBack>(state, depth, allThreads, false);
}

#ifdef LUMORA_BENCH_OPENCV
// cv::warpPolar into the same sizes around the same centre, out to the same
// largest radius: forward (frame to polar) or inverse (polar to frame).
void BM_WarpPolar(benchmark::State& state, Depth depth, bool allThreads, bool inverse) {
    BenchHost bench(allThreads);
    cv::setNumThreads(threadCount(allThreads));
    Filter::PolarParameters const params = framePolar();
    Filter::PolarSize const size = framePolarSize();
    int const type = depth.bits == 8 ? CV_8UC4 : depth.bits == 16 ? CV_16UC4 : CV_32FC4;
    World picture(bench.host, inverse ? size.width : W, inverse ? size.height : H, depth.format);
    fill(picture, depth.bits);
    cv::Mat const src(picture.get()->height, picture.get()->width, type, picture.get()->data,
                      static_cast<std::size_t>(picture.get()->rowbytes));
    cv::Size const polarSize(size.width, size.height);
    cv::Size const frameSize(W, H);
    cv::Mat dst(inverse ? frameSize : polarSize, type);
    cv::Point2f const centre(static_cast<float>(params.center.x), static_cast<float>(params.center.y));
    int const flags = static_cast<int>(cv::INTER_LINEAR) | static_cast<int>(cv::WARP_POLAR_LINEAR) |
                      (inverse ? static_cast<int>(cv::WARP_INVERSE_MAP) : 0);
    auto const warp = [&] {
        cv::warpPolar(src, dst, inverse ? frameSize : polarSize, centre, params.maxRadius, flags);
    };
    warp();
    for (auto _ : state) {
        warp();
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dst.cols) * dst.rows);
}
#endif

// Collects the rates (medians when there are repetitions) and prints one
// table relating every run to the floor, its one-thread run and, for the
// polar filters, to OpenCV.
class Summary : public MedianRates {
public:
    void print() const {
        Filter::PolarSize const size = framePolarSize();
        std::printf("\npolar world of the frame around its centre: %d x %d\n", size.width, size.height);
        std::printf("\n%-40s %9s %9s %8s %8s %8s\n", "benchmark (medians)", "ms", "MP/s", "x floor",
                    "scaling", "x OpenCV");
        for (auto const& [name, rate] : rates_) {
            Name const n = split(name);
            double const pixels = n.family == "unwrap" || n.family == "warpPolar-forward"
                                      ? static_cast<double>(size.width) * size.height
                                      : static_cast<double>(W) * H;
            std::printf("%-40s %9.2f %9.1f", name.c_str(), 1e3 * pixels / rate, rate / 1e6);
            auto const floor = rates_.find("memcpy/" + n.bits);
            bool const frameSized = n.family == "radial-stretch" || n.family == "radial-smear";
            if (frameSized && floor != rates_.end()) {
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
            std::string const rest = name.substr(name.find('/'));
            auto const cv = n.family == "unwrap"      ? rates_.find("warpPolar-forward" + rest)
                            : n.family == "wrap-back" ? rates_.find("warpPolar-inverse" + rest)
                                                      : rates_.end();
            if (cv != rates_.end()) std::printf(" %8.2f", cv->second / rate);
            std::printf("\n");
        }
        std::printf(
            "\nx floor: frame time over a one-thread memcpy of the frame at that depth; scaling: one-thread\n"
            "time over all-threads time; x OpenCV: time over warpPolar's time for the same output.\n");
    }
};

void add(std::string const& name, auto&& function, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), function, args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    for (Depth const& depth : DEPTHS) {
        std::string const bits = std::to_string(depth.bits);
        add("memcpy/" + bits, BM_Memcpy, depth);
        for (bool all : {false, true}) {
            std::string const threads = all ? "/all-threads" : "/1-thread";
            for (int type = 1; type <= 5; ++type) {
                add("radial-stretch/" + bits + "/" + STRETCH_TYPES[type - 1] + threads, BM_RadialStretch,
                    depth, type, all);
            }
            add("radial-smear/" + bits + threads, BM_RadialSmear, depth, all);
            add("unwrap/" + bits + threads, BM_Unwrap, depth, all);
            add("wrap-back/" + bits + threads, BM_WrapBack, depth, all);
#ifdef LUMORA_BENCH_OPENCV
            add("warpPolar-forward/" + bits + threads, BM_WarpPolar, depth, all, false);
            add("warpPolar-inverse/" + bits + threads, BM_WarpPolar, depth, all, true);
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
