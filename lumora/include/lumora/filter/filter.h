// The band filter: filter(i, n) cuts the output world (the input when there is
// no output) into n bands of rows, or of columns when splitByColumns is set,
// and hands band i to the pixel routine of the render's bit depth.
#pragma once

#include "lumora/filter/filter_base.h"
#include "lumora/vector/vector.h"

#include <cstdint>

namespace Lumora::Filter {

// Band i of n over a width x height world: rows [i*H/n, (i+1)*H/n) of full
// width, or the same split over the columns. The n bands tile the world
// without gaps or overlaps and differ in size by at most one.
constexpr Rect<int> bandOf(int i, int n, int width, int height, bool byColumns) {
    auto const split = [i, n](int size) {
        std::int64_t const s = size > 0 ? size : 0;
        return Vector2<int>(static_cast<int>(i * s / n), static_cast<int>((i + 1) * s / n));
    };
    if (byColumns) {
        Vector2<int> const c = split(width);
        return {c.x, 0, c.y, height > 0 ? height : 0};
    }
    Vector2<int> const r = split(height);
    return {0, r.x, width > 0 ? width : 0, r.y};
}

template <class P>
class Filter : public FilterWithParameters<P> {
public:
    // 0: bands of rows; anything else: bands of columns.
    std::int32_t splitByColumns = 0;

    // Processes band i of n; answers 0 when there is no world or the bit depth
    // is unknown, 516 (PF_Err_BAD_CALLBACK_PARAM) when i is not in 0..n-1,
    // else the pixel routine's answer.
    int filter(int i, int n) override {
        PF_LayerDef const* const world = this->output != nullptr ? this->output : this->input;
        if (world == nullptr) return PF_Err_NONE;
        if (n <= 0 || i < 0 || i >= n) return PF_Err_BAD_CALLBACK_PARAM;
        return filterBand(bandOf(i, n, world->width, world->height, splitByColumns != 0), i == 0);
    }

    // The pixel routine of the render's bit depth over `band`; 0 for an
    // unknown depth.
    int filterBand(Rect<int> const& band, bool first) {
        switch (this->bpc) {
            case BPC_8: return filter8(band, first);
            case BPC_16: return filter16(band, first);
            case BPC_FLOAT: return filter32(band, first);
            default: return PF_Err_NONE;
        }
    }

    // Pixel routines by depth; `first` is true for band 0 only (the band that
    // polls the host's abort callback).
    virtual int filter8(Rect<int> const& band, bool first) = 0;
    virtual int filter16(Rect<int> const& band, bool first) = 0;
    virtual int filter32(Rect<int> const& band, bool first) = 0;

protected:
    using FilterWithParameters<P>::FilterWithParameters;
};

}  // namespace Lumora::Filter
