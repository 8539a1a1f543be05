// The colour tests of the fitting kernel as functions: a column joins a run
// while the alpha-weighted value of the chosen channel stays within the
// tolerance of the run's first column (the tests themselves are in
// ChannelMatch.h).
#include "ChannelMatch.h"
#include "LinearFitting.h"

namespace Fitting {

using Lumora::Color;

namespace {

template <class Test>
ColorTest make(float tolerance, Color<float> const& first) {
    return Test(tolerance, first);
}

}  // namespace

ColorTest createRgbTest(float tolerance, Color<float> const& first) {
    return make<Match::Rgb>(tolerance, first);
}

ColorTest createLuminanceTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::LuminanceOf>>(tolerance, first);
}

ColorTest createRedTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::RedOf>>(tolerance, first);
}

ColorTest createGreenTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::GreenOf>>(tolerance, first);
}

ColorTest createBlueTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::BlueOf>>(tolerance, first);
}

ColorTest createAlphaTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::AlphaOf>>(tolerance, first);
}

ColorTest createHueTest(float tolerance, Color<float> const& first) {
    return make<Match::Hue>(tolerance, first);
}

ColorTest createLightnessTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::LightnessOf>>(tolerance, first);
}

ColorTest createSaturationTest(float tolerance, Color<float> const& first) {
    return make<Match::Scalar<Match::SaturationOf>>(tolerance, first);
}

ColorTest createDefaultTest(float tolerance, Color<float> const& first) {
    return make<Match::Any>(tolerance, first);
}

ChannelFactory createChannelFunction(LinearFittingParameters const& p) {
    return Match::withChannel(p.channel, p.tolerance, [](auto test, float tolerance) -> ChannelFactory {
        using Test = typename decltype(test)::type;
        return [tolerance](Color<float> const& first) { return make<Test>(tolerance, first); };
    });
}

}  // namespace Fitting
