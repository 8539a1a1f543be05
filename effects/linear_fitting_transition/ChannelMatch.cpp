// The transition's colour tests as functions: a column joins a run while the
// alpha-weighted value of the chosen channel lies strictly within the block's
// tolerance of the run's first column (the tests themselves are in
// ChannelMatch.h).
#include "ChannelMatch.h"
#include "LinearFittingTransition.h"

namespace FittingTransition {

using Lumora::Color;

ChannelFactory createChannelFunction(LinearFittingTransitionParameters const& p) {
    return Match::withChannel(p.channel, [](auto test) -> ChannelFactory {
        using Test = typename decltype(test)::type;
        return [](Color<float> const& first) -> ColorTest { return Test(first); };
    });
}

}  // namespace FittingTransition
