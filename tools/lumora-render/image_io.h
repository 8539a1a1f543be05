// Image files in and out of host worlds, through OpenImageIO.
//
// In memory an image is RGBA float with straight (unassociated) alpha, the
// form the host works with. Reading:
//   * gray becomes R=G=B, a missing alpha is opaque; files with more than
//     four channels need channels named R, G, B (and A);
//   * PNG, TIFF, Targa and the other formats OpenImageIO reports as straight
//     are read with the "oiio:UnassociatedAlpha" hint and kept as stored;
//     BMP stores straight alpha and is kept as stored; every other format
//     with alpha (OpenEXR, associated-alpha TIFF, ...) is un-premultiplied.
// Writing (see writeImage): straight alpha to PNG, TIFF, Targa and BMP,
// premultiplied alpha to the others (OpenEXR), no alpha to formats without
// it (JPEG).
#pragma once

#include "cli_errors.h"

#include "lumora_host/host.h"

#include <OpenImageIO/imagebuf.h>

#include <string>

namespace lumora::render {

// Makes OpenImageIO read, write and resize on the calling thread only (the
// host's own pool does the rendering). Call once before any image work.
void imageIoOnCallingThread();

struct SourceImage {
    OIIO::ImageBuf rgba;     // float RGBA, straight alpha, origin 0,0
    int depth = 8;           // render depth the file implies: 8, 16 or 32
    uint32_t sourceMax = 0;  // 255 or 65535 for integer files, 0 for float ones
    std::string formatName;  // OpenImageIO's name ("png", "openexr", ...)
};

// Reads the first image of a file. Throws UsageError naming the file as
// `role` ("input image", "layer image").
SourceImage readImage(const std::string& path, const std::string& role = "input image");

// The image resized to width x height (box filter over premultiplied colour).
OIIO::ImageBuf resizeImage(const OIIO::ImageBuf& rgba, int width, int height);

// Fills a world of the image's size at the world's depth.
void fillWorld(const OIIO::ImageBuf& rgba, uint32_t sourceMax, host::World& world);

// The pixel type written for a render depth into a format: the depth's own
// type when the format holds it, else the nearest it holds (16 bits into
// OpenEXR as float, floats into PNG as 16 bits). Unknown formats get the
// depth's own type and OpenImageIO converts.
OIIO::TypeDesc fileType(const std::string& formatName, int depth);

// Checks that OUT names a format OpenImageIO can write. Throws UsageError.
void checkOutputName(const std::string& path);

// Writes the world as an image the world's size, at the world's depth, to a
// temporary file next to `path` which then replaces `path`. On any failure
// the temporary file is removed, `path` is untouched and RenderError is thrown.
void writeImage(host::World& world, const std::string& path);

}  // namespace lumora::render
