// JPEG 2000 headers through OpenJPEG (see jpeg2000_header.h).
#include "jpeg2000_header.h"

#include "file_bytes.h"
#include "image_io_internal.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace lumora::render::io {

namespace {

constexpr std::array<unsigned char, 12> kJp2Signature{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 135, 10};
// A codestream's start-of-codestream and image-and-tile-size markers.
constexpr std::array<unsigned char, 4> kCodestreamStart{0xFF, 0x4F, 0xFF, 0x51};
// Bits a value up to which the reader gives 8-bit values, and 16-bit above.
constexpr unsigned kEightBits = 8;

enum class Kind { None, Jp2, Codestream };

Kind kindOf(const std::string& path) {
    const FileBytes file(path);
    std::array<unsigned char, kJp2Signature.size()> head{};
    if (file.read(0, head.data(), head.size()) && head == kJp2Signature) return Kind::Jp2;
    if (file.read(0, head.data(), kCodestreamStart.size()) &&
        std::memcmp(head.data(), kCodestreamStart.data(), kCodestreamStart.size()) == 0)
        return Kind::Codestream;
    return Kind::None;
}

// OpenJPEG's messages: the last error is kept for the caller, the rest
// dropped (nothing is thrown back through OpenJPEG).
extern "C" void keepError(const char* message, void* data) {
    try {
        *static_cast<std::string*>(data) = message;
    } catch (...) {
    }
}
extern "C" void dropMessage(const char*, void*) {}

// ---- JP2 boxes: a palette makes more channels of a component than the
// codestream says (OpenJPEG applies it as it decodes).

constexpr std::uint32_t boxType(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}
constexpr std::uint32_t kHeaderBox = boxType("jp2h");
constexpr std::uint32_t kPaletteBox = boxType("pclr");
constexpr std::uint32_t kMappingBox = boxType("cmap");
constexpr std::uint32_t kCodestreamBox = boxType("jp2c");
constexpr std::size_t kMappingEntryBytes = 4;

struct Box {
    std::uint32_t type = 0;
    long content = 0;  // file offset of its content
    long end = 0;      // file offset past it
};

std::uint64_t bigEndian(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// The box at `at`, within `limit`; false where there is none.
bool readBox(const FileBytes& file, long at, long limit, Box& box) {
    unsigned char head[16];
    if (at + 8 > limit || !file.read(at, head, 8)) return false;
    std::uint64_t length = bigEndian(head, 4);
    box.type = static_cast<std::uint32_t>(bigEndian(head + 4, 4));
    box.content = at + 8;
    if (length == 1) {
        if (!file.read(at + 8, head + 8, 8)) return false;
        length = bigEndian(head + 8, 8);
        box.content = at + 16;
    } else if (length == 0) {
        length = static_cast<std::uint64_t>(limit - at);
    }
    if (length < static_cast<std::uint64_t>(box.content - at) ||
        length > static_cast<std::uint64_t>(limit - at))
        return false;
    box.end = at + static_cast<long>(length);
    return true;
}

// Channels the decoding gives of a JP2 file with a palette (the number of
// its component mappings, or its palette's columns beside the codestream's
// other components); `components` where it has none.
unsigned decodedChannels(const std::string& path, unsigned components) {
    const FileBytes file(path);
    const long size = file.size();
    unsigned channels = components;
    Box top;
    for (long at = 0; channels == components && readBox(file, at, size, top) && top.type != kCodestreamBox;
         at = top.end) {
        if (top.type != kHeaderBox) continue;
        unsigned columns = 0;
        unsigned mappings = 0;
        Box inner;
        for (long in = top.content; readBox(file, in, top.end, inner); in = inner.end) {
            unsigned char b[3];
            if (inner.type == kPaletteBox && file.read(inner.content, b, 3)) columns = b[2];
            if (inner.type == kMappingBox)
                mappings = static_cast<unsigned>((inner.end - inner.content) / kMappingEntryBytes);
        }
        if (columns > 0) channels = mappings > 0 ? mappings : components - 1 + columns;
    }
    return channels;
}

struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

}  // namespace

std::optional<OIIO::ImageSpec> readJpeg2000Header(const std::string& path, std::string& error) {
    error.clear();
    const Kind kind = kindOf(path);
    if (kind == Kind::None) return std::nullopt;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(kind == Kind::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!stream || !codec) {
        error = "cannot read the JPEG 2000 header";
        return std::nullopt;
    }
    std::string message;
    opj_set_error_handler(codec.get(), keepError, &message);
    opj_set_warning_handler(codec.get(), dropMessage, nullptr);
    opj_set_info_handler(codec.get(), dropMessage, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* raw = nullptr;
    const bool ok =
        opj_setup_decoder(codec.get(), &parameters) && opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!ok || !image || image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0) {
        error = message.empty() ? "cannot read the JPEG 2000 header" : oneLine(message);
        return std::nullopt;
    }
    unsigned bits = 0;
    for (unsigned c = 0; c < image->numcomps; ++c) bits = std::max(bits, image->comps[c].prec);
    const unsigned channels = kind == Kind::Jp2 ? decodedChannels(path, image->numcomps) : image->numcomps;
    return OIIO::ImageSpec(static_cast<int>(image->x1 - image->x0), static_cast<int>(image->y1 - image->y0),
                           static_cast<int>(channels),
                           bits <= kEightBits ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
}

}  // namespace lumora::render::io
