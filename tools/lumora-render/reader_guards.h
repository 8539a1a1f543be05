// Files the image library's readers would overrun their memory on, found
// from their first bytes before the library is given them.
#pragma once

#include <string>

namespace lumora::render::io {

// Why the image library must not be given the file at `path`; empty where
// nothing known stands against it.
std::string readerHazard(const std::string& path);

}  // namespace lumora::render::io
