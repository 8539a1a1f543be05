// Mending written files (see file_mends.h).
#include "file_mends.h"

#include "image_io_internal.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace lumora::render::io {

namespace {

// SGI: the image name field, 80 bytes at 24, which the writer fills with
// nothing: empty, as a nameless image's.
constexpr off_t kSgiNameAt = 24;
constexpr std::size_t kSgiNameBytes = 80;
// RLA: the date field, 20 bytes at 528 (the writer puts the time of writing
// there whatever it is told): empty, as no time.
constexpr off_t kRlaDateAt = 528;
constexpr std::size_t kRlaDateBytes = 20;

std::string writeAt(int fd, const void* bytes, std::size_t n, off_t at) {
    const auto* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errnoText(errno) : "a short write";
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return {};
}

// ---- GIF: colour tables

// GIF's blocks: the header and screen descriptor, then extensions and images,
// to the trailer.
constexpr std::size_t kScreenEnd = 13;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kHasTable = 0x80;
constexpr std::size_t kImageDescriptorBytes = 10;

struct Table {
    std::size_t at = 0;  // file offset of the first entry
    std::size_t entries = 0;
};

std::size_t tableEntries(std::uint8_t packed) { return std::size_t{1} << ((packed & 7) + 1); }

// Skips sub-blocks from `pos`; false where the file ends first.
bool skipSubBlocks(const std::vector<std::uint8_t>& d, std::size_t& pos) {
    while (pos < d.size() && d[pos] != 0) pos += std::size_t{d[pos]} + 1;
    if (pos >= d.size()) return false;
    ++pos;
    return true;
}

// The global table, and each image's own table (entries 0 where it has none).
bool findTables(const std::vector<std::uint8_t>& d, Table& global, std::vector<Table>& local) {
    if (d.size() < kScreenEnd) return false;
    std::size_t pos = kScreenEnd;
    if (d[10] & kHasTable) {
        global = {pos, tableEntries(d[10])};
        pos += 3 * global.entries;
        if (pos > d.size()) return false;
    }
    while (pos < d.size()) {
        const std::uint8_t block = d[pos];
        if (block == kTrailer) return true;
        if (block == kExtension) {
            pos += 2;
            if (!skipSubBlocks(d, pos)) return false;
        } else if (block == kImage) {
            if (pos + kImageDescriptorBytes > d.size()) return false;
            const std::uint8_t packed = d[pos + kImageDescriptorBytes - 1];
            pos += kImageDescriptorBytes;
            Table t;
            if (packed & kHasTable) {
                t = {pos, tableEntries(packed)};
                pos += 3 * t.entries;
                if (pos > d.size()) return false;
            }
            local.push_back(t);
            ++pos;  // the LZW code size
            if (!skipSubBlocks(d, pos)) return false;
        } else {
            return false;
        }
    }
    return false;
}

struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

extern "C" int readMemory(GifFileType* gif, GifByteType* into, int n) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), m->bytes->size() - m->pos);
    std::memcpy(into, m->bytes->data() + m->pos, k);
    m->pos += k;
    return static_cast<int>(k);
}

// Zeroes the entries of the file's colour tables that no pixel of the
// images they serve uses (the image library's writer leaves them as the
// memory was).
std::string mendGifPalette(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errnoText(errno);
    std::vector<std::uint8_t> d(static_cast<std::size_t>(st.st_size));
    for (std::size_t got = 0; got < d.size();) {
        const ssize_t r = ::pread(fd, d.data() + got, d.size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r < 0 ? errnoText(errno) : "the file is shorter than written";
        got += static_cast<std::size_t>(r);
    }
    Table global;
    std::vector<Table> local;
    if (!findTables(d, global, local)) return "its blocks do not read";
    Memory m{&d};
    int error = 0;
    GifFileType* gif = DGifOpen(&m, readMemory, &error);
    if (gif == nullptr) {
        const char* e = GifErrorString(error);
        return e != nullptr ? e : "it does not open";
    }
    std::string fault;
    std::vector<bool> usedGlobal(global.entries);
    std::vector<std::vector<bool>> usedLocal(local.size());
    if (DGifSlurp(gif) != GIF_OK || static_cast<std::size_t>(gif->ImageCount) != local.size()) {
        fault = "its images do not read";
    } else {
        for (std::size_t i = 0; i < local.size(); ++i) {
            const SavedImage& image = gif->SavedImages[i];
            std::vector<bool>& used = local[i].entries > 0 ? usedLocal[i] : usedGlobal;
            if (local[i].entries > 0) used.assign(local[i].entries, false);
            const std::size_t n = static_cast<std::size_t>(image.ImageDesc.Width) *
                                  static_cast<std::size_t>(image.ImageDesc.Height);
            for (std::size_t k = 0; k < n; ++k) {
                if (image.RasterBits[k] < used.size()) used[image.RasterBits[k]] = true;
            }
        }
    }
    DGifCloseFile(gif, &error);
    if (!fault.empty()) return fault;
    auto clear = [&](const Table& t, const std::vector<bool>& used) -> std::string {
        if (t.entries == 0) return {};
        for (std::size_t k = 0; k < t.entries; ++k) {
            if (!used[k])
                std::fill_n(d.begin() + static_cast<std::ptrdiff_t>(t.at + 3 * k), 3, std::uint8_t{0});
        }
        return writeAt(fd, d.data() + t.at, 3 * t.entries, static_cast<off_t>(t.at));
    };
    if (std::string e = clear(global, usedGlobal); !e.empty()) return e;
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (std::string e = clear(local[i], usedLocal[i]); !e.empty()) return e;
    }
    return {};
}

}  // namespace

std::string mendFile(int fd, Mend mend) {
    switch (mend) {
        case Mend::None: return {};
        case Mend::SgiName: {
            const std::vector<char> empty(kSgiNameBytes, 0);
            return writeAt(fd, empty.data(), empty.size(), kSgiNameAt);
        }
        case Mend::RlaDate: {
            const std::vector<char> empty(kRlaDateBytes, 0);
            return writeAt(fd, empty.data(), empty.size(), kRlaDateAt);
        }
        case Mend::GifPalette: return mendGifPalette(fd);
    }
    return {};
}

}  // namespace lumora::render::io
