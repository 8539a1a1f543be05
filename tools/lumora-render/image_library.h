// The image library (liblumora_render_io.so), loaded on first use.
#pragma once

#include "image_io.h"

namespace lumora::render {

// Its entry points; throws RenderError when it cannot be loaded.
const ImageFiles& imageFiles();

}  // namespace lumora::render
