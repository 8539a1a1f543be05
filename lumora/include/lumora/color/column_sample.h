// The colour of one column of a strip of rows, as the fitting effects read it.
#pragma once

#include "lumora/color/color.h"

#include <cstddef>
#include <cstdint>

namespace Lumora {

// "Sampling": the strip's centre row, or the mean of all its rows.
enum ColumnSampling : std::int32_t { COLUMN_CENTER = 1, COLUMN_AVERAGE };

// Column c of `height` rows from `rows`, `stride` pixels apart: the pixel of
// row height >> 1, or each channel summed as a float in row order and
// divided by the row count; any other sampling gives transparent black.
template <class Pixel>
Color<float> sampleColumn(Pixel const* rows, std::ptrdiff_t stride, int c, int height, int sampling) {
    switch (sampling) {
        case COLUMN_CENTER: return toFloat(rows[(height >> 1) * stride + c]);
        case COLUMN_AVERAGE: {
            Color<float> sum{};
            for (int i = 0; i < height; ++i) {
                Color<float> const v = toFloat(rows[i * stride + c]);
                sum.alpha += v.alpha;
                sum.red += v.red;
                sum.green += v.green;
                sum.blue += v.blue;
            }
            float const n = static_cast<float>(height);
            return {sum.alpha / n, sum.red / n, sum.green / n, sum.blue / n};
        }
        default: return {};
    }
}

}  // namespace Lumora
