// The Drawbot suites and "PF Effect Custom UI Suite": a draw event's drawing
// reference leads to the recording of that event, and every supplier, path
// and surface call is written into it. References are only good during
// their event; anything else answers 516.
#include "host_private.h"
#include "lumora_host/drawbot.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

// Released objects stay in the vector so that object numbers held by recorded ops keep their
// meaning; only unreleased ones count.
int Drawing::liveObjects() const {
    int n = 0;
    for (const DrawObject& o : objects) n += o.released ? 0 : 1;
    return n;
}

// Object numbers in an op are 1-based indexes into objects: the brush number supplies the colour
// and the font number the size; a number out of range leaves that field at its Text default.
std::vector<Drawing::Text> Drawing::texts() const {
    std::vector<Text> out;
    for (const DrawOp& op : ops) {
        if (op.kind != DrawOp::Kind::DrawString) continue;
        Text t;
        t.text = op.text;
        if (op.object >= 1 && op.object <= static_cast<int>(objects.size())) {
            t.color = objects[static_cast<std::size_t>(op.object - 1)].color;
        }
        if (op.secondObject >= 1 && op.secondObject <= static_cast<int>(objects.size())) {
            t.fontSize = objects[static_cast<std::size_t>(op.secondObject - 1)].size;
        }
        t.origin = op.origin;
        t.alignment = op.alignment;
        t.truncation = op.truncation;
        t.truncationWidth = op.truncationWidth;
        out.push_back(t);
    }
    return out;
}

namespace {

// The draw event running now: its context and its recording, the tags its
// references point at, and its objects by reference.
struct ActiveDrawing {
    // The draw event this state belongs to; getDrawingReference hands out a reference only for
    // this exact context.
    PF_ContextH context = nullptr;
    Drawing* drawing = nullptr;
    // The three tags' values are never read: their addresses are the draw, supplier and surface
    // references, so each reference is distinct and tied to this one event's state.
    char drawTag = 0;
    char supplierTag = 0;
    char surfaceTag = 0;
    // Each element holds its object's 1-based number, and the element's address is the object's
    // reference; a deque keeps earlier elements in place when new ones are pushed at the back,
    // where a vector could move them.
    std::deque<int> objectTags;  // stable addresses: a reference points at its object's number
};

// Guards g_active and the recording behind it; every suite call below takes it through locked, and
// DrawScope takes it to publish or withdraw its state.
std::mutex g_mutex;
// At most one event is active; a newer DrawScope replaces the older one's state here.
ActiveDrawing* g_active = nullptr;

DRAWBOT_DrawRef drawRefOf(ActiveDrawing& a) { return reinterpret_cast<DRAWBOT_DrawRef>(&a.drawTag); }
DRAWBOT_SupplierRef supplierRefOf(ActiveDrawing& a) {
    return reinterpret_cast<DRAWBOT_SupplierRef>(&a.supplierTag);
}
DRAWBOT_SurfaceRef surfaceRefOf(ActiveDrawing& a) {
    return reinterpret_cast<DRAWBOT_SurfaceRef>(&a.surfaceTag);
}

// The recording behind a reference of the running event, or null.
Drawing* drawingFor(const void* ref, const char ActiveDrawing::*tag) {
    // The tag member selects which kind of reference is expected, so a draw reference passed where
    // a supplier or surface is wanted does not match.
    if (g_active == nullptr || ref != &(g_active->*tag)) return nullptr;
    return g_active->drawing;
}

// The object behind a reference of the running event (null when it is no
// live object of the kind asked for; any kind when `kind` is null).
DrawObject* objectFor(DRAWBOT_ObjectRef ref, const DrawObject::Kind* kind = nullptr) {
    // Scans every object reference of the event, comparing addresses; the number stored at the
    // match minus one is the object's index in the recording.
    if (g_active == nullptr || ref == nullptr) return nullptr;
    for (int& tag : g_active->objectTags) {
        if (reinterpret_cast<const void*>(&tag) != ref) continue;
        DrawObject& o = g_active->drawing->objects[static_cast<std::size_t>(tag - 1)];
        if (o.released || (kind != nullptr && o.kind != *kind)) return nullptr;
        return &o;
    }
    return nullptr;
}

// Reads the number a reference points at; callers only do so after objectFor has accepted the same
// reference.
int numberOf(DRAWBOT_ObjectRef ref) { return *reinterpret_cast<const int*>(ref); }

// Makes an object into the running event's recording.
PF_Err newObject(DRAWBOT_SupplierRef supplier, DrawObject object, DRAWBOT_ObjectRef* out) {
    // The out value is cleared first, so a failed call leaves the caller holding null.
    if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *out = nullptr;
    Drawing* d = drawingFor(supplier, &ActiveDrawing::supplierTag);
    if (d == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    d->objects.push_back(object);
    // The number is the vector's size after the push, i.e. the 1-based index: the third object
    // gets 3 and lives at index 2.
    g_active->objectTags.push_back(static_cast<int>(d->objects.size()));
    *out = reinterpret_cast<DRAWBOT_ObjectRef>(&g_active->objectTags.back());
    return PF_Err_NONE;
}

// Runs the body through callErr with g_mutex held for its whole length, so concurrent calls and a
// scope ending on another thread cannot interleave with it.
template <class Body>
PF_Err locked(const char* name, std::vector<long long> args, Body&& body) {
    return callErr(name, std::move(args), {}, [&](HostTables&) -> PF_Err {
        std::lock_guard lock(g_mutex);
        return body();
    });
}

// The overlay theme's foreground: a pale yellow that stands out over most
// footage, as the host's own overlays do.
constexpr DRAWBOT_ColorRGBA kOverlayForeground{1.0f, 1.0f, 0.6f, 1.0f};

// ---- "PF Effect Custom UI Suite"

PF_Err getDrawingReference(const PF_ContextH context, DRAWBOT_DrawRef* out) {
    // Only the context of the event now running gets a reference; any other, or a call with no
    // event running, fails and leaves null.
    return locked("PF_GetDrawingReference", {ptrArg(context)}, [&]() -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        if (g_active == nullptr || context == nullptr || context != g_active->context)
            return PF_Err_BAD_CALLBACK_PARAM;
        *out = drawRefOf(*g_active);
        return PF_Err_NONE;
    });
}

// ---- "PF Effect Custom UI Overlay Theme Suite"

PF_Err getPreferredForegroundColor(DRAWBOT_ColorRGBA* out) {
    // Needs no event and no lock: the answer is the same constant every time.
    return callErr("PF_GetPreferredForegroundColor", {}, {}, [&](HostTables&) -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = kOverlayForeground;
        return PF_Err_NONE;
    });
}

// ---- "DRAWBOT Draw Suite"

DRAWBOT_Err getSupplier(DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* out) {
    // The supplier handed back belongs to the same event as the draw reference, so it fails once
    // that event ends.
    return locked("GetSupplier", {ptrArg(ref)}, [&]() -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        if (drawingFor(ref, &ActiveDrawing::drawTag) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = supplierRefOf(*g_active);
        return PF_Err_NONE;
    });
}

// Checked the same way as getSupplier; the surface is the target of every recorded operation.
DRAWBOT_Err getSurface(DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* out) {
    return locked("GetSurface", {ptrArg(ref)}, [&]() -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        if (drawingFor(ref, &ActiveDrawing::drawTag) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = surfaceRefOf(*g_active);
        return PF_Err_NONE;
    });
}

// ---- "DRAWBOT Supplier Suite"

DRAWBOT_Err newPen(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size,
                   DRAWBOT_PenRef* out) {
    // The colour is copied into the object, so the caller's struct need not outlive the call; the
    // size is recorded as given.
    return locked("NewPen", {}, [&]() -> PF_Err {
        if (color == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        DrawObject o;
        o.kind = DrawObject::Kind::Pen;
        o.color = *color;
        o.size = size;
        return newObject(supplier, o, out);
    });
}

DRAWBOT_Err newBrush(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, DRAWBOT_BrushRef* out) {
    return locked("NewBrush", {}, [&]() -> PF_Err {
        if (color == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        DrawObject o;
        o.kind = DrawObject::Kind::Brush;
        o.color = *color;
        return newObject(supplier, o, out);
    });
}

// Any supplier of the running event reports text support; recorded strings come back through
// Drawing::texts.
DRAWBOT_Err supportsText(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* out) {
    return locked("SupportsText", {}, [&]() -> PF_Err {
        if (out == nullptr || drawingFor(supplier, &ActiveDrawing::supplierTag) == nullptr) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        *out = 1;
        return PF_Err_NONE;
    });
}

// The size of the host's effect-controls text.
constexpr float kDefaultFontSize = 11.0f;

// Valid only with the running event's supplier, though the value never depends on it.
DRAWBOT_Err getDefaultFontSize(DRAWBOT_SupplierRef supplier, float* out) {
    return locked("GetDefaultFontSize", {}, [&]() -> PF_Err {
        if (out == nullptr || drawingFor(supplier, &ActiveDrawing::supplierTag) == nullptr) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        *out = kDefaultFontSize;
        return PF_Err_NONE;
    });
}

// The size is recorded as given; texts later reads it back through the font's number.
DRAWBOT_Err newDefaultFont(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* out) {
    return locked("NewDefaultFont", {}, [&]() -> PF_Err {
        DrawObject o;
        o.kind = DrawObject::Kind::Font;
        o.size = size;
        return newObject(supplier, o, out);
    });
}

// A path starts with no segments; the Path Suite calls below append to it.
DRAWBOT_Err newPath(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* out) {
    return locked("NewPath", {}, [&]() -> PF_Err {
        DrawObject o;
        o.kind = DrawObject::Kind::Path;
        return newObject(supplier, o, out);
    });
}

// Marks the object released without removing it; later calls that pass the same reference fail, a
// second release included.
DRAWBOT_Err releaseObject(DRAWBOT_ObjectRef ref) {
    return locked("ReleaseObject", {ptrArg(ref)}, [&]() -> PF_Err {
        DrawObject* o = objectFor(ref);
        if (o == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        o->released = true;
        return PF_Err_NONE;
    });
}

// ---- "DRAWBOT Path Suite"

constexpr DrawObject::Kind kPath = DrawObject::Kind::Path;

// segments and points run in parallel: M and L add 2 numbers, C 6, R 4 and Z none, so a reader
// walks points by each letter's count; moveTo then lineTo gives "ML" and four numbers.
PF_Err addSegment(DRAWBOT_PathRef path, char segment, std::initializer_list<float> numbers) {
    DrawObject* p = objectFor(path, &kPath);
    if (p == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    p->segments.push_back(segment);
    p->points.insert(p->points.end(), numbers);
    return PF_Err_NONE;
}

DRAWBOT_Err moveTo(DRAWBOT_PathRef path, float x, float y) {
    return locked("MoveTo", {}, [&] { return addSegment(path, 'M', {x, y}); });
}

DRAWBOT_Err lineTo(DRAWBOT_PathRef path, float x, float y) {
    return locked("LineTo", {}, [&] { return addSegment(path, 'L', {x, y}); });
}

DRAWBOT_Err bezierTo(DRAWBOT_PathRef path, float x1, float y1, float x2, float y2, float x3, float y3) {
    return locked("BezierTo", {}, [&] { return addSegment(path, 'C', {x1, y1, x2, y2, x3, y3}); });
}

// The rectangle is stored as left, top, width, height, not as two corners.
DRAWBOT_Err addRect(DRAWBOT_PathRef path, const DRAWBOT_RectF32* r) {
    return locked("AddRect", {}, [&]() -> PF_Err {
        if (r == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        return addSegment(path, 'R', {r->left, r->top, r->width, r->height});
    });
}

DRAWBOT_Err closePath(DRAWBOT_PathRef path) {
    return locked("Close", {}, [&] { return addSegment(path, 'Z', {}); });
}

// ---- "DRAWBOT Surface Suite"

// Records one surface call of the running event.
PF_Err addOp(DRAWBOT_SurfaceRef surface, const DrawOp& op) {
    // Only the running event's surface reference is accepted; ops are appended in call order.
    Drawing* d = drawingFor(surface, &ActiveDrawing::surfaceTag);
    if (d == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    d->ops.push_back(op);
    return PF_Err_NONE;
}

// Every field other than the kind keeps its default, so each caller fills only what its kind uses.
DrawOp opOf(DrawOp::Kind kind) {
    DrawOp op;
    op.kind = kind;
    return op;
}

// Pushes and pops are only recorded; nothing checks that they pair up.
DRAWBOT_Err pushStateStack(DRAWBOT_SurfaceRef surface) {
    return locked("PushStateStack", {}, [&] { return addOp(surface, opOf(DrawOp::Kind::PushState)); });
}

DRAWBOT_Err popStateStack(DRAWBOT_SurfaceRef surface) {
    return locked("PopStateStack", {}, [&] { return addOp(surface, opOf(DrawOp::Kind::PopState)); });
}

// Colour and rectangle are copied into the op, so the caller's structs need not outlive the call.
DRAWBOT_Err paintRect(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color,
                      const DRAWBOT_RectF32* rect) {
    return locked("PaintRect", {}, [&]() -> PF_Err {
        if (color == nullptr || rect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        DrawOp op = opOf(DrawOp::Kind::PaintRect);
        op.color = *color;
        op.rect = *rect;
        return addOp(surface, op);
    });
}

// Named constants so objectFor can take the expected kind by address.
constexpr DrawObject::Kind kBrush = DrawObject::Kind::Brush;
constexpr DrawObject::Kind kPen = DrawObject::Kind::Pen;
constexpr DrawObject::Kind kFont = DrawObject::Kind::Font;

// Both objects must be live and of the right kind; the op keeps their numbers rather than
// pointers, and the fill type goes into value.
DRAWBOT_Err fillPath(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                     DRAWBOT_FillType fill) {
    return locked("FillPath", {fill}, [&]() -> PF_Err {
        if (objectFor(brush, &kBrush) == nullptr || objectFor(path, &kPath) == nullptr) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        DrawOp op = opOf(DrawOp::Kind::FillPath);
        op.object = numberOf(brush);
        op.secondObject = numberOf(path);
        op.value = fill;
        return addOp(surface, op);
    });
}

// Same checks as fillPath, with a pen in place of the brush.
DRAWBOT_Err strokePath(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path) {
    return locked("StrokePath", {}, [&]() -> PF_Err {
        if (objectFor(pen, &kPen) == nullptr || objectFor(path, &kPath) == nullptr)
            return PF_Err_BAD_CALLBACK_PARAM;
        DrawOp op = opOf(DrawOp::Kind::StrokePath);
        op.object = numberOf(pen);
        op.secondObject = numberOf(path);
        return addOp(surface, op);
    });
}

// Strings longer than this are refused rather than read on without end.
constexpr std::size_t kMaxStringUnits = 1 << 16;

// The string's length is counted before anything is copied; up to 65536 units are taken, and a
// string whose terminator is not found by then fails.
DRAWBOT_Err drawString(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                       const DRAWBOT_UTF16Char* string, const DRAWBOT_PointF32* origin,
                       DRAWBOT_TextAlignment alignment, DRAWBOT_TextTruncation truncation, float width) {
    return locked("DrawString", {alignment, truncation}, [&]() -> PF_Err {
        if (string == nullptr || origin == nullptr || objectFor(brush, &kBrush) == nullptr ||
            objectFor(font, &kFont) == nullptr) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        DrawOp op = opOf(DrawOp::Kind::DrawString);
        std::size_t n = 0;
        while (string[n] != 0) {
            if (++n > kMaxStringUnits) return PF_Err_BAD_CALLBACK_PARAM;
        }
        // The text is copied, so the caller's buffer may go away once the call returns.
        op.text.assign(reinterpret_cast<const char16_t*>(string), n);
        op.object = numberOf(brush);
        op.secondObject = numberOf(font);
        op.origin = *origin;
        op.alignment = alignment;
        op.truncation = truncation;
        op.truncationWidth = width;
        return addOp(surface, op);
    });
}

// The policy is recorded as given, without checking its range.
DRAWBOT_Err setAntiAliasPolicy(DRAWBOT_SurfaceRef surface, DRAWBOT_AntiAliasPolicy policy) {
    return locked("SetAntiAliasPolicy", {policy}, [&]() -> PF_Err {
        DrawOp op = opOf(DrawOp::Kind::AntiAlias);
        op.value = policy;
        return addOp(surface, op);
    });
}

// Recorded like any other op; nothing else happens on a flush.
DRAWBOT_Err flush(DRAWBOT_SurfaceRef surface) {
    return locked("Flush", {}, [&] { return addOp(surface, opOf(DrawOp::Kind::Flush)); });
}

// Each table lists its functions in the order of the suite struct's fields, which is how a caller
// finds them.
const PF_EffectCustomUISuite1 kCustomUISuite1 = {getDrawingReference};
const PF_EffectCustomUIOverlayThemeSuite1 kOverlayThemeSuite1 = {getPreferredForegroundColor};
const DRAWBOT_DrawbotSuite1 kDrawSuite1 = {getSupplier, getSurface};
const DRAWBOT_SupplierSuite1 kSupplierSuite1 = {newPen,         newBrush, supportsText, getDefaultFontSize,
                                                newDefaultFont, newPath,  releaseObject};
const DRAWBOT_SurfaceSuite1 kSurfaceSuite1 = {pushStateStack, popStateStack, paintRect,          fillPath,
                                              strokePath,     drawString,    setAntiAliasPolicy, flush};
const DRAWBOT_PathSuite1 kPathSuite1 = {moveTo, lineTo, bezierTo, addRect, closePath};

}  // namespace

// The new state is published under the lock and replaces any earlier event's, so that event's
// references stop matching from here on.
DrawScope::DrawScope(PF_ContextH context, Drawing& drawing) {
    auto* a = new ActiveDrawing;
    a->context = context;
    a->drawing = &drawing;
    std::lock_guard lock(g_mutex);
    g_active = a;
    state_ = a;
}

// Clears g_active only if it still holds this scope's state, so ending an older scope leaves a
// newer event running; after this, references of this event are refused.
DrawScope::~DrawScope() {
    auto* a = static_cast<ActiveDrawing*>(state_);
    std::lock_guard lock(g_mutex);
    if (g_active == a) g_active = nullptr;
    delete a;
}

// Registers all six tables; each points at a constant that lives as long as the program.
void installDrawbotSuites(HostTables& host) {
    host.registerSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, &kCustomUISuite1);
    host.registerSuite(kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1,
                       &kOverlayThemeSuite1);
    host.registerSuite(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &kDrawSuite1);
    host.registerSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &kSupplierSuite1);
    host.registerSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1, &kSurfaceSuite1);
    host.registerSuite(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &kPathSuite1);
}

}  // namespace lumora::host
