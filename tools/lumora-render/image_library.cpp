#include "image_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace lumora::render {

// The image library, loaded on first use: listing and inspecting modules
// never pays for OpenImageIO and the libraries it brings.
// It is looked up by path beside the program's folder (not by the program's
// run path, which dlopen does not consult when a sanitizer runtime calls it).
const ImageFiles& imageFiles() {
    static const ImageFiles* files = [] {
        std::error_code ec;
        const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
        std::string tried;
        void* lib = nullptr;
        for (const char* relative : {LUMORA_BUILD_LIB_FROM_BIN, LUMORA_INSTALLED_LIB_FROM_BIN}) {
            const std::string path = (bin / relative / "liblumora_render_io.so").lexically_normal().string();
            lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (lib != nullptr) break;
            tried += std::string("\n  ") + dlerror();
        }
        if (lib == nullptr) throw RenderError("cannot load the image library:" + tried);
        auto entry = reinterpret_cast<const ImageFiles* (*)()>(dlsym(lib, "lumoraImageFiles"));
        if (entry == nullptr) throw RenderError("the image library lacks lumoraImageFiles");
        return entry();
    }();
    return *files;
}

}  // namespace lumora::render
