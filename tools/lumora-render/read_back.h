// A written file read back before it is put in place: it must be the image
// that was rendered.
#pragma once

#include "file_formats.h"
#include "image_io.h"

#include <OpenImageIO/typedesc.h>

#include <string>

namespace lumora::render::io {

// What was handed to the writer.
struct Handed {
    const PF_EffectWorld* world = nullptr;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    Layout layout;  // gray or colour, with or without alpha
    bool premultiplied = false;
    double alphaPower = 1;  // premultiplied colour multiplied by alpha to this
    OIIO::TypeDesc type;    // uint8, uint16 or float
    int channels() const { return layout.channels(); }
};

enum class ReadBack {
    Good,
    OtherValues,  // only where the caller may write the file again
};

// Opens the file at `path` as the image library's `formatName` reader and
// checks its size and channels; reads every row where `wholeFile` (a file
// its writer wrote itself, cut short on a full disk) or the `rules` compare
// values, and compares every value where they do: to the precision of the
// type the file holds. Throws RenderError saying what came back, about the
// file `given`; but where `mayWriteAgain` and the only fault is other
// values, says so instead.
ReadBack checkReadBack(const std::string& path, const std::string& formatName, const std::string& given,
                       const Handed& handed, const WriteRules& rules, bool wholeFile, bool mayWriteAgain);

}  // namespace lumora::render::io
