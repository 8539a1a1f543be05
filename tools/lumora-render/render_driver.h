// The render driver: an effect over image files, one frame or a sequence.
#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace lumora::render {

// Everything is checked before any pixel is read: the output path of every
// frame, the effect, the header of every input and layer file of every
// frame, every control, value and key. Then each image is read once,
// straight into its world, and every frame is written as a single render is.
// Modules are searched in `search`. Answers the exit code.
int render(const RenderOptions& o, const std::vector<std::string>& search);

}  // namespace lumora::render
