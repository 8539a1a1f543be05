// What the check of a written file costs. lumora-render reads every file back
// before it puts it in place; for PNG and OpenEXR, whose writers write through
// its checked file and get values right, that is the file opened by its
// format's reader and its header compared. Times a 3840x2160 render written
// to PNG (8 and 16 bits) and OpenEXR (half and float) as lumora-render writes
// it, check included, and the check's opening of the file alone.
#include "image_io.h"
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <OpenImageIO/imageio.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace lumora::host;
using lumora::render::writeImage;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

struct Case {
    const char* file;
    PF_PixelFormat format;
};
// 8-bit PNG, 16-bit PNG, OpenEXR half (from 8 bits) and float.
constexpr Case kCases[] = {{"/tmp/lumora-bench-8.png", PF_PixelFormat_ARGB32},
                           {"/tmp/lumora-bench-16.png", PF_PixelFormat_ARGB64},
                           {"/tmp/lumora-bench-half.exr", PF_PixelFormat_ARGB32},
                           {"/tmp/lumora-bench-float.exr", PF_PixelFormat_ARGB128}};

// A render's worth of changing colour, opaque.
World picture(Host& host, PF_PixelFormat format) {
    World w(host, kWidth, kHeight, format);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float r = static_cast<float>((x * 7 + y * 3) % 256) / 255.0f;
            const float g = static_cast<float>((x ^ y) % 256) / 255.0f;
            switch (format) {
                case PF_PixelFormat_ARGB32:
                    *w.pixel<PF_Pixel>(x, y) =
                        PF_Pixel{255, static_cast<A_u_char>(r * 255), static_cast<A_u_char>(g * 255), 90};
                    break;
                case PF_PixelFormat_ARGB64:
                    *w.pixel<PF_Pixel16>(x, y) = PF_Pixel16{32768, static_cast<A_u_short>(r * 32768),
                                                            static_cast<A_u_short>(g * 32768), 9000};
                    break;
                default: *w.pixel<PF_PixelFloat>(x, y) = PF_PixelFloat{1, r, g, 0.35f}; break;
            }
        }
    }
    return w;
}

void BM_Write(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    Host host;
    host.probes().log().setEnabled(false);
    World w = picture(host, c.format);
    for (auto _ : state) writeImage(*w.get(), c.format, c.file, lumora::render::Layout{false, false});
    state.SetLabel(c.file);
}
BENCHMARK(BM_Write)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The check's part for these formats: the file opened by its format's
// reader, its size and channels read.
void BM_CheckHeader(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    {
        Host host;
        host.probes().log().setEnabled(false);
        World w = picture(host, c.format);
        writeImage(*w.get(), c.format, c.file, lumora::render::Layout{false, false});
    }
    const std::string format =
        std::string(c.file).substr(std::string(c.file).size() - 3) == "png" ? "png" : "openexr";
    for (auto _ : state) {
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(format);
        OIIO::ImageSpec spec;
        benchmark::DoNotOptimize(in->open(c.file, spec, config));
        benchmark::DoNotOptimize(spec.width + spec.nchannels);
    }
    std::remove(c.file);
    state.SetLabel(c.file);
}
BENCHMARK(BM_CheckHeader)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
