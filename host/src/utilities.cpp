// The in-data utility callbacks: pixel copy and fill, the handle functions,
// the ANSI maths and bounded text.
#include "host_private.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lumora::host {

using detail::callErr;
using detail::callValue;
using detail::ptrArg;

namespace {

// Fallback for text callbacks when dest lies neither in a handle block nor in the current
// return_msg.
constexpr std::size_t kDefaultTextBound = 256;

// A null color fills with all-zero pixels and a null rect means the whole world. The rect is
// clipped to the world, and an empty result or null data is a no-op.
PF_Err fill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
    return callErr("fill", {ptrArg(rect), ptrArg(world)}, {}, [&](HostTables& h) -> PF_Err {
        if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        PF_Pixel c = color ? *color : PF_Pixel{0, 0, 0, 0};
        PF_Rect r = clipTo(rect ? *rect : PF_Rect{0, 0, world->width, world->height}, world);
        if (r.right <= r.left || r.bottom <= r.top || world->data == nullptr) return PF_Err_NONE;
        auto to16 = [](A_u_char v) {
            // Rounds v*32768/255 to nearest, since 16-bit white is 32768 here: 255 gives
            // (255*65536+255)/510 = 32768, and 1 gives 65791/510 = 129.
            return static_cast<A_u_short>((static_cast<unsigned>(v) * 32768u * 2u + 255u) / 510u);
        };
        auto tof = [](A_u_char v) { return static_cast<float>(v) / 255.0f; };
        PF_PixelFormat f = formatOf(h, world);
        PF_Pixel16 const c16{to16(c.alpha), to16(c.red), to16(c.green), to16(c.blue)};
        PF_PixelFloat const cf{tof(c.alpha), tof(c.red), tof(c.green), tof(c.blue)};
        long long const rows = r.bottom - r.top;
        // The total bytes written decide whether forRowRanges splits the rows over the workers.
        std::size_t const bytes = static_cast<std::size_t>(rows * (r.right - r.left)) * pixelSize(f);
        forRowRanges(h, rows, bytes, [&](long long first, long long last) {
            // first and last count from 0, so rows are offset by r.top.
            for (long long y = r.top + first; y < r.top + last; ++y) {
                char* row =
                    reinterpret_cast<char*>(world->data) + static_cast<std::ptrdiff_t>(y) * world->rowbytes;
                if (f == PF_PixelFormat_ARGB64) {
                    std::fill(reinterpret_cast<PF_Pixel16*>(row) + r.left,
                              reinterpret_cast<PF_Pixel16*>(row) + r.right, c16);
                } else if (f == PF_PixelFormat_ARGB128) {
                    std::fill(reinterpret_cast<PF_PixelFloat*>(row) + r.left,
                              reinterpret_cast<PF_PixelFloat*>(row) + r.right, cf);
                } else {
                    std::fill(reinterpret_cast<PF_Pixel*>(row) + r.left,
                              reinterpret_cast<PF_Pixel*>(row) + r.right, c);
                }
            }
        });
        return PF_Err_NONE;
    });
}

// Copies pixels between worlds of one format. A null rect is the whole world.
// Two given rects of different sizes scale (resample.cpp); with a null rect
// the copied size is the smaller of the two in each direction, from their
// top-left corners. The area is clipped to both worlds; a clip on one side
// moves the other side along, so pixels never shift.
PF_Err copy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r, PF_Rect* dst_r) {
    return callErr("copy", {ptrArg(src), ptrArg(dst)}, {}, [&](HostTables& h) -> PF_Err {
        if (src == nullptr || dst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        PF_PixelFormat f = formatOf(h, src);
        if (f != formatOf(h, dst)) return PF_Err_BAD_CALLBACK_PARAM;
        PF_Rect s = src_r ? *src_r : PF_Rect{0, 0, src->width, src->height};
        PF_Rect d = dst_r ? *dst_r : PF_Rect{0, 0, dst->width, dst->height};
        long long sw = static_cast<long long>(s.right) - s.left,
                  sh = static_cast<long long>(s.bottom) - s.top;
        long long dw = static_cast<long long>(d.right) - d.left,
                  dh = static_cast<long long>(d.bottom) - d.top;
        // Resampling happens only when both rects are given. With one of them null, the sizes may
        // differ, and the smaller extent is copied unscaled.
        if (src_r && dst_r && (sw != dw || sh != dh)) return scaledCopy(h, src, s, dst, d, f);
        long long w = std::min(sw, dw), hgt = std::min(sh, dh);
        long long sx = s.left, sy = s.top, dx = d.left, dy = d.top;
        // Clip the start to both worlds, then the extent.
        long long shiftX = std::max({0LL, -sx, -dx}), shiftY = std::max({0LL, -sy, -dy});
        sx += shiftX, dx += shiftX, w -= shiftX;
        sy += shiftY, dy += shiftY, hgt -= shiftY;
        w = std::min({w, src->width - sx, dst->width - dx});
        hgt = std::min({hgt, src->height - sy, dst->height - dy});
        // An empty area returns before the data check, so a fully clipped copy succeeds even with
        // null data.
        if (w <= 0 || hgt <= 0) return PF_Err_NONE;
        if (src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto ps = static_cast<long long>(pixelSize(f));
        // memmove, because source and destination rows may overlap within one block.
        auto line = [&](long long y) {
            std::memmove(reinterpret_cast<char*>(dst->data) + (dy + y) * dst->rowbytes + dx * ps,
                         reinterpret_cast<const char*>(src->data) + (sy + y) * src->rowbytes + sx * ps,
                         static_cast<std::size_t>(w * ps));
        };
        // Rows overlap only within one block of memory; go against the shift.
        bool upward = reinterpret_cast<char*>(dst->data) + dy * dst->rowbytes >
                      reinterpret_cast<const char*>(src->data) + sy * src->rowbytes;
        // The bytes each side spans; a view shares memory with the world it views.
        auto span = [&](const PF_EffectWorld* wld, long long x0, long long y0) {
            // Runs from the first byte of the first row to one past the last pixel of the last
            // row, gaps between rows included.
            auto first = reinterpret_cast<std::uintptr_t>(wld->data) +
                         static_cast<std::uintptr_t>(y0 * wld->rowbytes + x0 * ps);
            return std::pair{first, first + static_cast<std::uintptr_t>((hgt - 1) * wld->rowbytes + w * ps)};
        };
        auto const [s0, s1] = span(src, sx, sy);
        auto const [d0, d1] = span(dst, dx, dy);
        // Disjoint spans let rows run in parallel. Otherwise rows go one at a time, bottom-up when
        // the destination starts later in memory, so no source row is overwritten before it is
        // read.
        if (s1 <= d0 || d1 <= s0) {  // apart: rows in any order
            forRowRanges(h, hgt, static_cast<std::size_t>(hgt * w * ps),
                         [&](long long first, long long last) {
                             for (long long y = first; y < last; ++y) line(y);
                         });
        } else if (upward) {
            for (long long y = hgt - 1; y >= 0; --y) line(y);
        } else {
            for (long long y = 0; y < hgt; ++y) line(y);
        }
        return PF_Err_NONE;
    });
}

// Bytes a host text callback may write at dest.
std::size_t textBound(HostTables& h, const char* dest) {
    // A nonzero count means dest lies inside a handle block, and that block's remaining bytes
    // bound the write.
    if (std::size_t n = h.bytesLeftInHandleBlock(dest)) return n;
    if (PF_OutData* out = h.currentOutData()) {
        // Inside the current out data's return_msg, the bound runs to its end: dest at return_msg
        // + 10 gets sizeof(return_msg) - 10 bytes.
        if (dest >= out->return_msg && dest < out->return_msg + sizeof(out->return_msg)) {
            return static_cast<std::size_t>(out->return_msg + sizeof(out->return_msg) - dest);
        }
    }
    return kDefaultTextBound;
}

int hostSprintf(A_char* buffer, const A_char* format, ...) {
    va_list ap;
    // va_start and va_end must stay in this variadic function; the lambda only uses ap while this
    // frame holds it.
    va_start(ap, format);
    int n = callValue<int>("sprintf", -1, {}, format ? format : "", [&](HostTables& h) -> int {
        if (buffer == nullptr || format == nullptr) return -1;
        // vsnprintf writes at most bound - 1 characters plus the terminator. It returns the length
        // the full text would have had, which may exceed what was written.
        int written = std::vsnprintf(buffer, textBound(h, buffer), format, ap);
        return written;
    });
    va_end(ap);
    return n;
}

A_char* hostStrcpy(A_char* dest, const A_char* src) {
    return callValue<A_char*>("strcpy", dest, {}, src ? src : "", [&](HostTables& h) -> A_char* {
        if (dest == nullptr) return dest;
        std::size_t bound = textBound(h, dest);
        // Capping the length at bound - 1 leaves room for the terminator, and longer text is cut.
        // A null src writes an empty string, and memmove lets dest and src overlap.
        std::size_t n = src ? strnlen(src, bound - 1) : 0;
        if (n > 0) std::memmove(dest, src, n);
        dest[n] = '\0';
        return dest;
    });
}

}  // namespace

// Fills the utility table with this file's functions and the handle callbacks. Each ANSI entry is
// a captureless lambda that converts to a plain function pointer and forwards to the std maths
// function.
void installUtilCallbacks(PF_UtilCallbacks& u) {
    u.copy = copy;
    u.fill = fill;
    u.transfer_rect = transferRect;
    u.host_new_handle = hostNewHandle;
    u.host_lock_handle = hostLockHandle;
    u.host_unlock_handle = hostUnlockHandle;
    u.host_dispose_handle = hostDisposeHandle;
    u.host_get_handle_size = hostGetHandleSize;
    u.host_resize_handle = hostResizeHandle;
    PF_ANSICallbacks& a = u.ansi;
    a.atan = [](A_FpLong x) { return std::atan(x); };
    a.atan2 = [](A_FpLong y, A_FpLong x) { return std::atan2(y, x); };
    a.ceil = [](A_FpLong x) { return std::ceil(x); };
    a.cos = [](A_FpLong x) { return std::cos(x); };
    a.exp = [](A_FpLong x) { return std::exp(x); };
    a.fabs = [](A_FpLong x) { return std::fabs(x); };
    a.floor = [](A_FpLong x) { return std::floor(x); };
    a.fmod = [](A_FpLong x, A_FpLong y) { return std::fmod(x, y); };
    a.hypot = [](A_FpLong x, A_FpLong y) { return std::hypot(x, y); };
    a.log = [](A_FpLong x) { return std::log(x); };
    a.log10 = [](A_FpLong x) { return std::log10(x); };
    a.pow = [](A_FpLong x, A_FpLong y) { return std::pow(x, y); };
    a.sin = [](A_FpLong x) { return std::sin(x); };
    a.sqrt = [](A_FpLong x) { return std::sqrt(x); };
    a.tan = [](A_FpLong x) { return std::tan(x); };
    a.sprintf = hostSprintf;
    a.strcpy = hostStrcpy;
    a.asin = [](A_FpLong x) { return std::asin(x); };
    a.acos = [](A_FpLong x) { return std::acos(x); };
}

}  // namespace lumora::host
