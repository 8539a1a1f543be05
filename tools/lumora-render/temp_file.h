// The crash-safe temporary file an output is written to before it is put in
// place of its target.
#pragma once

#include <filesystem>
#include <string>

namespace lumora::render::io {

// A temporary file beside the target, removed on every failure path and when
// one of the cleanup signals ends the program (the first of two at once
// only).
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor, reporting its error.
    int close();
    // The file has become the target: nothing to remove any more.
    void kept();

private:
    void release();
    int fd_ = -1;
    std::string path_;
    bool registered_ = false;  // the one the signals take
};

}  // namespace lumora::render::io
