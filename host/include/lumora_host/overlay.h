// Pictures of the composition and layer windows: the layer as a window shows
// it, and what a draw event drew (a Drawbot recording) painted over it,
// anti-aliased, through Cairo. The pictures are for looking at and for
// pixel checks; nothing of the effects' renders passes through here.
#pragma once

#include "AE_EffectUI.h"
#include "lumora_host/drawbot.h"

#include <cstdint>
#include <vector>

namespace lumora::host {

class EffectInstance;

// 8-bit RGBA, straight alpha, rows top to bottom without padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4) {}
    std::uint8_t* pixel(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* pixel(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// The window of `inst` as it shows `layer` (the layer's pixels at full
// resolution, the instance's layer size): the window's size and its opaque
// background, the layer over it placed in its composition (composition
// window) and at the view's zoom and origin, bilinear. HostError for a
// layer picture of another size or a window other than the composition and
// layer windows.
Picture windowPicture(const EffectInstance& inst, PF_WindowType window, const Picture& layer);

// Paints `drawing` over `picture` (window pixels), anti-aliased unless the
// recording turned anti-aliasing off: strokes, fills, rectangles and text
// with the colours and sizes recorded.
void paintDrawing(const Drawing& drawing, Picture& picture);

// The window's background behind the layer: a dark grey.
inline constexpr double kWindowBackground = 0.16;

}  // namespace lumora::host
