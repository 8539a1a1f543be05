// What the image library's readers and writers do, format by format, where
// it matters to reading a file as it is stored and writing it as rendered.
// Internal to liblumora_render_io.
#pragma once

#include <OpenImageIO/typedesc.h>

#include <cstddef>
#include <string>

namespace lumora::render::io {

// ---- reading

// Whether the reader hands over the colour of a file with alpha straight
// without saying so in the spec (those that say so carry the
// "oiio:UnassociatedAlpha" attribute).
bool readsStraightUnmarked(const std::string& formatName);

// What the reader holds while it decodes a file of `pixelBytes` (its pixels
// at its own type) and `samples` values, at most: most readers hold rows or
// tiles (counted as the whole picture, to be safe), some the whole picture
// and more (JPEG 2000 keeps every value as a 32-bit integer). `kind` is the
// image library's name of the format, or a kind of its files whose reader
// holds more ("avif", "progressive jpeg", "text pnm": picture_headers.h).
std::size_t decodingBytes(const std::string& kind, std::size_t pixelBytes, std::size_t samples);

// What the reader holds once it has opened such a file, before a row is
// read: nothing but for the readers that decode the whole file as they
// open it.
std::size_t openingBytes(const std::string& kind, std::size_t pixelBytes, std::size_t samples);

// ---- writing

// A damage a writer leaves in its file that is mended once it is written.
enum class Mend {
    None,
    SgiName,     // the 80-byte image name field, left as the memory was: emptied
    RlaDate,     // the time of writing, in the 20-byte date field: emptied
    GifPalette,  // colour-table entries no pixel uses, left as the memory was: zeroed
};

// How lumora-render writes a format: what it hands the image library's
// writer, and how it checks the file that comes out.
struct WriteRules {
    std::string refusal;         // why no file of it is written ("null", "term", ".pbm"); empty: it is
    bool straight = false;       // takes straight colour with its alpha (else multiplied by it)
    double alphaPower = 1;       // multiplied by alpha to this power, where not straight
    bool gray = false;           // keeps a gray render gray (one channel, two with alpha)
    bool alwaysAlpha = false;    // written with alpha whatever the render (its reader gives four channels)
    bool oneChannel = false;     // holds one channel and no more (Zfile: depth)
    bool colourOnly = false;     // holds three channels and no more (HDR)
    int maxSide = 0;             // the largest picture it holds a side (0: any)
    int minSide = 0;             // the smallest it writes a side
    int tileSide = 0;            // written in tiles of this side (IFF's writer writes no scanlines)
    bool eightBits = false;      // 16-bit values come back wrong: given 8-bit values
    bool lossy = false;          // pixels change by design: not compared when read back
    bool comparePixels = false;  // read back whole and compared: its writer can get pixels wrong
    Mend mend = Mend::None;
    std::string readBackHint;  // said where a file of it does not read back as rendered
    // The writer's "compression" to write a file again with where the file
    // it wrote reads back with other values (empty: none).
    std::string fallbackCompression;
    // What the encoder holds besides the rows it is handed, at most: bytes a
    // value of the picture, and a multiple of the picture at its stored type.
    double encoderBytesPerValue = 0;
    double encoderPictureMultiple = 0;
    // and rows of the stored picture for each of the library's threads.
    double encoderRowsPerThread = 0;
};

// The rules of a format, by the image library's name and the file's
// extension (".pgm" keeps gray, ".ppm" does not).
WriteRules writeRules(const std::string& formatName, const std::string& extension);

// What the encoder holds of a picture of `values` values in `rows` rows,
// `pictureBytes` bytes at the stored type, at most (OpenEXR's buffers grow
// with the image library's threads).
std::size_t encodingBytes(const WriteRules& rules, std::size_t values, std::size_t rows,
                          std::size_t pictureBytes);

}  // namespace lumora::render::io
