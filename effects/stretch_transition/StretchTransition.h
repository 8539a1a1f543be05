// The stretch transition filter. A band runs across the frame along the
// direction, cut across into blocks of "Block Height" pixels that each move
// through the transition at their own pace: in a block's first half a front
// sweeps along the direction and behind it From's pixels on the front line
// stretch back into To's pixels on the back edge; in its second half a reveal
// line sweeps the same way, To shows behind it and To's pixels on the line
// stretch forward into From's on the far edge. Outside the band: From.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/filter/filter.h"
#include "lumora/sampling/subpixel.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"

#include <functional>
#include <vector>

namespace StretchTransitionEffect {

using Point = Lumora::Vector2<double>;

// The filter's settings, filled by the render for one render.
struct StretchTransitionParameters {
    PF_LayerDef* to = nullptr;  // the To source (From is the filter's input)
    double blockHeight = 30;    // pixels across, at least 1
    double center = 0.5;        // of the frame across the direction
    double width = 1;           // of the frame across the direction
    double completion = 0;      // 0..1
    double delay = 0;           // between neighbouring blocks, in block durations
    int order = 1;              // "Order" 1..3
    double orderNoise = 0;      // in blocks
    int orderSeed = 0;
    int easingType = 1;     // "Easing Type" popup 1..9
    int easingMode = 3;     // "Easing Mode" popup 1..3
    double direction = 0;   // radians, not reduced
    int directionMode = 1;  // "Direction Mode" 1..5
    int directionSeed = 0;
    Lumora::Wrap wrap = Lumora::WRAP_MIRROR;
};

// Where the band lies: the direction d = (sin t, -cos t) and its opposite,
// the direction across it, the frame corners farthest back and forward along
// d and lowest and highest across, the axis length along d, the band's centre
// and half width across.
struct BandGeometry {
    Point direction;
    Point oppositeDirection;
    Point across;
    Point axisStart;
    Point axisEnd;
    double axisLength = 0;
    Point acrossStart;
    Point acrossEnd;
    Point bandCenter;
    double halfWidth = 0;
};

// The geometry of a W x H frame for a direction of `direction` radians, a
// band centred at `center` and `width` wide (fractions of the frame across),
// with the host's fmod, sin, cos and fabs.
BandGeometry computeBandGeometry(PF_ANSICallbacks const& ansi, double direction, int width, int height,
                                 double center, double bandWidth);

// Blocks across a band of half width hw: (int)(2hw / blockHeight), one more
// when the rest is over half a pixel; none for a band without width.
int blockCountOf(double halfWidth, double blockHeight);

// Maps a point before a world is sampled there.
using WrapFunction = std::function<Point(Point const&)>;

// x folded into 0..w - 1 by repeating, or by mirroring at the edges.
double repeatWrap(double x, double w);
double mirrorWrap(double x, double w);

// Wrap of a w x h world: none (and any unknown value) leaves points as they
// are, edge clamps them, repeat and mirror fold each coordinate.
WrapFunction createWrapFunction(int wrap, int width, int height);

// One block: whether it runs against d, which half of its progress it is in,
// its progress within that half, and points of the lines From and To are
// sampled on.
struct TransitionBlock {
    bool inverse;
    bool firstHalf;
    double halfProgress;
    Point fromPoint;
    Point toPoint;
};
static_assert(sizeof(TransitionBlock) == 48);

// Computes the geometry and the blocks at construction; the band driver hands
// each processor a band of output rows. Band 0 polls the host's abort
// callback after each row. From and To must be at least as large as the
// output.
class StretchTransition : public Lumora::Filter::Filter<StretchTransitionParameters> {
public:
    StretchTransition(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* from,
                      PF_LayerDef* output, StretchTransitionParameters* parameters);
    ~StretchTransition() override;

    using Lumora::Filter::Filter<StretchTransitionParameters>::filter;
    int filter8(Lumora::Rect<int> const& band, bool first) override;
    int filter16(Lumora::Rect<int> const& band, bool first) override;
    int filter32(Lumora::Rect<int> const& band, bool first) override;

    // Block index (0..blockCount - 1) to the block's eased progress 0..1.
    std::function<double(int)> createProgressFunction() const;

    BandGeometry geometry;
    // The wraps of From and To; the band loop applies the same wraps as
    // function objects, chosen once per band.
    WrapFunction fromWrap;
    WrapFunction toWrap;
    int blockCount = 0;
    std::vector<TransitionBlock> blocks;

private:
    template <class Pixel>
    int filter(Lumora::Rect<int> const& band, bool first);
    // The band with the render's wraps of From and To as function objects.
    template <class Pixel, class Wrap>
    int filter(Lumora::Rect<int> const& band, bool first, Wrap const& fromWrapping, Wrap const& toWrapping);

    Lumora::SubpixelSamplers samplers_;
};

}  // namespace StretchTransitionEffect
