// The header of a JPEG 2000 file, read without decoding it: the image
// library's reader decodes the whole picture when it opens the file, before
// the memory it takes could be asked for.
#pragma once

#include <OpenImageIO/imageio.h>

#include <optional>
#include <string>

namespace lumora::render::io {

// For a file that starts as a JP2 file or a bare JPEG 2000 codestream does:
// the picture's size, channels and type as the image library's reader will
// give them (channels named as it names them; a palette's colours counted),
// or nothing with `error` set where the header cannot be read. For other
// files nothing, with `error` empty.
std::optional<OIIO::ImageSpec> readJpeg2000Header(const std::string& path, std::string& error);

}  // namespace lumora::render::io
