// --overlay: the effect's handles drawn over the input as a window shows them.
#pragma once

#include "image_io.h"
#include "options.h"

namespace lumora::host {
class Host;
class EffectInstance;
}  // namespace lumora::host

namespace lumora::render {

// Writes the frame with the effect's handles drawn over it as the window
// shows them, over the input image read at 8 bits, to --overlay's file.
void writeOverlay(host::Host& host, host::EffectInstance& inst, const RenderOptions& o, InputImage& image);

}  // namespace lumora::render
