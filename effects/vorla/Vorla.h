// The smear filter: along every row of the intermediate world, each pixel of
// the row's active span is replaced by a sample chosen among the pixels at or
// before it that pass a channel threshold, coloured by a colour mode. Also the
// smear's channel and colour-mode functions.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/custom_data/color_expression.h"
#include "lumora/filter/depth_filter.h"
#include "lumora/filter/filter.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "stretch/PixelFunctions.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace Filter {

// What the render says about one row of the intermediate world.
struct RowInfo {
    std::int32_t start = 0;  // first processed column
    std::int32_t end = -1;   // column after the last processed one; -1: the row's width
    float weight = 1.0f;     // factor on the opacity; a row below 1e-6 is left empty
};

using RowInfoFunction = std::function<RowInfo(int)>;

// Whether the smear draws in a row of this weight (NaN counts as no weight).
inline bool weighted(RowInfo const& info) { return static_cast<double>(info.weight) >= 1e-6; }

// The columns a row's span covers in a row of `width` pixels: [left, right),
// empty when left >= right.
inline Lumora::Vector2<int> spanOf(RowInfo const& info, int width) {
    int const start = std::clamp<int>(info.start, 0, width);
    int const end = info.end == -1 ? width : std::clamp<int>(info.end, 0, width);
    return {start, end};
}

// Where the smear works in a world of width x height: `rows` spans the rows
// from the first to the last weighted one, full width (every other row it
// leaves empty); `read` the rows and columns of the weighted rows' spans,
// the only pixels it reads. Both are empty when no row is drawn in.
struct SmearedArea {
    Lumora::Rect<int> rows;
    Lumora::Rect<int> read;
};
SmearedArea smearedArea(RowInfoFunction const& rowInfo, int width, int height);

// One entry of the sample window.
struct ColorValue {
    Lumora::Color<float> color{};
    float value = 0.0f;         // the sample's channel value
    std::int32_t position = 0;  // its column
};

// The smear's parameter block, filled and owned by the render. The filter
// keeps a pointer to it and reads `type` and the colour-mode inputs at every
// band call, so it must outlive the iteration unchanged.
struct VorlaParameters {
    RowInfoFunction rowInfoFunction;
    std::int32_t amount = 0;  // smear length in intermediate-world pixels
    bool infinite = false;
    // 1 "Intensest", 2 "Weakest", 3 "Nearest", 4 "Farthest", 5 "First",
    // 6 "Last", 7 "Average"
    std::int32_t type = 1;
    bool overThreshold = false;
    std::int32_t channel = 1;  // "Channel" popup value 1..12
    float threshold = 0.0f;    // as a fraction
    Lumora::Color<float> referenceColor{};
    Lumora::ColorExpressionData::Expression expression{};
    std::int32_t colorMode = 1;  // "Color Mode" popup value 1..10
    // Alpha slots: start and end opacity as fractions. Colour slots: red,
    // green, blue, or in "HLS" and "HLS 2" {hue offset in degrees, lightness
    // factor, saturation factor}.
    Lumora::Color<float> startColor{};
    Lumora::Color<float> midColor{};
    Lumora::Color<float> endColor{};
    float blendPower = 1.0f;
    float blendWithOriginal = 0.0f;  // as a fraction
};

// ---- per-pixel functions -------------------------------------------------------

using ChannelFunction = std::function<float(Lumora::Color<float> const&)>;

// The channel of a row at once: (buffered colours c, values v, start, end)
// sets v[i] to the channel value of c[i] for every i in [start, end). One call
// per row, so the pixel loop inside it has the channel resolved.
using ChannelRowFunction = std::function<void(Lumora::Color<float> const*, float*, int, int)>;

// Writes a chosen sample into a pixel: (sample colour, its channel value, t in
// 0..1 along the smear, opacity with the row weight applied, destination).
template <class Pixel>
using ColorModeFunction = std::function<void(Lumora::Color<float> const&, float, float, float, Pixel&)>;

// The stretch effect's channel function read from the smear's block:
// "Channel" 1..12; any other value gives 1 for every colour.
ChannelFunction generateChannelFunc(VorlaParameters const& parameters);

// The same channel over the rows of a band.
ChannelRowFunction generateChannelRowFunc(VorlaParameters const& parameters);

// "Duotone" and "Tritone": where a channel value lies between the threshold
// (0) and 1 (1), clamped to 0..1. With a threshold at or above 1 (and for a
// NaN value) every value gives 0.
float valueFraction(float value, float threshold);

// The colour mode of a block's `colorMode` (1 "Tint", 2 "Tint 2", 3 "Tint 3",
// 4 "Fill", 5 "Fill 2", 6 "Fill 3", 7 "Duotone", 8 "Tritone", 9 "HLS",
// 10 "HLS 2"), chosen once and holding copies of the values it needs: a call
// (sample colour, its channel value, t in 0..1 along the smear, opacity with
// the row weight applied, destination) sets alpha to opacity x sample alpha,
// recolours red, green and blue by the mode and writes the pixel. Any other
// mode (or no block) writes nothing.
template <class Pixel>
class ColorModeWriter {
public:
    explicit ColorModeWriter(VorlaParameters const* parameters);

    void operator()(Lumora::Color<float> const& colour, float value, float t, float opacity,
                    Pixel& out) const {
        if (kind_ == NONE) return;
        Lumora::Color<float> c = colour;
        c.alpha = opacity * colour.alpha;
        switch (kind_) {
            case STRETCH_RULE:
                Stretcher::withColorRule(
                    rule_, start_, mid_, end_, power_, b_, [&](auto const& rule) { rule(t, c); }, [] {});
                break;
            // "Duotone": the strongest samples take the start colour, those at
            // the threshold the end colour.
            case DUOTONE: {
                float const q = valueFraction(value, threshold_);
                Stretcher::ColorRule::fill(c, Lumora::lerp(end_, start_, q), b_, oneMinusB_);
                break;
            }
            // "Tritone": value 1 the start colour, mid-range the mid colour,
            // the threshold the end colour.
            case TRITONE: {
                float const q = valueFraction(value, threshold_);
                Stretcher::ColorRule::fill(c, Stretcher::ColorRule::threeStops(start_, mid_, end_, 1.0f - q),
                                           b_, oneMinusB_);
                break;
            }
            case NONE: break;
        }
        out = Lumora::toPixel<Pixel>(c);
    }

private:
    enum Kind { NONE, STRETCH_RULE, DUOTONE, TRITONE };

    Kind kind_ = NONE;
    int rule_ = 0;  // the stretch's colour rule, under STRETCH_RULE
    Lumora::Color<float> start_{};
    Lumora::Color<float> mid_{};
    Lumora::Color<float> end_{};
    float power_ = 1.0f;
    float b_ = 0.0f;
    float oneMinusB_ = 1.0f;
    float threshold_ = 0.0f;
};

// The block's ColorModeWriter as a function object.
template <class Pixel>
ColorModeFunction<Pixel> generateColorModeFunc(VorlaParameters const* parameters);

extern template ColorModeWriter<PF_Pixel>::ColorModeWriter(VorlaParameters const*);
extern template ColorModeWriter<PF_Pixel16>::ColorModeWriter(VorlaParameters const*);
extern template ColorModeWriter<PF_PixelFloat>::ColorModeWriter(VorlaParameters const*);

extern template ColorModeFunction<PF_Pixel> generateColorModeFunc<PF_Pixel>(VorlaParameters const*);
extern template ColorModeFunction<PF_Pixel16> generateColorModeFunc<PF_Pixel16>(VorlaParameters const*);
extern template ColorModeFunction<PF_PixelFloat> generateColorModeFunc<PF_PixelFloat>(VorlaParameters const*);

// ---- the filter ------------------------------------------------------------------

// Works in place on the input world (the render passes no output world, or
// the same one): each band call reads a row into a float buffer, clears it and
// smears it. Answers 0; the host's abort answer (band 0 polls after each row
// whose weight is at least 1e-6); 4 when the band's buffers cannot be had
// (nothing thrown leaves a band call, anything else thrown gives 512); 516
// for an output world other than the input. Row spans outside [0, width] are
// clamped; a NaN row weight counts as no weight; a negative amount counts as 0.
class Vorla : public Lumora::Filter::DepthFilter<Vorla, Lumora::Filter::Filter<VorlaParameters>> {
public:
    // Trailing length used for "Infinite Vorla".
    static constexpr std::int32_t INFINITE_LENGTH = 1000000;

    Vorla(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* input,
          PF_LayerDef* output, VorlaParameters* parameters);
    ~Vorla() override = default;

    using Lumora::Filter::Filter<VorlaParameters>::filter;

    RowInfoFunction rowInfoFunction;
    bool overThreshold = false;
    std::int32_t length = 0;  // trailing length L in pixels, at least 0
    float threshold = 0.0f;
    float startOpacity = 0.0f;
    float endOpacity = 0.0f;
    float opacityDelta = 0.0f;
    ChannelFunction channelFunction;
    ChannelRowFunction channelRowFunction;  // the same channel, a row at a time

    template <class Pixel>
    int filter(Lumora::Rect<int> const& band, bool first);

private:
    template <class Pixel>
    int filterIntensest(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterWeakest(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterNearest(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterFarthest(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterFirst(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterLast(Lumora::Rect<int> const& band, bool first);
    template <class Pixel>
    int filterAverage(Lumora::Rect<int> const& band, bool first);

    template <class Pixel, class RowRule>
    int runBand(Lumora::Rect<int> const& band, bool first, bool needsWindow, RowRule&& rule);
};

}  // namespace Filter
