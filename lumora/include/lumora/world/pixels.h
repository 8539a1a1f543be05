// Rows of a host world as arrays of its pixel type.
#pragma once

#include "AE_Effect.h"
#include "lumora/world/bpc.h"

#include <cstddef>
#include <type_traits>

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

// Calls use(std::type_identity<Pixel>{}) with the pixel type of depth `bpc`
// and returns its answer; a depth that is none of the three answers `other`.
template <class Answer, class Use>
Answer withPixelType(Bpc bpc, Answer other, Use&& use) {
    switch (bpc) {
        case BPC_8: return use(std::type_identity<PF_Pixel>{});
        case BPC_16: return use(std::type_identity<PF_Pixel16>{});
        case BPC_FLOAT: return use(std::type_identity<PF_PixelFloat>{});
        default: return other;
    }
}

}  // namespace Lumora
