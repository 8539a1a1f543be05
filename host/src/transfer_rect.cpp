// utils->transfer_rect: composites a rectangle of one world onto another with
// a transfer mode, opacity and alpha handling (transfer_modes.h).
#include "host_private.h"
#include "transfer_modes.h"

#include <algorithm>
#include <vector>

namespace lumora::host {

using compositing::Blend;
using compositing::blendFor;
using compositing::compositePixel;
using compositing::load;
using compositing::overlaps;
using compositing::Px;
using compositing::row;
using detail::callErr;
using detail::ptrArg;

namespace {

struct Area {
    long long sx, sy;  // first source pixel
    long long dx, dy;  // where it lands
    long long w, h;
};

// Composites rows [first, last) of the area; every pixel depends only on its
// own source and destination pixel and place, so rows may go in any order.
template <class P>
void transferRows(const Area& ar, const P* copy, const PF_EffectWorld* src, PF_EffectWorld* dst,
                  const Blend& bl, bool straightSource, long long first, long long last) {
    for (long long y = first; y < last; ++y) {
        const P* s = copy != nullptr ? copy + y * ar.w : row<P>(src, ar.sy + y) + ar.sx;
        P* d = row<P>(dst, ar.dy + y) + ar.dx;
        for (long long x = 0; x < ar.w; ++x) {
            Px sp = load(s[x]);
            if (!straightSource) {  // premultiplied source: back to straight colour
                if (sp.a != 0) {
                    sp.r /= sp.a;
                    sp.g /= sp.a;
                    sp.b /= sp.a;
                } else {
                    sp.r = sp.g = sp.b = 0;
                }
            }
            compositePixel(bl, sp, d[x], ar.dx + x, ar.dy + y);
        }
    }
}

template <class P>
PF_Err transfer(HostTables& h, const Area& ar, const PF_EffectWorld* src, PF_EffectWorld* dst,
                const Blend& bl, bool straightSource) {
    // A source that shares memory with the destination is read from a copy.
    std::vector<P> copy;
    SettleOnExit settle(h);
    // A view shares memory with the world it views; any overlap counts.
    bool shared = ar.w > 0 && ar.h > 0 && overlaps<P>(*src, *dst);
    if (shared) {
        std::uint64_t const bytes = static_cast<std::uint64_t>(ar.w * ar.h) * sizeof(P);
        if (!h.admitMemory(bytes, MemoryRefusal::Kind::Copy, static_cast<A_long>(ar.w),
                           static_cast<A_long>(ar.h), formatOf(h, src)))
            return PF_Err_OUT_OF_MEMORY;
        settle.add(bytes);
        copy.reserve(static_cast<std::size_t>(ar.w * ar.h));
        for (long long y = 0; y < ar.h; ++y) {
            const P* s = row<P>(src, ar.sy + y) + ar.sx;
            copy.insert(copy.end(), s, s + ar.w);
        }
    }
    const P* from = shared ? copy.data() : nullptr;
    // Bands of rows on the host's workers, as the world transform runs them:
    // one per 16384 pixels, at most four per worker.
    constexpr long long kPixelsPerBand = 1 << 14;
    const long long bands = std::min<long long>({ar.h, ar.w * ar.h / kPixelsPerBand + 1, 4LL * h.threads()});
    if (bands <= 1) {
        transferRows<P>(ar, from, src, dst, bl, straightSource, 0, ar.h);
        return PF_Err_NONE;
    }
    ThreadPool::Task band = [&](long i, int) {
        // Pure arithmetic on the two worlds: does not throw.
        transferRows<P>(ar, from, src, dst, bl, straightSource, ar.h * i / bands, ar.h * (i + 1) / bands);
    };
    h.pool().run(static_cast<long>(bands), band);
    return PF_Err_NONE;
}

}  // namespace

PF_Err transferRect(PF_ProgPtr, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                    const PF_Rect* src_rect, const PF_EffectWorld* src, const PF_CompositeMode* mode,
                    const PF_MaskWorld* mask, A_long dest_x, A_long dest_y, PF_EffectWorld* dst) {
    return callErr(
        "transfer_rect",
        {quality, m_flags, field, mode ? mode->xfer : -2, dest_x, dest_y, ptrArg(src), ptrArg(dst)}, {},
        [&](HostTables& h) -> PF_Err {
            if (src == nullptr || dst == nullptr || mode == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            if (mode->xfer < PF_Xfer_NONE || mode->xfer >= PF_Xfer_NUM_MODES)
                return PF_Err_BAD_CALLBACK_PARAM;
            if (mask != nullptr) return PF_Err_UNRECOGNIZED_PARAM_TYPE;  // masks are not offered
            PF_PixelFormat f = formatOf(h, src);
            if (f != formatOf(h, dst)) return PF_Err_BAD_CALLBACK_PARAM;
            if (mode->xfer == PF_Xfer_NONE) return PF_Err_NONE;

            // Source rect clipped to the source, then the landing place clipped
            // to the destination; both clips move the other side along.
            long long l = src_rect ? src_rect->left : 0, t = src_rect ? src_rect->top : 0;
            long long r = src_rect ? src_rect->right : src->width,
                      b = src_rect ? src_rect->bottom : src->height;
            long long dx = dest_x, dy = dest_y;
            if (l < 0) dx -= l, l = 0;
            if (t < 0) dy -= t, t = 0;
            r = std::min<long long>(r, src->width);
            b = std::min<long long>(b, src->height);
            if (dx < 0) l -= dx, dx = 0;
            if (dy < 0) t -= dy, dy = 0;
            r = std::min<long long>(r, l + (dst->width - dx));
            b = std::min<long long>(b, t + (dst->height - dy));
            if (r <= l || b <= t) return PF_Err_NONE;
            if (src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            Area ar{l, t, dx, dy, r - l, b - t};

            bool straight = (m_flags & PF_MF_Alpha_STRAIGHT) != 0;
            Blend bl = blendFor(*mode, f);
            switch (f) {
                case PF_PixelFormat_ARGB32: return transfer<PF_Pixel>(h, ar, src, dst, bl, straight);
                case PF_PixelFormat_ARGB64: return transfer<PF_Pixel16>(h, ar, src, dst, bl, straight);
                case PF_PixelFormat_ARGB128: return transfer<PF_PixelFloat>(h, ar, src, dst, bl, straight);
                default: return PF_Err_BAD_CALLBACK_PARAM;
            }
        });
}

}  // namespace lumora::host
