// Host values as lumora-render's messages and listings show them.
#pragma once

#include "AE_Effect.h"

#include <cstdint>
#include <string>

namespace lumora::render {

// "0x0000ABCD"
std::string hex(uint32_t w);
// A number as a stream prints it ("0.5", "16").
std::string num(double v);
// "error -N (PF_Err_NAME)"
std::string errText(PF_Err err);
// The pixel format of a render depth (8, 16 or 32 bits per channel).
PF_PixelFormat formatOfDepth(int depth);
// Bits per channel of a world of `format`: 8, 16 or 32.
int depthOfWorld(PF_PixelFormat format);

}  // namespace lumora::render
