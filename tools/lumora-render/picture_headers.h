// The picture a file holds, read from the file's own header before the image
// library is given it, for the formats whose readers decode the whole file
// as they open it (JPEG 2000, progressive JPEG, PNM, GIF, WebP, HEIF and
// AVIF): what that decoding takes can then be asked for before it is taken.
// Internal to liblumora_render_io.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstddef>
#include <optional>
#include <string>

namespace lumora::render::io {

struct PictureHeader {
    // Size, channels (named as the image library's reader names them) and
    // type, as that reader will give them.
    OIIO::ImageSpec spec;
    // The image library's name of the reader that decodes it.
    std::string formatName;
    // What its reader's memory is counted as (file_formats.h): the format's
    // name, or the kind of its files that takes more ("avif", "deep heif",
    // "progressive jpeg", "text pnm").
    std::string memoryKind;
};

// The header of such a file. Nothing for any other file, and for one whose
// header is not as expected (the image library then opens it as any file,
// and says what is wrong); nothing with `error` set where a JPEG 2000 header
// cannot be read, or the file is one the image library cannot read.
std::optional<PictureHeader> readHeaderBeforeDecoding(const std::string& path, std::string& error);

// What reading that header takes at once: the whole file for HEIF and AVIF
// (libheif reads every box of the file, the coded pictures too, before it
// tells a picture's size), nothing worth counting for any other file.
std::size_t headerReadingBytes(const std::string& path);

}  // namespace lumora::render::io
