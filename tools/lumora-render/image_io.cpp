// The image library's entry points (see image_io.h): what the command line
// finds with dlsym, and the threads OpenImageIO may use.
#include "image_io.h"

#include "picture_headers.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>

namespace lumora::render {

namespace {

std::unique_ptr<InputImage> openImageEntry(const std::string& path, const std::string& role) {
    return openImage(path, role);
}
std::unique_ptr<OutputFile> prepareOutputEntry(const std::string& path) { return prepareOutput(path); }

const ImageFiles kImageFiles{openImageEntry, prepareOutputEntry, setImageThreads, io::headerReadingBytes};

}  // namespace

void setImageThreads(int threads) {
    const int used = threads <= 0 ? processorCount() : std::min(threads, processorCount());
    OIIO::attribute("threads", used);
    OIIO::attribute("exr_threads", used);
}

}  // namespace lumora::render

const lumora::render::ImageFiles* lumoraImageFiles() { return &lumora::render::kImageFiles; }
