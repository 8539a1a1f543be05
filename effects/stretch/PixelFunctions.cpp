#include "stretch/PixelFunctions.h"

#include <utility>

namespace Stretcher {

using Lumora::Color;
using Lumora::Vector2;

ChannelFunction generateChannelFunction(std::int32_t channel, Color<float> const& referenceColor,
                                        Lumora::ColorExpressionData::Expression const& expression) {
    return withChannel(channel, referenceColor, expression,
                       [](auto measure) { return ChannelFunction(std::move(measure)); });
}

EdgeWrapFunction genereateEdgeWrapFunction(Vector2<double> const& d, int width, int height) {
    return [edge = EdgeWrap(d, width - 1.0, height - 1.0)](Vector2<double> const& p) { return edge(p); };
}

}  // namespace Stretcher
