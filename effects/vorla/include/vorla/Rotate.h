// The rotate filter: resamples a source world into a (usually larger)
// destination world turned by an angle about both centres, so that a direction
// in the layer becomes the row direction of the destination. The turned world
// goes back into the layer's frame through the host's world transform with the
// matrix T(-w/2, -h/2) * R(-angle) * T(W/2, H/2) (input size w x h, turned size
// W x H) read as destination-to-source. Every effect that works along a
// direction turns its worlds with these pieces.
#pragma once

#include "lumora/filter/filter.h"
#include "lumora/matrix/matrix3.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"

#include "AEGP_SuiteHandler.h"
#include "AE_EffectSuites.h"

#include <vector>

namespace Filter {

struct RotateParameters {
    double angle;  // radians
};

class Rotate : public Lumora::Filter::Filter<RotateParameters> {
public:
    // Works out the matrix and the column offsets and fetches the three host
    // sampling suites (a missing one throws the suite handler's int error).
    // `params` must outlive the filter.
    Rotate(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* src, PF_LayerDef* dst,
           RotateParameters* params);
    ~Rotate() override;

    // Fill the band of the destination; 0 or the first host sampling error,
    // after which the band takes no further samples.
    PF_Err filter8(Lumora::Rect<int> const& band, bool first) override;
    PF_Err filter16(Lumora::Rect<int> const& band, bool first) override;
    PF_Err filter32(Lumora::Rect<int> const& band, bool first) override;

    // Maps a destination pixel (x, y) to a source point as the row vector
    // (x, y, 1) * matrix; row-major m00..m22, single precision:
    // T(-(dw - 1)/2, -(dh - 1)/2) * R(angle) * T((sw - 1)/2, (sh - 1)/2).
    float matrix[9];
    // Per destination column x: (x * m00, x * m01), formed in single precision.
    std::vector<Lumora::Vector2<double>> columnOffsets;

private:
    template <class Pixel, class Sample>
    PF_Err run(Lumora::Rect<int> const& band, Sample sample) const;

    decltype(PF_Sampling8Suite1::subpixel_sample) sample8_;
    decltype(PF_Sampling16Suite1::subpixel_sample16) sample16_;
    decltype(PF_SamplingFloatSuite1::subpixel_sample_float) sampleFloat_;
};

// Turns `src` into `dst` by `angle` radians: the rotate filter run once per
// processor through the host's iteration. Answers the iteration's result.
PF_Err rotateWorld(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* src,
                   PF_LayerDef* dst, double angle);

// A "Direction" of `degrees` as radians in 0..2 pi, reduced with the host's
// fmod.
double directionRadians(PF_InData* in_data, double degrees);

// Whether a direction (radians, 0..2 pi) lies within 0.0001 radian of 90
// degrees, where the rows of the frame already run along it.
bool alongRows(double radians);

// The size of a w x h world turned by `angle` radians, as the fitting effects
// turn their worlds: (int)(w|cos| + h|sin| + 0.5) by
// (int)(w|sin| + h|cos| + 0.5), with the host's cos, sin and fabs. The smear
// turns into a world one pixel larger each way (its linear path says why).
struct TurnedSize {
    int width;
    int height;
};
TurnedSize turnedSize(PF_InData* in_data, double w, double h, double angle);

// The back transform of a world of size (iw, ih) turned by `angle` into a
// world of size (rw, rh): T(-iw/2, -ih/2) * R(-angle) * T(rw/2, rh/2), read
// by the host's world transform as destination to source. It works on pixel
// areas (a pixel's centre is its index + 1/2).
Lumora::Matrix3 backTransform(double iw, double ih, double rw, double rh, double angle);

// Where the pixel position p of the input lies in the turned world, as a
// pixel position (the point the rotate filter samples from p).
inline Lumora::Vector2<double> turnedPosition(Lumora::Matrix3 const& back, Lumora::Vector2<double> const& p) {
    Lumora::Vector2<double> const toArea{0.5, 0.5};
    return (p + toArea) * back - toArea;
}

// Brings a turned world back into the whole of `output` through the host's
// world transform ("PF World Transform Suite"), with the back transform
// `back` read as destination-to-source, straight alpha, the render's quality,
// transfer mode `xfer` and opacity 0..1.
PF_Err transformBack(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* turned,
                     Lumora::Matrix3 const& back, PF_TransferMode xfer, double opacity, PF_LayerDef* output);

}  // namespace Filter
