// Colour and alpha among a file's channels, by name (see channel_map.h).
#include "channel_map.h"

#include "cli_errors.h"

#include <OpenImageIO/strutil.h>

#include <string_view>

namespace lumora::render::io {

namespace {

// The names the image library gives the channels of a file that names none.
bool unnamed(const OIIO::ImageSpec& spec) {
    OIIO::ImageSpec plain(1, 1, spec.nchannels, OIIO::TypeDesc::UINT8);
    return spec.channelnames == plain.channelnames;
}

// The channel of that name, in any case, or the one channel of a layer that
// has it ("diffuse.R"); -1 where there is none.
int channelNamed(const OIIO::ImageSpec& spec, const char* name) {
    int layered = -1;
    int layers = 0;
    for (int c = 0; c < spec.nchannels; ++c) {
        const std::string_view full = spec.channel_name(c);
        if (OIIO::Strutil::iequals(full, name)) return c;
        const std::size_t dot = full.rfind('.');
        if (dot != std::string_view::npos && OIIO::Strutil::iequals(full.substr(dot + 1), name)) {
            layered = c;
            ++layers;
        }
    }
    return layers == 1 ? layered : -1;
}

}  // namespace

std::array<int, 4> channelMap(const OIIO::ImageSpec& spec, const std::string& path, const std::string& role) {
    const int n = spec.nchannels;
    // One channel is gray, whatever it is named (a mask saved as "A", a depth "Z").
    if (n == 1) return {0, 0, 0, -1};
    const int a =
        spec.alpha_channel >= 0 && spec.alpha_channel < n ? spec.alpha_channel : channelNamed(spec, "A");
    const int r = channelNamed(spec, "R");
    const int g = channelNamed(spec, "G");
    const int b = channelNamed(spec, "B");
    if (r >= 0 && g >= 0 && b >= 0 && a != r && a != g && a != b) return {r, g, b, a};
    if (a >= 0 && n == 2) {
        const int gray = a == 0 ? 1 : 0;
        return {gray, gray, gray, a};
    }
    if (n == 2 && unnamed(spec)) return {0, 0, 0, 1};
    std::string list;
    for (int c = 0; c < n; ++c) list += (c ? ", " : "") + std::string(spec.channel_name(c));
    throw UsageError(role + " " + path + " has " + std::to_string(n) + " channels (" + list +
                     "); images need channels named R, G and B, or one gray channel, each with or without "
                     "an alpha channel A");
}

}  // namespace lumora::render::io
