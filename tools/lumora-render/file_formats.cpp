// What the image library's readers do, format by format (see file_formats.h),
// as measured with OpenImageIO 2.4.
#include "file_formats.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace lumora::render::io {

namespace {

// A reader's most at once, as a multiple of the picture's pixel bytes at the
// file's own type (or bytes a value, where `perValue`): once the file is
// open, and while it is read, the opening included. Readers not listed
// stream rows or tiles; their reading is counted as the picture. Measured
// (resident, OpenImageIO 2.4, 3840x2160 and 4096x4096, noise and gradients,
// 1 and 8 threads), the most seen and a margin above it.
struct ReaderMemory {
    std::string_view kind;
    double opened;
    double reading;
    bool perValue = false;
};
constexpr std::array<ReaderMemory, 12> kReaderMemory{{
    // OpenJPEG's 32-bit integer a value, with what its decoder holds beside
    // them, from the opening on: 5.3 bytes a value seen.
    {"jpeg2000", 6.0, 6.0, true},
    // The decoded picture and its planes, from the opening on: HEIC 4.2
    // times the picture seen at 8 bits, 6.1 at 10; AVIF 5.5 at 8 bits, 10
    // at 10 (the image library gives 8 bits of them all).
    {"heif", 4.8, 4.8},
    {"deep heif", 7.0, 7.0},
    {"avif", 6.3, 6.3},
    {"deep avif", 11.0, 11.0},
    // A progressive JPEG's coefficients, then the picture: 2.9 seen (CMYK).
    {"progressive jpeg", 3.3, 3.3},
    // The whole file decoded as it is opened; lossless files 3.4 times the
    // picture while they are read.
    {"webp", 1.1, 3.8},
    {"gif", 1.3, 1.3},
    // Binary maps 2.0 (float) seen; text maps 4.3 (their numbers parsed).
    {"pnm", 2.3, 2.3},
    {"text pnm", 4.8, 4.8},
    {"targa", 0.0, 1.3},
    {"dds", 0.0, 1.3},
}};
constexpr ReaderMemory kStreamed{"", 0.0, 1.0};

std::size_t readerBytes(const std::string& kind, std::size_t pixelBytes, std::size_t samples,
                        double ReaderMemory::*when) {
    const auto found = std::find_if(kReaderMemory.begin(), kReaderMemory.end(),
                                    [&](const ReaderMemory& m) { return m.kind == kind; });
    const ReaderMemory& m = found != kReaderMemory.end() ? *found : kStreamed;
    return static_cast<std::size_t>(m.*when * static_cast<double>(m.perValue ? samples : pixelBytes));
}

}  // namespace

bool readsStraightUnmarked(const std::string& formatName) {
    // BMP and ICO store straight colour as it is; the JPEG 2000 and PSD
    // readers make it straight where asked (the PSD composite un-matted from
    // white) without saying so; DDS stores straight colour.
    return formatName == "bmp" || formatName == "ico" || formatName == "jpeg2000" || formatName == "psd" ||
           formatName == "dds";
}

std::size_t decodingBytes(const std::string& kind, std::size_t pixelBytes, std::size_t samples) {
    return readerBytes(kind, pixelBytes, samples, &ReaderMemory::reading);
}

std::size_t openingBytes(const std::string& kind, std::size_t pixelBytes, std::size_t samples) {
    return readerBytes(kind, pixelBytes, samples, &ReaderMemory::opened);
}

WriteRules writeRules(const std::string& formatName, const std::string& extension) {
    WriteRules r;
    const std::string& f = formatName;
    if (f == "null") r.refusal = "the image library's \"null\" output writes no file";
    if (f == "term") r.refusal = "the image library's \"term\" output draws on the terminal, not into a file";
    if (f == "pnm" && extension == ".pbm") {
        r.refusal =
            "the image library writes no bitmaps (P4): a .pbm file would hold gray levels or colour; "
            "use .pgm or .ppm";
    }
    if (f == "fits") {
        r.refusal =
            "the image library writes every row of a FITS file one row off (other programs see the picture "
            "shifted and its last row past the data's end)";
    }
    // PNG, TIFF, Targa, BMP, ICO, GIF, HEIF and JPEG 2000 store straight
    // colour and their writers take it so; OpenEXR, DPX, IFF, RLA and SGI
    // are written premultiplied (and read so). WebP stores straight colour,
    // but its writer divides what it is handed by alpha to the power 1/2.2:
    // it is handed colour multiplied by that.
    r.straight = f == "png" || f == "tiff" || f == "targa" || f == "bmp" || f == "ico" || f == "gif" ||
                 f == "heif" || f == "jpeg2000";
    if (f == "webp") r.alphaPower = 1 / 2.2;
    r.gray = f == "png" || f == "tiff" || f == "openexr" || f == "jpeg" || f == "zfile" ||
             (f == "pnm" && (extension == ".pgm" || extension == ".pnm"));
    // ICO: its reader overruns its memory on three channels of most widths;
    // GIF: read back with alpha (which its writer makes opaque); IFF: three
    // channels come back wrong at most sizes.
    r.alwaysAlpha = f == "ico" || f == "gif" || f == "iff";
    r.oneChannel = f == "zfile";
    r.colourOnly = f == "hdr";
    if (f == "ico") r.maxSide = 256;
    // The JPEG 2000 writer says it wrote a picture under 32 pixels a side
    // and leaves a file without one.
    if (f == "jpeg2000") r.minSide = 32;
    if (f == "iff") r.tileSide = 64;
    r.eightBits = f == "ico";
    r.lossy = f == "jpeg" || f == "webp" || f == "heif" || f == "gif" || f == "hdr";
    // RLA: its run-length encoder at 8 and 16 bits loses pixels in a row's
    // last column; IFF: see below; the others are written without our
    // checked file, whose every write is checked: a short file shows when it
    // is read back.
    r.comparePixels = f == "rla" || f == "sgi" || f == "ico" || f == "zfile" || f == "iff";
    // IFF: the run-length encoder of 16-bit tiles swaps alpha's two bytes
    // (the tiles it writes uncompressed are right), so where the file reads
    // back wrong it is written again uncompressed.
    if (f == "iff") {
        r.fallbackCompression = "none";
        r.readBackHint = "--depth 8 writes it right";
    }
    if (f == "rla") {
        r.readBackHint =
            "the image library's RLA writer loses pixels after runs at 8 and 16 bits; --depth 32 "
            "writes floats, which it writes right";
        r.mend = Mend::RlaDate;
    }
    if (f == "sgi") r.mend = Mend::SgiName;
    if (f == "gif") r.mend = Mend::GifPalette;
    // Measured on 3840x2160 RGBA (OpenImageIO 2.4): these encoders hold the
    // whole picture in their own forms.
    if (f == "gif") r.encoderBytesPerValue = 6.2;
    if (f == "heif") r.encoderBytesPerValue = 6.8;
    if (f == "webp") r.encoderBytesPerValue = 14.0;  // noise: 5.6 on a gradient
    // JPEG 2000: 8.6 bytes a value seen at 8 bits, 10.7 at 16 (noise; 6.3
    // on gradients), whatever the threads; OpenJPEG allocates 10.6 and 12.0
    // at most: 9.5 and 12.0 counted.
    if (f == "jpeg2000") {
        r.encoderBytesPerValue = 7.0;
        r.encoderPictureMultiple = 2.5;
    }
    if (f == "dpx" || f == "iff") r.encoderPictureMultiple = 1.1;
    // OpenEXR: 1.6 bytes a value (the picture as half floats, and more), and
    // buffers of about 100 rows for each thread.
    if (f == "openexr") {
        r.encoderBytesPerValue = 1.6;
        r.encoderRowsPerThread = 100;
    }
    return r;
}

std::size_t encodingBytes(const WriteRules& rules, std::size_t values, std::size_t rows,
                          std::size_t pictureBytes) {
    const double rowBytes = rows > 0 ? static_cast<double>(pictureBytes) / static_cast<double>(rows) : 0.0;
    int threads = 1;
    OIIO::getattribute("exr_threads", threads);
    const double threadRows =
        std::min(rules.encoderRowsPerThread * std::max(threads, 1), static_cast<double>(rows));
    return static_cast<std::size_t>(rules.encoderBytesPerValue * static_cast<double>(values) +
                                    rules.encoderPictureMultiple * static_cast<double>(pictureBytes) +
                                    threadRows * rowBytes);
}

}  // namespace lumora::render::io
