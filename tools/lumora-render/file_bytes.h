// A file's bytes read where they stand, for what is looked at in a file
// before the image library is given it (its signature, its boxes).
// Internal to liblumora_render_io.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace lumora::render::io {

class FileBytes {
public:
    explicit FileBytes(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~FileBytes() {
        if (f_ != nullptr) std::fclose(f_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // The `n` bytes at `at`; false where the file has not got them (or did
    // not open).
    bool read(long at, void* into, std::size_t n) const {
        return f_ != nullptr && at >= 0 && std::fseek(f_, at, SEEK_SET) == 0 &&
               std::fread(into, 1, n, f_) == n;
    }
    // Its size in bytes; -1 where it did not open.
    long size() const {
        if (f_ == nullptr || std::fseek(f_, 0, SEEK_END) != 0) return -1;
        return std::ftell(f_);
    }

private:
    std::FILE* f_;
};

}  // namespace lumora::render::io
