/*
 * Draws an effect instance's on-screen handles over the input image and writes the result as an
 * 8-bit file. The instance's view is set, then the overlay is drawn. The input is read into an
 * ARGB host world, copied into an RGBA Picture, and turned into the window's picture by
 * windowPicture. That picture is painted with the drawing and copied back into an ARGB world for
 * writing.
 */
#include "overlay_write.h"

#include "host_text.h"
#include "image_library.h"
#include "lumora_host/instance.h"
#include "lumora_host/overlay.h"
#include "memory_check.h"

#include <cstdint>

namespace lumora::render {

using namespace lumora::host;

namespace {
// The handles' picture is written at 8 bits per channel.
constexpr int kOverlayDepth = 8;
}  // namespace

void writeOverlay(Host& host, EffectInstance& inst, const RenderOptions& o, InputImage& image) {
    // The view must be set before drawOverlay so the drawing is made for the chosen window at
    // --zoom.
    inst.setView(o.window, WindowView{o.zoom, {}});
    EventResult const r = inst.drawOverlay(o.window);
    // On failure the function throws before the output file is prepared, so no file is produced.
    if (r.err != PF_Err_NONE) {
        throw RenderError(o.effect + ": drawing the handles failed with " + errText(r.err) +
                          "; nothing written");
    }
    const ImageInfo& info = image.info();
    World pixels(host, info.width, info.height, PF_PixelFormat_ARGB32);
    image.read(*pixels.get(), PF_PixelFormat_ARGB32);
    Picture layer(info.width, info.height);
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x) {
            const PF_Pixel& p = *pixels.pixel<PF_Pixel>(x, y);
            std::uint8_t* q = layer.pixel(x, y);
            // PF_Pixel holds alpha among its fields, while the Picture stores R, G, B, A in that
            // byte order; the copy back below reverses this.
            q[0] = p.red;
            q[1] = p.green;
            q[2] = p.blue;
            q[3] = p.alpha;
        }
    }
    Picture window = windowPicture(inst, o.window, layer);
    paintDrawing(r.drawing, window);
    World out(host, window.width, window.height, PF_PixelFormat_ARGB32);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const std::uint8_t* q = window.pixel(x, y);
            *out.pixel<PF_Pixel>(x, y) = PF_Pixel{q[3], q[0], q[1], q[2]};
        }
    }
    std::unique_ptr<OutputFile> file = imageFiles().prepareOutput(o.overlay);
    // The size check uses the window picture's size, which can differ from the input image's size.
    checkWrite(host, o.overlay, window.width, window.height,
               file->writingBytes(window.width, window.height, kOverlayDepth));
    file->write(*out.get(), PF_PixelFormat_ARGB32, Layout{});
}

}  // namespace lumora::render
