// What the image library's readers do, format by format (see file_formats.h),
// as measured with OpenImageIO 2.4.
#include "file_formats.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumora::render::io {

namespace {

// A reader's most at once while decoding, as a multiple of the picture's
// pixel bytes at the file's own type, where it is more than the picture.
struct DecodingFactor {
    std::string_view format;
    double factor;
};
constexpr std::array<DecodingFactor, 7> kDecodingFactors{{
    {"heif", 2.7},  // the decoded picture, and its planes
    {"jpeg", 2.2},  // a progressive file's coefficients, then the picture
    {"webp", 1.7},
    {"gif", 1.3},
    {"pnm", 1.3},
    {"targa", 1.3},
    {"dds", 1.3},
}};

// Bytes a JPEG 2000 reader holds a value: OpenJPEG's 32-bit integer, with
// what its decoder holds beside them.
constexpr double kJpeg2000BytesPerSample = 5.0;

}  // namespace

bool readsStraightUnmarked(const std::string& formatName) {
    // BMP and ICO store straight colour as it is; the JPEG 2000 and PSD
    // readers make it straight where asked (the PSD composite un-matted from
    // white) without saying so; DDS stores straight colour.
    return formatName == "bmp" || formatName == "ico" || formatName == "jpeg2000" || formatName == "psd" ||
           formatName == "dds";
}

std::size_t decodingBytes(const std::string& formatName, std::size_t pixelBytes, std::size_t samples) {
    if (formatName == "jpeg2000")
        return static_cast<std::size_t>(kJpeg2000BytesPerSample * static_cast<double>(samples));
    double factor = 1.0;
    for (const DecodingFactor& f : kDecodingFactors) {
        if (f.format == formatName) factor = f.factor;
    }
    return static_cast<std::size_t>(factor * static_cast<double>(pixelBytes));
}

}  // namespace lumora::render::io
