// Whether the machine can give a run the memory it needs, asked before any
// world is made.
#pragma once

#include "image_io.h"
#include "options.h"

#include <cstddef>
#include <vector>

namespace lumora::render {

// Refuses, before any world is made, a run that needs more memory than the
// machine can give: the render (see renderNeeds) and the drawing of
// --overlay (the layer as an 8-bit world, a picture and a drawing surface, 12
// bytes a pixel; the window as a picture and a drawing surface, 8 bytes a
// pixel; and the decoded input).
void checkMemory(const RenderOptions& o, const ImageInfo& in, const std::vector<ImageInfo>& layers,
                 std::size_t decoded, int depth);

}  // namespace lumora::render
