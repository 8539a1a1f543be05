// Standard error set aside around the image library's reading (see
// library_chatter.h).
#include "library_chatter.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumora::render::io {

namespace {

constexpr std::string_view kDropped[] = {"libpng error: ", "libpng warning: "};

bool dropped(std::string_view line) {
    for (std::string_view start : kDropped) {
        if (line.substr(0, start.size()) == start) return true;
    }
    return false;
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

LibraryChatter::LibraryChatter() {
    std::fflush(stderr);
    buffer_ = memfd_create("lumora-render-stderr", MFD_CLOEXEC);
    if (buffer_ < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(buffer_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(buffer_);
        saved_ = buffer_ = -1;
    }
}

LibraryChatter::~LibraryChatter() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(buffer_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
    ::close(buffer_);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        if (!dropped(line)) writeAll(STDERR_FILENO, line);
        rest.remove_prefix(line.size());
    }
}

}  // namespace lumora::render::io
