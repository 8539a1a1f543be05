// Reading back a written file (see read_back.h): its header, and where its
// writer may get them wrong, its values, in bands of rows.
#include "read_back.h"

#include "image_io_internal.h"
#include "library_chatter.h"
#include "pixel_convert.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace lumora::render::io {

namespace {

// A value handed to the writer, as the float the file should read back as.
float asFloat(uint8_t v) { return static_cast<float>(v) / static_cast<float>(kFile8Max); }
float asFloat(uint16_t v) { return static_cast<float>(v) / static_cast<float>(kFile16Max); }
float asFloat(float v) { return v; }

// Whether `got` is `want` stored as `stored`: within half a step of an
// 8- or 16-bit integer (a value outside 0..1 clamped, NaN as 0), or the same
// float to a millionth (the formats compared hold no other types).
bool sameStored(float want, float got, OIIO::TypeDesc stored) {
    constexpr float kFloatSlack = 1e-6f;  // float conversions of the same value
    if (stored.basetype == OIIO::TypeDesc::UINT8 || stored.basetype == OIIO::TypeDesc::UINT16) {
        const float steps = stored.basetype == OIIO::TypeDesc::UINT8 ? static_cast<float>(kFile8Max)
                                                                     : static_cast<float>(kFile16Max);
        const float w = std::isnan(want) ? 0.0f : std::clamp(want, 0.0f, 1.0f);
        return std::fabs(w - got) <= 0.5f / steps + kFloatSlack;
    }
    if (std::isnan(want)) return std::isnan(got);
    return want == got || std::fabs(want - got) <= std::fabs(want) * kFloatSlack;
}

// What is wrong with a file read back, and whether it is only its values.
struct Mismatch {
    std::string text;
    bool values = false;
};

// Reads every row, and where `compare`, compares every value.
template <class Out>
std::optional<Mismatch> readValues(OIIO::ImageInput& in, const Handed& h, bool compare) {
    const OIIO::ImageSpec& s = in.spec();
    const PF_EffectWorld& world = *h.world;
    const auto rowValues = static_cast<std::size_t>(world.width) * static_cast<std::size_t>(h.channels());
    const int band = bandRows(rowValues * sizeof(float), world.height, s.tile_height);
    std::vector<Out> want(rowValues * static_cast<std::size_t>(band));
    std::vector<float> got(want.size());
    for (int y0 = 0; y0 < world.height; y0 += band) {
        const int y1 = std::min(world.height, y0 + band);
        if (compare)
            gatherRows<Out>(world, h.format, h.layout, h.premultiplied, y0, y1, want.data(), h.alphaPower);
        const bool read = readBand(in, s, y0, y1, OIIO::TypeDesc::FLOAT, got.data());
        if (!read) {
            return Mismatch{"it does not read back: " + oneLine(in.geterror())};
        }
        if (!compare) continue;
        const std::size_t n = rowValues * static_cast<std::size_t>(y1 - y0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!sameStored(asFloat(want[i]), got[i], s.format)) {
                const std::size_t pixel = i / static_cast<std::size_t>(h.channels());
                return Mismatch{"it reads back with other values (pixel " +
                                    std::to_string(pixel % static_cast<std::size_t>(world.width)) + "," +
                                    std::to_string(static_cast<std::size_t>(y0) +
                                                   pixel / static_cast<std::size_t>(world.width)) +
                                    ")",
                                true};
            }
        }
    }
    return std::nullopt;
}

bool alphaHandedFull(const Handed& h) {
    return withValueType(h.type, [&](auto v) { return handedAlphaFull<decltype(v)>(*h.world, h.format); });
}

std::optional<Mismatch> readBackFault(const std::string& path, const std::string& formatName, const Handed& h,
                                      const WriteRules& rules, bool wholeFile) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(formatName);
    OIIO::ImageSpec spec;
    if (!in || !in->open(path, spec, config)) {
        const std::string e = in ? oneLine(in->geterror()) : oiioError("");
        return Mismatch{"it does not read back" + (e.empty() ? std::string() : ": " + e)};
    }
    const PF_EffectWorld& world = *h.world;
    // An encoder may leave out an alpha that is full everywhere in what it
    // was handed (WebP's).
    const bool alphaLeftOut = spec.nchannels == h.channels() - 1 && h.layout.alpha && alphaHandedFull(h);
    if (spec.width != world.width || spec.height != world.height ||
        (spec.nchannels != h.channels() && !alphaLeftOut) || spec.depth != 1) {
        return Mismatch{"it reads back as " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                        " with " + std::to_string(spec.nchannels) +
                        (spec.nchannels == 1 ? " channel" : " channels") + ", not " +
                        std::to_string(world.width) + "x" + std::to_string(world.height) + " with " +
                        std::to_string(h.channels())};
    }
    const bool compare = rules.comparePixels && !rules.lossy && !alphaLeftOut;
    if (!compare && !wholeFile) return std::nullopt;
    return withValueType(h.type, [&](auto v) { return readValues<decltype(v)>(*in, h, compare); });
}

}  // namespace

ReadBack checkReadBack(const std::string& path, const std::string& formatName, const std::string& given,
                       const Handed& handed, const WriteRules& rules, bool wholeFile, bool mayWriteAgain) {
    std::optional<Mismatch> fault;
    {
        LibraryChatter const quiet;
        fault = readBackFault(path, formatName, handed, rules, wholeFile);
    }
    if (!fault) return ReadBack::Good;
    if (fault->values && mayWriteAgain) return ReadBack::OtherValues;
    // The image library names the file it read (by its path, or its name
    // alone): to the user it is `given`.
    const std::string name = std::filesystem::path(path).filename().string();
    std::string text = OIIO::Strutil::replace(fault->text, path, given, true);
    text = OIIO::Strutil::replace(text, name, given, true);
    throw RenderError("cannot write " + given + ": the image library wrote a file of the \"" + formatName +
                      "\" format that is not the image rendered: " + text +
                      (rules.readBackHint.empty() ? std::string() : " (" + rules.readBackHint + ")") +
                      "; the file is left as it was");
}

}  // namespace lumora::render::io
