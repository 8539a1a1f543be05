// Pixels compared and printed in test expectations.
#pragma once

#include "AE_Effect.h"

#include <ostream>

// Equal only when all four channels match, which lets EXPECT_EQ compare pixels.
inline bool operator==(PF_Pixel const& a, PF_Pixel const& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// gtest prints a failing pixel through PrintTo, and int() shows the channels as numbers, as in
// {255, 0, 128, 64}.
inline void PrintTo(PF_Pixel const& p, std::ostream* os) {
    *os << "{" << int(p.alpha) << ", " << int(p.red) << ", " << int(p.green) << ", " << int(p.blue) << "}";
}
