#include "Vorla.h"

#include "LumoraParams.h"

#include "lumora/memory/handle.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Filter {

using Lumora::Color;
using Lumora::Rect;
using Lumora::rowOf;

Vorla::Vorla(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_, PF_LayerDef* input_,
             PF_LayerDef* output_, VorlaParameters* parameters_)
    : DepthFilter(in_data_, &suites_, bpc_, input_, output_, parameters_) {
    splitByColumns = 0;
    if (parameters_ == nullptr) return;
    VorlaParameters const& p = *parameters_;
    channelFunction = generateChannelFunc(p);
    channelRowFunction = generateChannelRowFunc(p);
    rowInfoFunction = p.rowInfoFunction;
    overThreshold = p.overThreshold;
    // A negative amount smears nothing beyond the sample itself.
    length = p.infinite ? INFINITE_LENGTH : std::max(p.amount, std::int32_t{0});
    threshold = p.threshold;
    startOpacity = p.startColor.alpha;
    endOpacity = p.endColor.alpha;
    opacityDelta = endOpacity - startOpacity;
}

template <class Pixel>
int Vorla::filter(Rect<int> const& band, bool first) {
    if (parameters == nullptr) return PF_Err_NONE;
    switch (parameters->type) {
        case TYPE_INTENSEST: return filterIntensest<Pixel>(band, first);
        case TYPE_WEAKEST: return filterWeakest<Pixel>(band, first);
        case TYPE_NEAREST: return filterNearest<Pixel>(band, first);
        case TYPE_FARTHEST: return filterFarthest<Pixel>(band, first);
        case TYPE_FIRST: return filterFirst<Pixel>(band, first);
        case TYPE_LAST: return filterLast<Pixel>(band, first);
        case TYPE_AVERAGE: return filterAverage<Pixel>(band, first);
        default: return PF_Err_NONE;
    }
}

namespace {

// One row being smeared: the buffered colours and their channel values, the
// cleared pixels, the span and what a draw needs.
template <class Pixel>
struct Row {
    Color<float> const* c;
    float const* values;  // the channel value of every column of the span
    Pixel* out;
    int start;
    int end;
    ColorValue* window;  // room for the row's width, or null

    ColorModeWriter<Pixel> const& mode;
    float threshold;
    bool overThreshold;
    std::int64_t L;
    float lengthF;  // L, or 1 when L is 0 (every distance is then 0)
    float startOpacity;
    float opacityDelta;
    float weight;

    float value(int i) const { return values[i]; }
    // At or above the threshold (never NaN), not transparent and, in float
    // worlds, of finite channels: an infinite colour has no mean, mix or hue,
    // so such a sample is passed over as a NaN one is.
    bool qualifies(int i, float v) const {
        if (!(v >= threshold && c[i].alpha > 0.0f)) return false;
        if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
            return std::isfinite(c[i].alpha) && std::isfinite(c[i].red) && std::isfinite(c[i].green) &&
                   std::isfinite(c[i].blue);
        }
        return true;
    }

    void draw(Color<float> const& colour, float v, std::int64_t dt, std::int64_t dop, int i) const {
        float const t = static_cast<float>(dt) / lengthF;
        float o = startOpacity + (static_cast<float>(dop) / lengthF) * opacityDelta;
        if (o < 0.0f) o = 0.0f;
        else if (o > 1.0f) o = 1.0f;
        mode(colour, v, t, o * weight, out[i]);
    }
};

enum class WindowKind { INTENSEST, WEAKEST, NEAREST, AVERAGE };

// "Intensest", "Weakest", "Nearest" and "Average": a window of the qualifying
// samples of the last L + 1 columns, emptied by a failing column under "Over
// Threshold". The first two keep it as a monotonic chain (increasing
// positions, strictly falling or rising values) whose head is drawn.
template <WindowKind KIND, class Pixel>
void windowRow(Row<Pixel> const& r) {
    ColorValue* const win = r.window;
    int head = 0;
    int tail = 0;
    std::int64_t lastHit = -r.L - 1;
    Color<float> sum{};
    double valueSum = 0.0;
    int count = 0;
    auto const clearSums = [&] {
        sum = {};
        valueSum = 0.0;
        count = 0;
    };

    for (int i = r.start; i < r.end; ++i) {
        float const v = r.value(i);
        while (head < tail && win[head].position + r.L < i) {
            if constexpr (KIND == WindowKind::AVERAGE) {
                ColorValue const& e = win[head];
                sum.alpha -= e.color.alpha;
                sum.red -= e.color.red;
                sum.green -= e.color.green;
                sum.blue -= e.color.blue;
                valueSum -= e.value;
                // An empty window starts its sums afresh, free of rounding left-overs.
                if (--count == 0) clearSums();
            }
            ++head;
        }
        if (r.qualifies(i, v)) {
            if constexpr (KIND == WindowKind::INTENSEST) {
                while (tail > head && win[tail - 1].value <= v) --tail;
            } else if constexpr (KIND == WindowKind::WEAKEST) {
                while (tail > head && win[tail - 1].value >= v) --tail;
            } else if constexpr (KIND == WindowKind::AVERAGE) {
                Color<float> const& c = r.c[i];
                sum.alpha += c.alpha;
                sum.red += c.red;
                sum.green += c.green;
                sum.blue += c.blue;
                valueSum += v;
                ++count;
            }
            win[tail++] = {r.c[i], v, i};
            lastHit = i;
        } else if (r.overThreshold) {
            head = tail = 0;
            if constexpr (KIND == WindowKind::AVERAGE) clearSums();
        }
        if (head == tail) continue;

        ColorValue const& front = win[head];
        if constexpr (KIND == WindowKind::AVERAGE) {
            float const n = static_cast<float>(count);
            Color<float> const mean{sum.alpha / n, sum.red / n, sum.green / n, sum.blue / n};
            r.draw(mean, static_cast<float>(valueSum / count), i - front.position, i - lastHit, i);
        } else {
            r.draw(front.color, front.value, i - front.position, i - lastHit, i);
        }
    }
}

// "Farthest": the latest qualifying sample, held while within L; the value
// handed on is that of the column being written.
template <class Pixel>
void farthestRow(Row<Pixel> const& r) {
    Color<float> held{};
    std::int64_t heldAt = -r.L - 1;
    for (int i = r.start; i < r.end; ++i) {
        float const v = r.value(i);
        if (r.qualifies(i, v)) {
            held = r.c[i];
            heldAt = i;
        } else if (r.overThreshold) {
            heldAt = -r.L - 1;
        }
        std::int64_t const d = i - heldAt;
        if (d <= r.L) r.draw(held, v, d, d, i);
    }
}

// "First" and "Last": one sample per row, drawn over the L + 1 columns from
// it; under "Over Threshold" a column whose value is below the threshold, or
// not a number, ends the run.
template <class Pixel>
void runRow(Row<Pixel> const& r, int s) {
    float const vs = r.value(s);
    std::int64_t const stop = std::min<std::int64_t>(s + r.L + 1, r.end);
    for (int j = s; j < stop; ++j) {
        if (r.overThreshold && !(r.value(j) >= r.threshold)) break;
        r.draw(r.c[s], vs, j - s, j - s, j);
    }
}

template <class Pixel>
void firstRow(Row<Pixel> const& r) {
    for (int i = r.start; i < r.end; ++i) {
        if (r.qualifies(i, r.value(i))) return runRow(r, i);
    }
}

template <class Pixel>
void lastRow(Row<Pixel> const& r) {
    for (int i = r.end - 1; i >= r.start; --i) {
        if (r.qualifies(i, r.value(i))) return runRow(r, i);
    }
}

}  // namespace

SmearedArea smearedArea(RowInfoFunction const& rowInfo, int width, int height) {
    SmearedArea area;
    bool anyRow = false;
    bool anySpan = false;
    for (int y = 0; y < height; ++y) {
        RowInfo const ri = rowInfo ? rowInfo(y) : RowInfo{};
        if (!weighted(ri)) continue;
        if (!anyRow) area.rows = {0, y, width, y + 1};
        area.rows.bottom = y + 1;
        anyRow = true;
        auto const [start, end] = spanOf(ri, width);
        if (!(start < end)) continue;
        if (!anySpan) {
            area.read = {start, y, end, y + 1};
        } else {
            area.read = {std::min(area.read.left, start), area.read.top, std::max(area.read.right, end),
                         y + 1};
        }
        anySpan = true;
    }
    return area;
}

template <class Pixel, class RowRule>
int Vorla::runBand(Rect<int> const& band, bool first, bool needsWindow, RowRule&& rule) {
    PF_LayerDef* const world = input;
    if (world == nullptr || world->data == nullptr) return PF_Err_NONE;
    // The smear works in place on one world.
    if (output != nullptr && output != input) return PF_Err_BAD_CALLBACK_PARAM;
    int const w = std::max<int>(world->width, 0);
    int const top = std::max(band.top, 0);
    int const bottom = std::min<int>(band.bottom, world->height);
    if (top >= bottom) return PF_Err_NONE;

    try {
        // Everything the band needs is had here, never per row or pixel, from
        // the host's memory: every worker thread takes a band's worth at once.
        PF_UtilCallbacks* const utils = in_data != nullptr ? in_data->utils : nullptr;
        Lumora::HostArray<Color<float>> const buffer(utils, static_cast<std::size_t>(w));
        Lumora::HostArray<float> const values(utils, static_cast<std::size_t>(w));
        Lumora::HostArray<ColorValue> const window(utils, needsWindow ? static_cast<std::size_t>(w) : 0);
        ColorModeWriter<Pixel> const mode(parameters);
        std::int64_t const L = length;
        float const lengthF = static_cast<float>(std::max<std::int64_t>(L, 1));

        for (int y = top; y < bottom; ++y) {
            Pixel* const out = rowOf<Pixel>(world, y);
            if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
                for (int x = 0; x < w; ++x) {
                    buffer[static_cast<std::size_t>(x)] = Lumora::toFloat(out[x]);
                    out[x] = Pixel{};
                }
            } else {
                // Integer channels convert faster over the whole row at once.
                std::transform(out, out + w, buffer.data(),
                               [](Pixel const& p) { return Lumora::toFloat(p); });
                std::fill(out, out + w, Pixel{});
            }

            RowInfo const ri = rowInfoFunction ? rowInfoFunction(y) : RowInfo{};
            if (!weighted(ri)) continue;
            auto const [start, end] = spanOf(ri, w);
            if (start < end) {
                channelRowFunction(buffer.data(), values.data(), start, end);
                rule(Row<Pixel>{buffer.data(), values.data(), out, start, end,
                                needsWindow ? window.data() : nullptr, mode, threshold, overThreshold, L,
                                lengthF, startOpacity, opacityDelta, ri.weight});
            }

            if (first && in_data != nullptr && in_data->inter.abort != nullptr) {
                if (PF_Err const err = in_data->inter.abort(in_data->effect_ref)) return err;
            }
        }
    } catch (std::bad_alloc const&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    return PF_Err_NONE;
}

template <class Pixel>
int Vorla::filterIntensest(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, true, windowRow<WindowKind::INTENSEST, Pixel>);
}

template <class Pixel>
int Vorla::filterWeakest(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, true, windowRow<WindowKind::WEAKEST, Pixel>);
}

template <class Pixel>
int Vorla::filterNearest(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, true, windowRow<WindowKind::NEAREST, Pixel>);
}

template <class Pixel>
int Vorla::filterAverage(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, true, windowRow<WindowKind::AVERAGE, Pixel>);
}

template <class Pixel>
int Vorla::filterFarthest(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, false, farthestRow<Pixel>);
}

template <class Pixel>
int Vorla::filterFirst(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, false, firstRow<Pixel>);
}

template <class Pixel>
int Vorla::filterLast(Rect<int> const& band, bool first) {
    return runBand<Pixel>(band, first, false, lastRow<Pixel>);
}

template int Vorla::filter<PF_Pixel>(Rect<int> const&, bool);
template int Vorla::filter<PF_Pixel16>(Rect<int> const&, bool);
template int Vorla::filter<PF_PixelFloat>(Rect<int> const&, bool);

}  // namespace Filter
