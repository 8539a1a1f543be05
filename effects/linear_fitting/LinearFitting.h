// The linear fitting filter: the frame cut into strips of "Block Height"
// rows, each strip walked from a seeded start column in its direction, runs of
// similar map colour painted flat in the input colour of their first column.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/filter/filter_base.h"
#include "lumora/world/bpc.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Fitting {

// The filter's settings, filled by the render for one render.
struct LinearFittingParameters {
    int blockHeight = 1;    // strip height in pixels, at least 1
    int directionMode = 1;  // "Direction Mode" 1..5
    int directionSeed = 0;
    double start = 0;       // fraction of the width
    double startNoise = 0;  // fraction of the width
    int startSeed = 0;
    double offset = 0;           // fraction of one turn
    int verticalGap = 0;         // rows between strips
    int horizontalGap = 0;       // columns skipped after each run
    int minimumLength = 1;       // columns that join without the colour test
    double maximumLength = 1;    // fraction of the row width
    double span = 1;             // runs merged per group, and the boundary shift
    int channel = 1;             // "Channel" 1..9
    int sampling = 1;            // 1 the centre row, 2 the strip's average
    float tolerance = 0;         // colour-test tolerance 0..1
    PF_LayerDef* map = nullptr;  // the world the colour tests read
    int edgeThickness = 0;       // 0: no edges
    int edgeMode = 1;            // 1 HLS, 2 Color
    float edgeHue = 0;           // degrees
    float edgeLightness = 1;
    float edgeSaturation = 1;
    Lumora::Color<float> edgeColor{1, 1, 1, 1};
    bool swapColors = false;
};

// One strip: its visible rows, where its walk starts and which way it goes.
struct FittingRow {
    int top;
    int height;
    int startColumn;  // 0..width - 1
    bool reverse;
};
static_assert(sizeof(FittingRow) == 16);

// One run along a strip: position along the walk, columns, and colour.
struct FittingSegment {
    int start;
    int length;
    Lumora::Color<float> color;
};
static_assert(sizeof(FittingSegment) == 24);

// ---- colour tests -----------------------------------------------------------

// Whether a map colour is close enough to a run's first colour.
using ColorTest = std::function<bool(Lumora::Color<float> const&)>;
// Makes the test of a run from the map colour of its first column.
using ChannelFactory = std::function<ColorTest(Lumora::Color<float> const&)>;

ChannelFactory createChannelFunction(LinearFittingParameters const& parameters);

ColorTest createRgbTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createLuminanceTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createRedTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createGreenTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createBlueTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createAlphaTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createHueTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createLightnessTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createSaturationTest(float tolerance, Lumora::Color<float> const& first);
ColorTest createDefaultTest(float tolerance, Lumora::Color<float> const& first);

// ---- the filter -----------------------------------------------------------------

// Lays out the strips at construction; filter(i, n) fits strips i, i + n,
// i + 2n, ... into the output. Iteration 0 polls the host's abort callback
// after each strip and stops with its answer. The input, map and output
// worlds are addressed with the input's size.
class LinearFitting : public Lumora::Filter::FilterWithParameters<LinearFittingParameters> {
public:
    LinearFitting(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* input,
                  PF_LayerDef* output, LinearFittingParameters* parameters);
    ~LinearFitting() override;

    int filter(int i, int n) override;

    int width = 0;
    int height = 0;
    int sampling = 1;
    int blockHeight = 1;
    int verticalGap = 0;
    int pitch = 1;
    int horizontalGap = 0;
    int minimumLength = 1;
    int maximumLengthPixels = 0;
    // 2^k for "Span" 1 + k + fraction, saturated: only its comparison with
    // a strip's number of runs matters.
    std::int64_t mergeCount = 1;
    double spanFraction = 0;
    int edgeThickness = 0;
    int edgeMode = 1;
    float edgeHue = 0;
    float edgeLightness = 1;
    float edgeSaturation = 1;
    bool swapColors = false;
    std::vector<FittingRow> rows;
    ChannelFactory channelFactory;

private:
    // The strip loop at one depth with the colour test `Test`, chosen once
    // per call from "Channel" and compared against `tolerance`.
    template <class Pixel, class Test>
    int filterDepth(int i, int n, float tolerance);
};

}  // namespace Fitting
