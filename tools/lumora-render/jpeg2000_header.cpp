// JPEG 2000 headers through OpenJPEG (see jpeg2000_header.h).
#include "jpeg2000_header.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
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
    std::array<unsigned char, kJp2Signature.size()> head{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return Kind::None;
    const std::size_t got = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (got == head.size() && head == kJp2Signature) return Kind::Jp2;
    if (got >= kCodestreamStart.size() &&
        std::memcmp(head.data(), kCodestreamStart.data(), kCodestreamStart.size()) == 0)
        return Kind::Codestream;
    return Kind::None;
}

// OpenJPEG's messages: the last error is kept for the caller, the rest dropped.
extern "C" void keepError(const char* message, void* data) { *static_cast<std::string*>(data) = message; }
extern "C" void dropMessage(const char*, void*) {}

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

bool isJpeg2000(const std::string& path) { return kindOf(path) != Kind::None; }

std::optional<OIIO::ImageSpec> readJpeg2000Header(const std::string& path, std::string& error) {
    const Kind kind = kindOf(path);
    if (kind == Kind::None) {
        error = "not a JPEG 2000 file";
        return std::nullopt;
    }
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
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        error = message.empty() ? "cannot read the JPEG 2000 header" : message;
        return std::nullopt;
    }
    unsigned bits = 0;
    for (unsigned c = 0; c < image->numcomps; ++c) bits = std::max(bits, image->comps[c].prec);
    return OIIO::ImageSpec(static_cast<int>(image->x1 - image->x0), static_cast<int>(image->y1 - image->y0),
                           static_cast<int>(image->numcomps),
                           bits <= kEightBits ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
}

}  // namespace lumora::render::io
