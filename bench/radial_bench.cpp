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
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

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

// Control indices of the two effects' tables.
constexpr int STRETCH_TYPE = 1;
constexpr int STRETCH_SHAPE = 5;
constexpr int SMEAR_VORLA = 2;
constexpr int SMEAR_SHAPE = 4;
constexpr int SHAPE_RADIAL = 2;
constexpr int SMEAR_LENGTH = 100;

int threadCount(bool allThreads) {
    return allThreads ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
}

// A host of one benchmark run: no call log, the run's thread count.
struct BenchHost {
    explicit BenchHost(bool allThreads) {
        host.log().setEnabled(false);
        host.setThreads(threadCount(allThreads));
    }
    Host host;
};

std::unique_ptr<Module> loadModule(Host& host, char const* name) {
    auto loaded = Module::load(host, std::string(LUMORA_BENCH_MODULE_DIR) + "/" + name + ".so");
    loaded->globalSetup();
    return loaded;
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

Lumora::Bpc bpcOf(Depth depth) {
    return depth.bits == 8 ? Lumora::BPC_8 : depth.bits == 16 ? Lumora::BPC_16 : Lumora::BPC_FLOAT;
}

// The polar geometry of the frame around its centre, as the smear makes it.
Filter::PolarParameters framePolar() {
    return Filter::createPolarParameters({0, 0, W, H}, {W / 2.0, H / 2.0}, false);
}
Filter::PolarSize framePolarSize() { return Filter::polarWorldSize(framePolar(), {0, 0, W, H}); }

// Frames of one effect on a UHD layer, on a host of their own; `setUp` sets
// its controls.
template <class SetUp>
void renderFrames(benchmark::State& state, char const* effect, Depth depth, bool allThreads, SetUp setUp) {
    BenchHost bench(allThreads);
    std::unique_ptr<Module> module = loadModule(bench.host, effect);
    EffectInstance instance(*module, LayerSpec{W, H, AEGP_ObjectType_AV});
    instance.paramsSetup();
    setUp(instance);
    fill(instance.input(depth.format), depth.bits);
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

// The floor: one thread copying the frame, into memory written before.
void BM_Memcpy(benchmark::State& state, Depth depth) {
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

// One of the two polar filters alone, through the host's iteration, on an
// instance with no module: the unwrap from the frame into the polar world,
// or the wrap-back from the polar world into the frame.
template <class PolarFilter>
void runPolarFilter(benchmark::State& state, Depth depth, bool allThreads, bool unwrap) {
    BenchHost bench(allThreads);
    EffectInstance instance(bench.host, LayerSpec{W, H, AEGP_ObjectType_AV});
    PF_InData in_data = instance.makeInData();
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

// The parts of a benchmark name: "radial-stretch/8/Normal/1-thread" is family
// "radial-stretch", depth "8", threads "1-thread".
struct Name {
    std::string family, bits, threads;
};
Name split(std::string const& name) {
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

bool endsWith(std::string const& s, std::string const& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Collects the rates (medians when there are repetitions) and prints one
// table relating every run to the floor, its one-thread run and, for the
// polar filters, to OpenCV.
class Summary : public benchmark::ConsoleReporter {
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
            if (run.run_type == Run::RT_Aggregate || medians_.count(name) == 0) {
                rates_[name] = it->second.value;
                if (run.run_type == Run::RT_Aggregate) medians_.insert({name, true});
            }
        }
    }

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

private:
    std::map<std::string, double> rates_;
    std::map<std::string, bool> medians_;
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
                add("radial-stretch/" + bits + "/" + TYPES[type - 1] + threads, BM_RadialStretch, depth, type,
                    all);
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
