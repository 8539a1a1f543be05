// Image files in and out of host worlds, through OpenImageIO.
//
// This is lumora-render's image library (liblumora_render_io.so): the
// command line loads it only when it renders, so that `list`, `about` and
// `params` start without OpenImageIO and the many libraries behind it.
//
// Worlds hold straight (unassociated) alpha. Reading:
//   * tiled files in whole rows of tiles, other files in bands of rows, each
//     straight into the world at the world's depth; deep images are refused;
//   * colour and alpha by the channels' names wherever the file names them
//     (R, G, B, a single gray channel, A or the channel the file takes for
//     alpha), by their order where it names none; gray becomes R=G=B, a
//     missing alpha is opaque;
//   * formats that store straight colour (those OpenImageIO marks with
//     "oiio:UnassociatedAlpha", and the ones whose readers do not say so:
//     file_formats.h) are kept as stored; every other format with alpha is
//     un-premultiplied.
// Writing (see OutputFile): what each format is handed (straight or
// premultiplied colour, gray, alpha) and how its file is checked and mended
// is in file_formats.h; the input's channel layout is kept where the result
// and the format allow.
#pragma once

#include "cli_errors.h"

#include "AE_Effect.h"

#include <OpenImageIO/typedesc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// What the image library exports (the command line and the tests call it).
#define LUMORA_RENDER_IO_API __attribute__((visibility("default")))

namespace lumora::render {

// What a file says before any pixel is read.
struct ImageInfo {
    int width = 0;
    int height = 0;
    bool gray = false;       // one or two channels
    bool alpha = false;      // has an alpha channel
    int depth = 8;           // render depth the file implies: 8, 16 or 32
    uint32_t sourceMax = 0;  // 255 or 65535 for integer files, 0 for float ones
    std::string formatName;  // OpenImageIO's name ("png", "openexr", ...)
    // What the image library may hold of the file at once while decoding
    // it, at most: its pixels at the file's own type, or a multiple of them
    // for the readers that hold more (file_formats.h).
    std::size_t decodedBytes = 0;
};

// An image file opened for reading: header read and checked, no pixels yet.
class InputImage {
public:
    virtual ~InputImage() = default;
    virtual const ImageInfo& info() const = 0;
    // What the image library's reader holds of the file already, before a
    // row is read (a reader that decodes the whole file as it opens it).
    virtual std::size_t heldBytes() const = 0;
    // Reads the first band of rows as read() into a world of `format` (or
    // readResized(), when `resized`) will, and keeps it for that read: a file
    // without pixel data is refused before any world is made. Throws
    // UsageError as read() does. A JPEG 2000 file, whose reader decodes the
    // whole file as it opens it, is left for read().
    virtual void readFirstBand(PF_PixelFormat format, bool resized) = 0;
    // Reads the pixels into `world`, which has the image's size, at the
    // world's depth. Throws UsageError when the file turns out unreadable:
    // the image library fails or reports missing or damaged data (as it does
    // for a JPEG cut short), at the first band of rows where it does.
    virtual void read(PF_EffectWorld& world, PF_PixelFormat format) = 0;
    // Reads the pixels resized to the world's size (OpenImageIO's box filter
    // over premultiplied colour, made straight again).
    virtual void readResized(PF_EffectWorld& world, PF_PixelFormat format) = 0;
};

// Opens `path` and checks its header. Throws UsageError naming the file as
// `role` ("input image", "layer image"): missing, unreadable, not an image,
// of a size or channel layout no layer can have.
LUMORA_RENDER_IO_API std::unique_ptr<InputImage> openImage(const std::string& path,
                                                           const std::string& role = "input image");

// The channel layout the output should keep where the result allows it.
struct Layout {
    bool gray = false;
    bool alpha = true;
    // Channels of a file of this layout.
    int channels() const { return (gray ? 1 : 3) + (alpha ? 1 : 0); }
};

// An output path, resolved and checked before anything is rendered.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // The file that will be replaced or made (a symbolic link's target).
    virtual const std::string& target() const = 0;
    // What writing a picture of width x height at `depth` bits takes beside
    // its world, at most: the encoder's own copy of the picture, or the
    // decoding of the file when it is read back.
    virtual std::size_t writingBytes(int width, int height, int depth) const = 0;
    // Writes the world as an image the world's size at the world's depth,
    // complete and flushed to disk, in place of the target; on any failure
    // the target is left as it was and RenderError is thrown.
    virtual void write(const PF_EffectWorld& world, PF_PixelFormat format, Layout layout) = 0;
};

// Checks that `path` names a format OpenImageIO writes and a file the user
// may write: its folder exists and a temporary file can be made in it (one is
// made and removed, once per folder), and an existing file is a regular file
// the user could write directly. A symbolic link is followed to its target.
// Throws UsageError.
LUMORA_RENDER_IO_API std::unique_ptr<OutputFile> prepareOutput(const std::string& path);

// Writes in one go (prepareOutput, then write).
LUMORA_RENDER_IO_API void writeImage(const PF_EffectWorld& world, PF_PixelFormat format,
                                     const std::string& path, Layout layout = {});

// The pixel type written for a render depth into a format: the depth's own
// type when the format holds it, else the nearest it holds (16 bits into
// OpenEXR as float, floats into PNG as 16 bits). Unknown formats get the
// depth's own type and OpenImageIO converts.
LUMORA_RENDER_IO_API OIIO::TypeDesc fileType(const std::string& formatName, int depth);

// Processors of this machine, at least 1.
inline int processorCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Threads OpenImageIO may use for reading and writing (0: one a processor):
// at most one a processor. More read and write no faster, and OpenEXR keeps
// buffers for each (a 3840x2160 float EXR takes 38 MB to write on 8
// threads, 281 MB on 64).
LUMORA_RENDER_IO_API void setImageThreads(int threads);

// The library's entry points, as the command line finds them with dlsym.
struct ImageFiles {
    std::unique_ptr<InputImage> (*openImage)(const std::string&, const std::string&);
    std::unique_ptr<OutputFile> (*prepareOutput)(const std::string&);
    void (*setImageThreads)(int);
    // What reading a file's header takes at once, before openImage may be
    // asked: the whole file for HEIF and AVIF, else 0.
    std::size_t (*headerReadingBytes)(const std::string&);
};

}  // namespace lumora::render

extern "C" LUMORA_RENDER_IO_API const lumora::render::ImageFiles* lumoraImageFiles();
