// The image library's entry points (see image_io.h): what the command line
// finds with dlsym, and the threads OpenImageIO may use.
#include "image_io.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <thread>

namespace lumora::render {

namespace {

std::unique_ptr<InputImage> openImageEntry(const std::string& path, const std::string& role) {
    return openImage(path, role);
}
std::unique_ptr<OutputFile> prepareOutputEntry(const std::string& path) { return prepareOutput(path); }

const ImageFiles kImageFiles{openImageEntry, prepareOutputEntry, setImageThreads};

}  // namespace

void setImageThreads(int threads) {
    // More threads than processors reads and writes no faster, and OpenEXR
    // keeps buffers for each (a 3840x2160 float EXR takes 38 MB to write on
    // 8 threads, 281 MB on 64): the image library gets at most one a processor.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int used = threads <= 0 ? processors : std::min(threads, processors);
    OIIO::attribute("threads", used);
    OIIO::attribute("exr_threads", used);
}

}  // namespace lumora::render

const lumora::render::ImageFiles* lumoraImageFiles() { return &lumora::render::kImageFiles; }
