// Window pictures through Cairo (overlay.h).
#include "lumora_host/overlay.h"

#include "lumora_host/composition.h"
#include "lumora_host/instance.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace lumora::host {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo's image surfaces hold premultiplied native-endian 0xAARRGGBB words.
SurfacePtr surfaceOf(const Picture& p) {
    // On failure Cairo returns a surface in an error state rather than null, hence the status
    // check.
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height), cairo_surface_destroy);
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw HostError("Cairo could not make a surface");
    // Direct pixel access needs a flush before it; cairo_surface_mark_dirty after the writes tells
    // Cairo the bytes changed.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int const stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < p.height; ++y) {
        // Rows are stride bytes apart, which can exceed width × 4. Multiplying in ptrdiff_t keeps
        // y × stride from overflowing int on tall pictures.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.pixel(x, y);
            std::uint32_t const a = q[3];
            // Premultiplies with rounding: red 200 at alpha 128 gives (200 × 128 + 127) / 255 =
            // 100.
            auto pre = [&](std::uint32_t c) { return (c * a + 127) / 255; };
            // Picture bytes are red, green, blue, alpha. They are packed as 0xAARRGGBB and stored
            // as a native word, matching Cairo's native-endian layout.
            row[x] = (a << 24) | (pre(q[0]) << 16) | (pre(q[1]) << 8) | pre(q[2]);
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Reverses surfaceOf and assumes the surface is at least the picture's size.
void copyBack(cairo_surface_t* s, Picture& p) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int const stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        auto const* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            std::uint32_t const w = row[x];
            std::uint32_t const a = w >> 24;
            // Un-premultiplies with rounding and caps the result at 255: premultiplied 100 at
            // alpha 128 gives (25500 + 64) / 128 = 199. A pixel with alpha 0 comes back with all
            // colour channels 0.
            auto un = [&](std::uint32_t c) {
                return static_cast<std::uint8_t>(
                    a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            };
            std::uint8_t* q = p.pixel(x, y);
            q[0] = un((w >> 16) & 0xFF);
            q[1] = un((w >> 8) & 0xFF);
            q[2] = un(w & 0xFF);
            q[3] = static_cast<std::uint8_t>(a);
        }
    }
}

// cairo_create likewise returns a context in an error state rather than null.
ContextPtr contextOf(cairo_surface_t* s) {
    ContextPtr c(cairo_create(s), cairo_destroy);
    if (cairo_status(c.get()) != CAIRO_STATUS_SUCCESS) throw HostError("Cairo could not make a context");
    return c;
}

// Object numbers are 1-based indexes into drawing.objects. Zero, a number past the end, or an
// object of another kind gives null, and callers then skip the operation.
const DrawObject* objectAt(const Drawing& d, int number, DrawObject::Kind kind) {
    if (number < 1 || number > static_cast<int>(d.objects.size())) return nullptr;
    const DrawObject& o = d.objects[static_cast<std::size_t>(number - 1)];
    return o.kind == kind ? &o : nullptr;
}

void setColor(cairo_t* c, const DRAWBOT_ColorRGBA& k) {
    cairo_set_source_rgba(c, k.red, k.green, k.blue, k.alpha);
}

// A recorded path as Cairo's current path.
void tracePath(cairo_t* c, const DrawObject& path) {
    cairo_new_path(c);
    std::size_t i = 0;
    auto next = [&] { return i < path.points.size() ? static_cast<double>(path.points[i++]) : 0.0; };
    for (char s : path.segments) {
        switch (s) {
            case 'M': {
                double const x = next(), y = next();
                cairo_move_to(c, x, y);
                break;
            }
            case 'L': {
                double const x = next(), y = next();
                cairo_line_to(c, x, y);
                break;
            }
            case 'C': {
                double const x1 = next(), y1 = next(), x2 = next(), y2 = next(), x3 = next(), y3 = next();
                cairo_curve_to(c, x1, y1, x2, y2, x3, y3);
                break;
            }
            case 'R': {
                double const x = next(), y = next(), w = next(), h = next();
                cairo_rectangle(c, x, y, w, h);
                break;
            }
            case 'Z': cairo_close_path(c); break;
            default: break;
        }
    }
}

std::string utf8Of(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one forms one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate becomes U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        // The byte count follows the code point's range: below 0x80 one byte, below 0x800 two,
        // below 0x10000 three, else four. For example, U+00E9 gives C3 A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Draws the layer as one of the two windows shows it. The output has the window's size and is
// filled with the background. The layer goes through the view's pan and zoom, and in the
// composition window also through the layer's placement. Both checks throw before any drawing.
Picture windowPicture(const EffectInstance& inst, PF_WindowType window, const Picture& layer) {
    if (window != PF_Window_COMP && window != PF_Window_LAYER) {
        throw HostError("only the composition and layer windows show the layer");
    }
    if (layer.width != inst.layer().width || layer.height != inst.layer().height) {
        throw HostError("the layer picture is not the layer's size");
    }
    PF_Point const size = inst.windowSize(window);
    Picture out(size.h, size.v);
    SurfacePtr target = surfaceOf(out);
    ContextPtr c = contextOf(target.get());
    cairo_set_source_rgb(c.get(), kWindowBackground, kWindowBackground, kWindowBackground);
    cairo_paint(c.get());
    const WindowView& v = inst.view(window);
    // Cairo applies these transforms to a layer point in reverse order: minus anchor, scale,
    // rotate, plus position, zoom, plus view origin. With anchor (50,50), position (100,100),
    // scale 1, no rotation, zoom 2 and origin (0,0), layer pixel (50,50) lands at window
    // (200,200).
    cairo_translate(c.get(), v.origin.x, v.origin.y);
    cairo_scale(c.get(), v.zoom, v.zoom);
    if (window == PF_Window_COMP) {
        const LayerPlacement& p = inst.composition().layer;
        // A zero scale would give Cairo a non-invertible matrix, which puts the context in an
        // error state. Returning here keeps just the background.
        if (p.scale.x == 0 || p.scale.y == 0) {  // a flattened layer shows nothing
            copyBack(target.get(), out);
            return out;
        }
        cairo_translate(c.get(), p.position.x, p.position.y);
        // Rotation is held in degrees; Cairo takes radians.
        cairo_rotate(c.get(), p.rotation * std::numbers::pi / 180.0);
        cairo_scale(c.get(), p.scale.x, p.scale.y);
        cairo_translate(c.get(), -p.anchor.x, -p.anchor.y);
    }
    SurfacePtr source = surfaceOf(layer);
    cairo_set_source_surface(c.get(), source.get(), 0, 0);
    // The layer is sampled bilinearly when zoomed, scaled or rotated. It sits at (0,0) in layer
    // coordinates.
    cairo_pattern_set_filter(cairo_get_source(c.get()), CAIRO_FILTER_BILINEAR);
    cairo_paint(c.get());
    copyBack(target.get(), out);
    return out;
}

// Replays the recorded operations in order on a copy of the picture, then copies the result back,
// so the existing pixels show under the drawing. A picture with no area is left untouched and no
// surface is created.
void paintDrawing(const Drawing& drawing, Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
    SurfacePtr target = surfaceOf(picture);
    ContextPtr c = contextOf(target.get());
    // GOOD antialiasing holds until an AntiAlias operation changes it. Only the None policy turns
    // it off; any other value gives GOOD.
    cairo_set_antialias(c.get(), CAIRO_ANTIALIAS_GOOD);
    for (const DrawOp& op : drawing.ops) {
        switch (op.kind) {
            // cairo_save and cairo_restore cover the source colour, antialiasing, fill rule, line
            // width, font and transform.
            case DrawOp::Kind::PushState: cairo_save(c.get()); break;
            case DrawOp::Kind::PopState: cairo_restore(c.get()); break;
            case DrawOp::Kind::AntiAlias:
                cairo_set_antialias(c.get(), op.value == kDRAWBOT_AntiAliasPolicy_None
                                                 ? CAIRO_ANTIALIAS_NONE
                                                 : CAIRO_ANTIALIAS_GOOD);
                break;
            case DrawOp::Kind::PaintRect:
                setColor(c.get(), op.color);
                cairo_rectangle(c.get(), op.rect.left, op.rect.top, op.rect.width, op.rect.height);
                cairo_fill(c.get());
                break;
            case DrawOp::Kind::StrokePath: {
                const DrawObject* pen = objectAt(drawing, op.object, DrawObject::Kind::Pen);
                const DrawObject* path = objectAt(drawing, op.secondObject, DrawObject::Kind::Path);
                // An operation whose numbers do not name a pen and a path is skipped without
                // error. Fills and text follow the same rule with their own kinds.
                if (pen == nullptr || path == nullptr) break;
                tracePath(c.get(), *path);
                setColor(c.get(), pen->color);
                cairo_set_line_width(c.get(), pen->size);
                cairo_stroke(c.get());
                break;
            }
            case DrawOp::Kind::FillPath: {
                const DrawObject* brush = objectAt(drawing, op.object, DrawObject::Kind::Brush);
                const DrawObject* path = objectAt(drawing, op.secondObject, DrawObject::Kind::Path);
                if (brush == nullptr || path == nullptr) break;
                tracePath(c.get(), *path);
                // Only the EvenOdd fill type selects even-odd; every other value fills by winding.
                cairo_set_fill_rule(c.get(), op.value == kDRAWBOT_FillType_EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                   : CAIRO_FILL_RULE_WINDING);
                setColor(c.get(), brush->color);
                cairo_fill(c.get());
                break;
            }
            case DrawOp::Kind::DrawString: {
                const DrawObject* brush = objectAt(drawing, op.object, DrawObject::Kind::Brush);
                const DrawObject* font = objectAt(drawing, op.secondObject, DrawObject::Kind::Font);
                if (brush == nullptr || font == nullptr) break;
                std::string const text = utf8Of(op.text);
                // The face is always the generic sans-serif; only the size comes from the font
                // object.
                cairo_select_font_face(c.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                       CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(c.get(), font->size);
                cairo_text_extents_t ext{};
                cairo_text_extents(c.get(), text.c_str(), &ext);
                double x = op.origin.x;
                // Alignment moves the start left by the text's advance width: half for centred,
                // all for right-aligned. An advance of 40 at origin x 100 starts at 80 or 60.
                // origin.y is the baseline.
                if (op.alignment == kDRAWBOT_TextAlignment_Center) x -= ext.x_advance / 2;
                if (op.alignment == kDRAWBOT_TextAlignment_Right) x -= ext.x_advance;
                setColor(c.get(), brush->color);
                cairo_move_to(c.get(), x, op.origin.y);
                cairo_show_text(c.get(), text.c_str());
                // cairo_show_text leaves a current point after the text; clearing the path keeps
                // it out of the next operation.
                cairo_new_path(c.get());
                break;
            }
            // Flush needs no work, since everything is drawn on the surface and copied back once
            // at the end.
            case DrawOp::Kind::Flush: break;
        }
    }
    copyBack(target.get(), picture);
}

}  // namespace lumora::host
