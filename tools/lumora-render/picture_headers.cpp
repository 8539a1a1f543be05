// Pictures read from their files' own headers (see picture_headers.h).
#include "picture_headers.h"

#include "file_bytes.h"
#include "jpeg2000_header.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace lumora::render::io {

namespace {

using Bytes = std::array<std::uint8_t, 32>;

std::uint32_t little16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t little24(const std::uint8_t* p) { return little16(p) | std::uint32_t{p[2]} << 16; }
std::uint32_t little32(const std::uint8_t* p) { return little24(p) | std::uint32_t{p[3]} << 24; }
std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]}; }
std::uint32_t big32(const std::uint8_t* p) { return big16(p) << 16 | big16(p + 2); }

// A picture of `channels` channels of `type`, named as the image library
// names them by default (Y; R, G, B; R, G, B, A).
PictureHeader picture(std::uint32_t width, std::uint32_t height, int channels, OIIO::TypeDesc type,
                      const char* formatName, const char* memoryKind) {
    return PictureHeader{OIIO::ImageSpec(static_cast<int>(width), static_cast<int>(height), channels, type),
                         formatName, memoryKind};
}

// ---- JPEG: a progressive file is decoded into coefficients for the whole
// picture as it is opened; a sequential one is read row by row, as asked.

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;
// Markers C0..CF that start no frame: Huffman tables, JPG, arithmetic coding.
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kJpgExtension = 0xC8;
constexpr std::uint8_t kArithmeticTables = 0xCC;
constexpr std::uint8_t kFirstFrame = 0xC0;
constexpr std::uint8_t kLastFrame = 0xCF;
// The frame's process in its marker's low bits: C2, C6, CA and CE are
// progressive (C3, C7, CB and CF lossless).
constexpr std::uint8_t kProcessBits = 0x03;
constexpr std::uint8_t kProgressive = 0x02;

std::optional<PictureHeader> jpegHeader(const FileBytes& file) {
    long at = 2;  // after the start of image
    for (;;) {
        std::uint8_t m[2];
        if (!file.read(at, m, 2) || m[0] != kMarker) return std::nullopt;
        if (m[1] == kMarker) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (m[1] == kTem || (m[1] >= kFirstRestart && m[1] <= kLastRestart)) continue;
        if (m[1] == kStartOfScan || m[1] == kEndOfImage) return std::nullopt;
        std::uint8_t segment[8];
        if (!file.read(at, segment, 2)) return std::nullopt;
        const long length = static_cast<long>(big16(segment));
        if (length < 2) return std::nullopt;
        const bool frame = m[1] >= kFirstFrame && m[1] <= kLastFrame && m[1] != kHuffmanTables &&
                           m[1] != kJpgExtension && m[1] != kArithmeticTables;
        if (frame) {
            if ((m[1] & kProcessBits) != kProgressive) return std::nullopt;
            if (!file.read(at, segment, sizeof segment)) return std::nullopt;
            const std::uint32_t height = big16(&segment[3]);
            const std::uint32_t width = big16(&segment[5]);
            const int components = segment[7];
            // A height given after the first scan (a DNL marker) is left to the library.
            if (height == 0 || width == 0) return std::nullopt;
            return picture(width, height, components == 1 ? 1 : 3, OIIO::TypeDesc::UINT8, "jpeg",
                           "progressive jpeg");
        }
        at += length;
    }
}

// ---- PNM: P1..P6 and the float maps PF and Pf, read whole as they are opened.

constexpr std::size_t kPnmHeaderMost = 1024;
constexpr unsigned long kPnm8BitMax = 255;
constexpr unsigned long kPnmMaxval = 65535;

// Reads the header's numbers: whitespace and comments (# to the line's end)
// between them.
class PnmTokens {
public:
    explicit PnmTokens(std::string_view text) : text_(text) {}
    bool number(unsigned long& n) {
        skipSpace();
        const std::size_t start = at_;
        n = 0;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 &&
               at_ - start < 9) {
            n = n * 10 + static_cast<unsigned long>(text_[at_++] - '0');
        }
        return at_ > start && at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) == 0;
    }

    // Whether the data starts with two digits together (a plain bitmap's
    // bits written without spaces between them).
    bool packedDigits() {
        skipSpace();
        return at_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 &&
               std::isdigit(static_cast<unsigned char>(text_[at_ + 1])) != 0;
    }

private:
    void skipSpace() {
        while (at_ < text_.size()) {
            if (text_[at_] == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
                ++at_;
            } else {
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 2;  // after the magic number
};

std::optional<PictureHeader> pnmHeader(const FileBytes& file, char kind, std::string& error) {
    std::array<char, kPnmHeaderMost> text{};
    const long size = file.size();
    const std::size_t n = size < 0 ? 0 : std::min<std::size_t>(text.size(), static_cast<std::size_t>(size));
    if (!file.read(0, text.data(), n)) return std::nullopt;
    PnmTokens tokens(std::string_view(text.data(), n));
    unsigned long width = 0;
    unsigned long height = 0;
    if (!tokens.number(width) || !tokens.number(height) || width == 0 || height == 0) return std::nullopt;
    if (kind == 'F' || kind == 'f')
        return picture(width, height, kind == 'F' ? 3 : 1, OIIO::TypeDesc::FLOAT, "pnm", "pnm");
    const bool colour = kind == '3' || kind == '6';
    const bool plain = kind == '1' || kind == '2' || kind == '3';
    unsigned long maxval = 1;
    if (kind != '1' && kind != '4' && (!tokens.number(maxval) || maxval == 0 || maxval > kPnmMaxval))
        return std::nullopt;
    // The image library's reader fails on every row of such a file, without a word.
    if (kind == '1' && tokens.packedDigits()) {
        error =
            "it is a plain bitmap (P1) whose bits are not parted by spaces, which the image library does not "
            "read; a binary bitmap (P4) of it is read";
        return std::nullopt;
    }
    return picture(width, height, colour ? 3 : 1,
                   maxval > kPnm8BitMax ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8, "pnm",
                   plain ? "text pnm" : "pnm");
}

// ---- GIF: the image library gives the logical screen, as RGBA.

std::optional<PictureHeader> gifHeader(const Bytes& head) {
    const std::uint32_t width = little16(&head[6]);
    const std::uint32_t height = little16(&head[8]);
    if (width == 0 || height == 0) return std::nullopt;
    return picture(width, height, 4, OIIO::TypeDesc::UINT8, "gif", "gif");
}

// ---- WebP: a RIFF file of one chunk (lossy "VP8 ", lossless "VP8L") or of
// an extended header ("VP8X") before it.

constexpr std::size_t kWebpChunkAt = 12;
constexpr std::size_t kWebpDataAt = 20;
constexpr std::uint8_t kLosslessSignature = 0x2F;
constexpr std::array<std::uint8_t, 3> kLossyStartCode{0x9D, 0x01, 0x2A};
constexpr std::uint32_t kFourteenBits = 0x3FFF;
constexpr std::uint8_t kExtendedAlpha = 0x10;
constexpr std::uint8_t kExtendedAnimation = 0x02;

std::optional<PictureHeader> webpHeader(const Bytes& head) {
    const auto chunk = std::string_view(reinterpret_cast<const char*>(&head[kWebpChunkAt]), 4);
    const std::uint8_t* data = &head[kWebpDataAt];
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
    if (chunk == "VP8 ") {
        if (std::memcmp(data + 3, kLossyStartCode.data(), kLossyStartCode.size()) != 0) return std::nullopt;
        width = little16(data + 6) & kFourteenBits;
        height = little16(data + 8) & kFourteenBits;
    } else if (chunk == "VP8L") {
        if (data[0] != kLosslessSignature) return std::nullopt;
        const std::uint32_t bits = little32(data + 1);
        width = (bits & kFourteenBits) + 1;
        height = (bits >> 14 & kFourteenBits) + 1;
        alpha = (bits >> 28 & 1) != 0;
    } else if (chunk == "VP8X") {
        if ((data[0] & kExtendedAnimation) != 0) return std::nullopt;  // left to the library
        alpha = (data[0] & kExtendedAlpha) != 0;
        width = little24(data + 4) + 1;
        height = little24(data + 7) + 1;
    } else {
        return std::nullopt;
    }
    if (width == 0 || height == 0) return std::nullopt;
    return picture(width, height, alpha ? 4 : 3, OIIO::TypeDesc::UINT8, "webp", "webp");
}

// ---- HEIF and AVIF: the primary image, its size as decoded (turned and
// cropped as the file says), through libheif, which reads every box of the
// file into memory, the coded pictures too (see headerReadingBytes), but
// decodes nothing.

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

// An AVIF file names itself among the brands of its first box: its
// decoder takes more than HEIC's.
constexpr std::size_t kBrandsAt = 8;
constexpr std::size_t kBrandBytes = 4;

bool avifBrand(const Bytes& head) {
    const std::size_t boxEnd = std::min<std::size_t>(big32(head.data()), head.size());
    for (std::size_t at = kBrandsAt; at + kBrandBytes <= boxEnd; at += kBrandBytes) {
        const auto brand = std::string_view(reinterpret_cast<const char*>(&head[at]), kBrandBytes);
        if (brand == "avif" || brand == "avis") return true;
    }
    return false;
}

constexpr int kHeifBits = 8;

std::optional<PictureHeader> heifHeader(const std::string& path, bool avif) {
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // More than 8 bits decode to more, though the image library gives 8.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > kHeifBits;
    const char* kind = avif ? (deep ? "deep avif" : "avif") : (deep ? "deep heif" : "heif");
    PictureHeader h = picture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                              alpha ? 4 : 3, OIIO::TypeDesc::UINT8, "heif", kind);
    if (alpha) h.spec.attribute("oiio:UnassociatedAlpha", 1);
    return h;
}

constexpr int kHeifProbeBytes = 12;

bool isHeif(const Bytes& head, long size) {
    return size >= kHeifProbeBytes &&
           heif_check_filetype(head.data(), kHeifProbeBytes) == heif_filetype_yes_supported;
}

}  // namespace

std::size_t headerReadingBytes(const std::string& path) {
    const FileBytes file(path);
    Bytes head{};
    const long size = file.size();
    if (size < kHeifProbeBytes || !file.read(0, head.data(), kHeifProbeBytes)) return 0;
    return isHeif(head, size) ? static_cast<std::size_t>(size) : 0;
}

std::optional<PictureHeader> readHeaderBeforeDecoding(const std::string& path, std::string& error) {
    if (std::optional<OIIO::ImageSpec> spec = readJpeg2000Header(path, error))
        return PictureHeader{*spec, "jpeg2000", "jpeg2000"};
    if (!error.empty()) return std::nullopt;
    const FileBytes file(path);
    Bytes head{};
    const long size = file.size();
    if (size < 2 ||
        !file.read(0, head.data(), std::min<std::size_t>(head.size(), static_cast<std::size_t>(size))))
        return std::nullopt;
    if (head[0] == 0xFF && head[1] == 0xD8) return jpegHeader(file);
    if (head[0] == 'P' && std::strchr("123456Ff", head[1]) != nullptr && head[1] != '\0')
        return pnmHeader(file, static_cast<char>(head[1]), error);
    if (size < static_cast<long>(head.size())) return std::nullopt;
    if (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0)
        return gifHeader(head);
    if (std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(&head[8], "WEBP", 4) == 0)
        return webpHeader(head);
    if (isHeif(head, size)) return heifHeader(path, avifBrand(head));
    return std::nullopt;
}

}  // namespace lumora::render::io
