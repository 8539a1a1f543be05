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
// tiles, some the whole picture and more (JPEG 2000 keeps every value as a
// 32-bit integer).
std::size_t decodingBytes(const std::string& formatName, std::size_t pixelBytes, std::size_t samples);

}  // namespace lumora::render::io
