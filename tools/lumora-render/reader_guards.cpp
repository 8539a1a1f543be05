// What the image library's readers cannot read safely (see reader_guards.h).
#include "reader_guards.h"

#include "file_bytes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace lumora::render::io {

namespace {

// ICO: a 6-byte directory header (0, type 1, count), then 16-byte entries;
// the first entry's picture is what the library reads. A picture is a PNG
// or a bitmap (a BITMAPINFOHEADER, its bit count at 14).
constexpr std::array<std::uint8_t, 4> kIconStart{0, 0, 1, 0};
constexpr long kFirstEntry = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kEntryOffsetAt = 12;
constexpr std::size_t kBitCountAt = 14;
constexpr std::array<std::uint8_t, 4> kPngStart{0x89, 'P', 'N', 'G'};
// The library's ICO reader writes past its row buffer on 24-bit bitmaps
// whose width is not a multiple of this.
constexpr unsigned kSafeWidthMultiple = 8;
constexpr unsigned kTrueColourBits = 24;

std::uint32_t little32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::string iconHazard(const FileBytes& file) {
    std::array<std::uint8_t, kEntryBytes> entry{};
    if (!file.read(kFirstEntry, entry.data(), entry.size())) return {};
    const unsigned width = entry[0] == 0 ? 256 : entry[0];
    std::array<std::uint8_t, 16> picture{};
    const std::uint32_t at = little32(&entry[kEntryOffsetAt]);
    if (!file.read(static_cast<long>(at), picture.data(), picture.size())) return {};
    if (std::memcmp(picture.data(), kPngStart.data(), kPngStart.size()) == 0) return {};
    const unsigned bits = picture[kBitCountAt] | static_cast<unsigned>(picture[kBitCountAt + 1]) << 8;
    if (bits == kTrueColourBits && width % kSafeWidthMultiple != 0) {
        return "it is a 24-bit icon " + std::to_string(width) +
               " pixels wide, which the image library's ICO reader overruns its memory on (it reads such "
               "icons of widths that are multiples of 8, and 32-bit icons)";
    }
    return {};
}

}  // namespace

std::string readerHazard(const std::string& path) {
    const FileBytes file(path);
    std::array<std::uint8_t, kIconStart.size()> head{};
    if (!file.read(0, head.data(), head.size())) return {};
    if (head == kIconStart) return iconHazard(file);
    return {};
}

}  // namespace lumora::render::io
