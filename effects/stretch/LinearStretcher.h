// Linear stretchers: the start line, band and length worked out once from the
// parameter block, the per-pixel frame every type shares, and the five types.
#pragma once

#include "LinearSampler.h"
#include "Stretcher.h"

#include "lumora/filter/depth_filter.h"
#include "lumora/filter/filter.h"

#include <memory>

namespace Stretcher {

class LinearStretcher : public Lumora::Filter::Filter<LinearStretcherParameters> {
public:
    LinearStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* input,
                    PF_LayerDef* output, LinearStretcherParameters* parameters);
    ~LinearStretcher() override = default;

    // The values of one output pixel that every type reads.
    struct Frame {
        Lumora::Vector2<double> P;          // the pixel
        double q;                           // distance from the slanted start line along u
        double a;                           // distance across the band
        Lumora::Vector2<double> d;          // sample direction
        Lumora::Vector2<double> m;          // mirror vector
        bool farSideMirror;                 // behind the start line under "Mirror" direction
        LinearSampler const* pixelSampler;  // A, or B on that far side
        double lengthEff;                   // L'
        double lengthEffMinusOne;           // L' - 1
    };
    // The frame of pixel (x, y); false when it lies outside the region.
    bool frameAt(int x, int y, Frame& f) const;

    // Columns [first, last) of row y within [left, right) that may lie in the
    // region: frameAt answers false for every other column. Empty when
    // first == last.
    struct Span {
        int first;
        int last;
    };
    Span regionSpan(int y, int left, int right) const;

    // True: each row copies the columns outside its region span at once and
    // runs the per-pixel frame over the span only. False: the per-pixel frame
    // over whole rows, the reference the spans are tested against. The output
    // is the same.
    bool skipOutsideSpans = true;

    // True when the type counts every pixel at or beyond the far end (q at
    // least L') as outside: "Normal", "Mirror" and "Transition" without
    // Displacement, and "Scroll". Spans then end there too.
    bool endsAtLength = false;

    bool fixedEnd;
    Lumora::Vector2<double> center;
    double length;
    double lengthMinusOne;
    double halfWidth;
    double halfWidthMinusOne;
    double fixedEndRatio;
    bool displacement;
    bool cutOffDisplacement;
    std::int32_t linearDirection;
    std::int32_t bothSides;
    bool applyToDisplacement;
    bool separateComposite;
    Lumora::Vector2<double> direction;
    Lumora::Vector2<double> backDirection;
    Lumora::Vector2<double> mirrorDirection;
    Lumora::Vector2<double> across;
    Lumora::Vector2<double> mirrorAcross;
    double edgeSlope;
    LinearSampler sampler;
    LinearSampler mirrorSampler;
    ThresholdRule thresholdFunction;
    ColorModeRule colorModeFunction;
};

// One stretch type: its pixel template at the three depths.
#define LUMORA_LINEAR_TYPE(Class)                                                    \
    class Class final : public Lumora::Filter::DepthFilter<Class, LinearStretcher> { \
    public:                                                                          \
        using Lumora::Filter::DepthFilter<Class, LinearStretcher>::DepthFilter;      \
        using LinearStretcher::filter;                                               \
        template <class Pixel>                                                       \
        PF_Err filter(Lumora::Rect<int> const& band, bool first);                    \
    };

LUMORA_LINEAR_TYPE(LinearNormalStretcher)      // "Normal"
LUMORA_LINEAR_TYPE(LinearMirrorStretcher)      // "Mirror"
LUMORA_LINEAR_TYPE(LinearTransitionStretcher)  // "Transition"
LUMORA_LINEAR_TYPE(LinearElasticStretcher)     // "Elastic"
LUMORA_LINEAR_TYPE(LinearScrollStretcher)      // "Scroll"

#undef LUMORA_LINEAR_TYPE

// A new stretcher of the block's Type, owned by the caller.
LinearStretcher* generateLinearStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                                         PF_LayerDef* input, PF_LayerDef* output,
                                         LinearStretcherParameters* parameters);

}  // namespace Stretcher
