// Bytes a writer leaves in its file as it found them in memory, made fixed
// once the file is written: identical renders give identical files, and no
// file carries the process's memory.
#pragma once

#include "file_formats.h"

#include <string>

namespace lumora::render::io {

// Mends the file open as `fd` as `mend` says; returns an error text, empty
// when it is mended (or needed nothing).
std::string mendFile(int fd, Mend mend);

}  // namespace lumora::render::io
