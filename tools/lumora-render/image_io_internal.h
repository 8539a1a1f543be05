// What the parts of the image library share: band size, error texts, rows
// of a world. Internal to liblumora_render_io (hidden like all it does not
// export).
#pragma once

#include "cli_errors.h"

#include "AE_Effect.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace lumora::render::io {

// Rows are read, converted and written in bands of about this many bytes.
inline constexpr std::size_t kBandBytes = std::size_t{4} << 20;

// Rows in a band of `rowBytes` a row, at most `height`: of a file in tiles
// `tileHeight` high (0: in scanlines), whole rows of tiles.
inline int bandRows(std::size_t rowBytes, int height, int tileHeight) {
    std::size_t rows = std::max<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes, 1), 1);
    if (tileHeight > 0) {
        const auto tile = static_cast<std::size_t>(tileHeight);
        rows = (rows + tile - 1) / tile * tile;
    }
    return static_cast<int>(std::min(rows, static_cast<std::size_t>(std::max(height, 1))));
}

// Rows y0..y1 (exclusive, counted from the data window's top) of the file
// `in` has open, of spec `s`, every channel as `type`: scanlines, or the
// whole rows of tiles they make up (the image library reads no scanlines of
// a tiled file).
inline bool readBand(OIIO::ImageInput& in, const OIIO::ImageSpec& s, int y0, int y1, OIIO::TypeDesc type,
                     void* data) {
    if (s.tile_width > 0) {
        return in.read_tiles(0, 0, s.x, s.x + s.width, s.y + y0, s.y + y1, s.z, s.z + 1, 0, s.nchannels, type,
                             data);
    }
    return in.read_scanlines(0, 0, s.y + y0, s.y + y1, s.z, 0, s.nchannels, type, data);
}

// What the image library says, on one line: it gathers its messages, one
// a line and the same one more than once, and a message of ours is one line.
inline std::string oneLine(const std::string& text) {
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.pop_back();
        std::size_t const lead = part.find_first_not_of(" \t");
        part = lead == std::string::npos ? std::string() : part.substr(lead);
        if (!part.empty() && line.find(part) == std::string::npos) line += (line.empty() ? "" : "; ") + part;
        start = end + 1;
    }
    return line;
}

// What is said where the image library fails without a word: it does so
// when it cannot start a reader or writer, as where the process has too
// little memory left.
inline constexpr const char* kSilentFailure =
    "the image library failed without saying why (as it does when the process has too little memory left)";

// Whether a message of the image library (or of a decoder or encoder behind
// it) says that memory ran out: libjpeg's "Insufficient memory", libheif's
// "Cannot allocate memory for image plane", OpenJPEG's "Size of tile data
// exceeds system limits", a C++ "std::bad_alloc" handed on.
inline bool saysOutOfMemory(const std::string& message) {
    static constexpr const char* kWords[] = {
        "bad_alloc",          "insufficient memory",    "not enough memory",
        "out of memory",      "cannot allocate memory", "exceeds system limits",
        "failed to allocate", "memory allocation"};
    std::string lower = message;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : kWords) {
        if (lower.find(w) != std::string::npos) return true;
    }
    return false;
}

// Reading `what` ("input image in.png") failed with the image library's
// `message`: a failure without a word, or one that says memory ran out, is
// not the file's fault (RenderError); anything else is (UsageError).
[[noreturn]] inline void throwReadFailure(const std::string& what, const std::string& message) {
    if (message.empty()) throw RenderError("cannot read " + what + ": " + kSilentFailure);
    if (saysOutOfMemory(message)) {
        throw RenderError("not enough memory to read " + what +
                          ": the image library ran out of memory decoding it (" + message +
                          "); nothing written");
    }
    throw UsageError("cannot read " + what + ": " + message);
}

// Calls the image library, which lets a failed allocation of its own (or of
// a decoder's) out as std::bad_alloc: reading `what` is then refused as
// memory.
template <class F>
decltype(auto) outOfMemoryTold(const std::string& what, F&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        throwReadFailure(what, "std::bad_alloc");
    }
}

inline std::string oiioError(const std::string& fallback) {
    std::string e = oneLine(OIIO::geterror());
    return e.empty() ? fallback : e;
}

inline std::string errnoText(int e) { return std::strerror(e); }

inline int depthOfFormat(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return 8;
        case PF_PixelFormat_ARGB64: return 16;
        case PF_PixelFormat_ARGB128: return 32;
        default: throw RenderError("a world of an unknown pixel format");
    }
}

template <class Pixel>
Pixel* rowOf(const PF_EffectWorld& w, int y) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(static_cast<void*>(w.data)) +
                                    static_cast<std::ptrdiff_t>(y) * w.rowbytes);
}

}  // namespace lumora::render::io
