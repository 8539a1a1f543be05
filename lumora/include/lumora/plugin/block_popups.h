// The popups the block effects share: "Sampling", how the fitting effects
// read the colour of a strip's column, and "Direction Mode", which way each
// strip or block runs along its row.
#pragma once

#include "lumora/color/column_sample.h"

#include <cstdint>

namespace Lumora::Blocks {

inline constexpr char SAMPLING_ITEMS[] = "Center|Average";
enum Sampling : std::int32_t { SAMPLING_CENTER = COLUMN_CENTER, SAMPLING_AVERAGE = COLUMN_AVERAGE };

inline constexpr char DIRECTION_MODE_ITEMS[] = "Normal|Inverse|Alternate|Alternate 2|Random";
enum DirectionMode : std::int32_t {
    DIRECTION_MODE_NORMAL = 1,
    DIRECTION_MODE_INVERSE,
    DIRECTION_MODE_ALTERNATE,
    DIRECTION_MODE_ALTERNATE_2,
    DIRECTION_MODE_RANDOM,
};

}  // namespace Lumora::Blocks
