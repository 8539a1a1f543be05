#pragma once

#include <cstdint>

namespace Lumora {

// Bit depth of a world.
enum Bpc : std::int32_t {
    BPC_8 = 0,      // PF_Pixel
    BPC_16 = 1,     // PF_Pixel16
    BPC_FLOAT = 2,  // PF_PixelFloat
};

// How a sampler treats coordinates outside the layer.
enum Wrap : std::int32_t {
    WRAP_NONE = 0,
    WRAP_EDGE = 1,
    WRAP_REPEAT = 2,
    WRAP_MIRROR = 3,
};

}  // namespace Lumora
