// Standard error set aside around the image library's reading (see
// library_chatter.h).
#include "library_chatter.h"

#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumora::render::io {

namespace {

constexpr std::string_view kDropped[] = {"libpng error: ", "libpng warning: "};
constexpr std::size_t kLongestDropped = 16;
static_assert(kDropped[0].size() <= kLongestDropped && kDropped[1].size() <= kLongestDropped);

// Whether a line starts as a dropped one does.
bool dropped(std::string_view line) {
    for (std::string_view start : kDropped) {
        if (line.substr(0, start.size()) == start) return true;
    }
    return false;
}

// Whether what is seen of a line could still start as a dropped one.
bool startsDropped(std::string_view seen) {
    for (std::string_view start : kDropped) {
        if (start.substr(0, seen.size()) == seen) return true;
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

LibraryChatter::LibraryChatter(bool active) {
    if (!active) return;
    std::fflush(stderr);
    // With standard error closed there is nothing to set aside (and the
    // buffer, given its number, would be copied into itself without end).
    if (fcntl(STDERR_FILENO, F_GETFD) == -1) return;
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
    // Line by line, through fixed buffers: nothing is allocated here, where
    // the scope may be left for want of memory.
    char chunk[4096];
    char head[kLongestDropped];  // a line's start, until it is known to be kept or dropped
    std::size_t headSize = 0;
    enum class Line { Deciding, Kept, Dropped } line = Line::Deciding;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(buffer_, chunk, sizeof chunk, at);
        if (n <= 0) break;
        at += n;
        std::string_view rest(chunk, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            if (line == Line::Deciding) {
                const char c = rest.front();
                rest.remove_prefix(1);
                head[headSize++] = c;
                const std::string_view seen(head, headSize);
                if (dropped(seen)) {
                    line = Line::Dropped;
                } else if (c == '\n' || !startsDropped(seen)) {
                    writeAll(STDERR_FILENO, seen);
                    line = Line::Kept;
                }
                if (line != Line::Deciding) headSize = 0;
                if (c == '\n') line = Line::Deciding;
                continue;
            }
            // The rest of a line decided: kept or dropped whole, to its end.
            const std::size_t end = rest.find('\n');
            const std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
            if (line == Line::Kept) writeAll(STDERR_FILENO, rest.substr(0, take));
            if (end != std::string_view::npos) line = Line::Deciding;
            rest.remove_prefix(take);
        }
    }
    if (headSize > 0) writeAll(STDERR_FILENO, std::string_view(head, headSize));
    ::close(buffer_);
}

}  // namespace lumora::render::io
