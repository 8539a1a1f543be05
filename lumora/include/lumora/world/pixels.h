// Rows of a host world as arrays of its pixel type.
#pragma once

#include "AE_Effect.h"

#include <cstddef>

namespace Lumora {

// Row y of `world`: its rows are `rowbytes` apart, which may be more than the
// width times the pixel size.
template <class Pixel>
Pixel* rowOf(PF_LayerDef* world, int y) {
    return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(world->data) +
                                    static_cast<std::ptrdiff_t>(y) * world->rowbytes);
}

template <class Pixel>
Pixel const* rowOf(PF_LayerDef const* world, int y) {
    return reinterpret_cast<Pixel const*>(reinterpret_cast<char const*>(world->data) +
                                          static_cast<std::ptrdiff_t>(y) * world->rowbytes);
}

}  // namespace Lumora
