#include "image_io.h"

#include "pixels.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumora::render {

namespace {

constexpr int kMaxSide = 32768;
// Rows are read and converted in bands of about this many bytes.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;
// Sequential writes are gathered into blocks of this size.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
// Symbolic links followed from the output path to its target, at most.
constexpr int kMaxLinks = 40;

std::string oiioError(const std::string& fallback) {
    std::string e = OIIO::geterror();
    return e.empty() ? fallback : e;
}

std::string errnoText(int e) { return std::strerror(e); }

int depthOf(OIIO::TypeDesc t) {
    switch (t.basetype) {
        case OIIO::TypeDesc::UINT8:
        case OIIO::TypeDesc::INT8: return 8;
        case OIIO::TypeDesc::UINT16:
        case OIIO::TypeDesc::INT16: return 16;
        default: return 32;
    }
}

uint32_t integerMax(OIIO::TypeDesc t) {
    if (t.basetype == OIIO::TypeDesc::UINT8) return kFile8Max;
    if (t.basetype == OIIO::TypeDesc::UINT16) return kFile16Max;
    return 0;
}

int depthOfFormat(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return 8;
        case PF_PixelFormat_ARGB64: return 16;
        case PF_PixelFormat_ARGB128: return 32;
        default: throw RenderError("a world of an unknown pixel format");
    }
}

template <class Pixel>
Pixel* rowOf(const PF_EffectWorld& w, int y) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(static_cast<void*>(w.data)) +
                                    static_cast<std::ptrdiff_t>(y) * w.rowbytes);
}

// Where each of R, G, B, A comes from in the file (-1: alpha is opaque).
std::array<int, 4> channelMap(const OIIO::ImageSpec& spec, const std::string& path, const std::string& role) {
    int n = spec.nchannels;
    switch (n) {
        case 1: return {0, 0, 0, -1};
        case 2: return {0, 0, 0, 1};
        case 3: return {0, 1, 2, -1};
        case 4: {
            int a = spec.alpha_channel >= 0 && spec.alpha_channel < 4 ? spec.alpha_channel : 3;
            std::array<int, 4> m{};
            int k = 0;
            for (int c = 0; c < 4; ++c) {
                if (c != a) m[static_cast<std::size_t>(k++)] = c;
            }
            m[3] = a;
            return m;
        }
        default: break;
    }
    std::array<int, 4> m{-1, -1, -1, -1};
    const char* names[4] = {"R", "G", "B", "A"};
    for (int c = 0; c < n; ++c) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (m[k] < 0 && spec.channel_name(c) == names[k]) m[k] = c;
        }
    }
    if (m[3] < 0 && spec.alpha_channel >= 0) m[3] = spec.alpha_channel;
    if (m[0] < 0 || m[1] < 0 || m[2] < 0) {
        std::string list;
        for (int c = 0; c < n; ++c) list += (c ? ", " : "") + std::string(spec.channel_name(c));
        throw UsageError(role + " " + path + " has " + std::to_string(n) + " channels (" + list +
                         "); images need gray, gray+alpha, RGB or RGBA, or channels named R, G, B and A");
    }
    return m;
}

// Colour of fully transparent pixels stays as it is.
inline void unpremultiply(float* px) {
    float a = px[3];
    if (a > 0.0f && a != 1.0f) {
        for (int c = 0; c < 3; ++c) px[c] /= a;
    }
}

inline void premultiply(float* px) {
    for (int c = 0; c < 3; ++c) px[c] *= px[3];
}

// A host pixel from straight float RGBA read from a file whose integer
// channels ran 0..sourceMax (0 for a float file).
template <class Pixel>
Pixel hostPixel(const float* s, uint32_t sourceMax) {
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
        return Pixel{s[3], s[0], s[1], s[2]};
    } else {
        using C = decltype(Pixel{}.alpha);
        constexpr uint32_t max = std::is_same_v<Pixel, PF_Pixel> ? kFile8Max : kHost16Max;
        auto q = [&](float f) { return static_cast<C>(toHostChannel(f, sourceMax, max)); };
        return Pixel{q(s[3]), q(s[0]), q(s[1]), q(s[2])};
    }
}

class FileImage final : public InputImage {
public:
    FileImage(std::string path, std::string role, std::unique_ptr<OIIO::ImageInput> in)
        : path_(std::move(path)), role_(std::move(role)), in_(std::move(in)), spec_(in_->spec()) {
        if (spec_.width < 1 || spec_.height < 1 || spec_.width > kMaxSide || spec_.height > kMaxSide ||
            spec_.depth != 1) {
            throw UsageError(role_ + " " + path_ + " is " + std::to_string(spec_.width) + "x" +
                             std::to_string(spec_.height) + "; layers are 1..32768 pixels a side");
        }
        if (spec_.nchannels < 1) throw UsageError(role_ + " " + path_ + " has no channels");
        map_ = channelMap(spec_, path_, role_);
        info_.width = spec_.width;
        info_.height = spec_.height;
        info_.gray = spec_.nchannels <= 2;
        info_.alpha = map_[3] >= 0;
        info_.formatName = in_->format_name();
        info_.depth = depthOf(spec_.format);
        info_.sourceMax = integerMax(spec_.format);
        for (const OIIO::TypeDesc& t : spec_.channelformats) {
            info_.depth = std::max(info_.depth, depthOf(t));
            if (integerMax(t) != info_.sourceMax) info_.sourceMax = 0;
        }
        info_.decodedBytes = static_cast<std::size_t>(spec_.image_bytes(true));
        const bool straight =
            spec_.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0 || info_.formatName == "bmp";
        premultiplied_ = info_.alpha && !straight;
        // What the header's reading left behind is not about the pixels.
        (void)in_->geterror();
    }

    const ImageInfo& info() const override { return info_; }

    void readFirstBand(PF_PixelFormat format, bool resized) override {
        const OIIO::TypeDesc type = resized ? OIIO::TypeDesc::FLOAT : readType(format);
        const std::size_t size = type == OIIO::TypeDesc::UINT8    ? sizeof(uint8_t)
                                 : type == OIIO::TypeDesc::UINT16 ? sizeof(uint16_t)
                                                                  : sizeof(float);
        std::vector<unsigned char> band(rowValues() * size * static_cast<std::size_t>(bandRows(size)));
        readRows(0, bandRows(size), type, band.data());
        firstBand_ = std::move(band);
        firstBandType_ = type;
    }

    void read(PF_EffectWorld& world, PF_PixelFormat format) override {
        if (world.width != info_.width || world.height != info_.height) {
            throw RenderError("the " + role_ + " is not the size of its world");
        }
        const OIIO::TypeDesc type = readType(format);
        switch (format) {
            case PF_PixelFormat_ARGB32:
                if (type == OIIO::TypeDesc::UINT8) return readIntegers<uint8_t, PF_Pixel>(world);
                if (type == OIIO::TypeDesc::UINT16) return readIntegers<uint16_t, PF_Pixel>(world);
                return readFloats<PF_Pixel>(world);
            case PF_PixelFormat_ARGB64:
                if (type == OIIO::TypeDesc::UINT8) return readIntegers<uint8_t, PF_Pixel16>(world);
                if (type == OIIO::TypeDesc::UINT16) return readIntegers<uint16_t, PF_Pixel16>(world);
                return readFloats<PF_Pixel16>(world);
            case PF_PixelFormat_ARGB128: return readFloats<PF_PixelFloat>(world);
            default: throw RenderError("a world of an unknown pixel format");
        }
    }

    void readResized(PF_EffectWorld& world, PF_PixelFormat format) override {
        const int w = info_.width;
        const int h = info_.height;
        std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        forBands<float>([&](int y, const float* row) {
            float* out = &px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
            for (int x = 0; x < w; ++x, out += 4) {
                straightPixel(row + static_cast<std::ptrdiff_t>(x) * spec_.nchannels, out);
                premultiply(out);
            }
        });
        OIIO::ImageSpec rgba(w, h, 4, OIIO::TypeDesc::FLOAT);
        OIIO::ImageBuf src(rgba, px.data());
        OIIO::ImageSpec small(world.width, world.height, 4, OIIO::TypeDesc::FLOAT);
        OIIO::ImageBuf dst(small);
        if (!OIIO::ImageBufAlgo::resize(dst, src, "box", 0.0f,
                                        OIIO::ROI(0, world.width, 0, world.height, 0, 1, 0, 4), 0)) {
            throw RenderError("cannot resize the " + role_ + ": " + dst.geterror());
        }
        px.clear();
        px.shrink_to_fit();
        std::vector<float> out(static_cast<std::size_t>(world.width) * 4);
        for (int y = 0; y < world.height; ++y) {
            if (!dst.get_pixels(OIIO::ROI(0, world.width, y, y + 1, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT,
                                out.data())) {
                throw RenderError("cannot resize the " + role_ + ": " + dst.geterror());
            }
            for (int x = 0; x < world.width; ++x) unpremultiply(&out[static_cast<std::size_t>(x) * 4]);
            storeRow(world, format, y, out.data());
        }
    }

private:
    // The type the file's values are read as into a world of `format`:
    // integer files into integer worlds go value by value through a table
    // (the same values the float conversion gives); the rest through floats.
    OIIO::TypeDesc readType(PF_PixelFormat format) const {
        const bool integer = format != PF_PixelFormat_ARGB128 && info_.sourceMax != 0 && !premultiplied_;
        if (!integer) return OIIO::TypeDesc::FLOAT;
        return info_.sourceMax == kFile8Max ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16;
    }

    std::size_t rowValues() const {
        return static_cast<std::size_t>(spec_.width) * static_cast<std::size_t>(spec_.nchannels);
    }

    // Rows in a band of values `size` bytes each.
    int bandRows(std::size_t size) const {
        return static_cast<int>(std::clamp<std::size_t>(kBandBytes / (rowValues() * size), 1,
                                                        static_cast<std::size_t>(spec_.height)));
    }

    // Rows y0..y1 (exclusive) into `data`. A failed read, and an error the
    // library reports while it reads (missing rows of a TIFF strip, a JPEG
    // cut short: they come back filled in), refuse the file.
    void readRows(int y0, int y1, OIIO::TypeDesc type, void* data) {
        const bool ok =
            in_->read_scanlines(0, 0, spec_.y + y0, spec_.y + y1, spec_.z, 0, spec_.nchannels, type, data);
        if (!ok || in_->has_error()) {
            std::string e = in_->geterror();
            throw UsageError("cannot read " + role_ + " " + path_ + ": " + (e.empty() ? "read failed" : e));
        }
    }

    // Calls row(y, values) for every row, the file's channels as T.
    template <class T, class Row>
    void forBands(Row&& row) {
        const std::size_t values = rowValues();
        const int band = bandRows(sizeof(T));
        std::vector<T> buf(values * static_cast<std::size_t>(band));
        const OIIO::TypeDesc type = std::is_same_v<T, float>     ? OIIO::TypeDesc::FLOAT
                                    : std::is_same_v<T, uint8_t> ? OIIO::TypeDesc::UINT8
                                                                 : OIIO::TypeDesc::UINT16;
        for (int y0 = 0; y0 < spec_.height; y0 += band) {
            const int y1 = std::min(spec_.height, y0 + band);
            if (y0 == 0 && !firstBand_.empty() && firstBandType_ == type) {
                std::memcpy(buf.data(), firstBand_.data(), firstBand_.size());
            } else {
                readRows(y0, y1, type, buf.data());
            }
            firstBand_ = {};
            for (int y = y0; y < y1; ++y) row(y, &buf[static_cast<std::size_t>(y - y0) * values]);
        }
    }

    // Straight RGBA floats of one file pixel.
    void straightPixel(const float* src, float* dst) const {
        for (std::size_t c = 0; c < 4; ++c) dst[c] = map_[c] < 0 ? 1.0f : src[map_[c]];
        if (premultiplied_) unpremultiply(dst);
    }

    template <class Pixel>
    void readFloats(PF_EffectWorld& world) {
        forBands<float>([&](int y, const float* row) {
            Pixel* out = rowOf<Pixel>(world, y);
            float s[4];
            for (int x = 0; x < spec_.width; ++x) {
                straightPixel(row + static_cast<std::ptrdiff_t>(x) * spec_.nchannels, s);
                out[x] = hostPixel<Pixel>(s, info_.sourceMax);
            }
        });
    }

    template <class T, class Pixel>
    void readIntegers(PF_EffectWorld& world) {
        using C = decltype(Pixel{}.alpha);
        constexpr uint32_t max = std::is_same_v<Pixel, PF_Pixel> ? kFile8Max : kHost16Max;
        const uint32_t from = info_.sourceMax;
        std::vector<C> table(static_cast<std::size_t>(from) + 1);
        for (uint32_t v = 0; v <= from; ++v)
            table[v] = static_cast<C>(from == max ? v : rescale(v, from, max));
        const std::array<int, 4> m = map_;
        const auto opaque = static_cast<C>(max);
        forBands<T>([&](int y, const T* row) {
            Pixel* out = rowOf<Pixel>(world, y);
            for (int x = 0; x < spec_.width; ++x, row += spec_.nchannels) {
                out[x] = Pixel{m[3] < 0 ? opaque : table[row[m[3]]], table[row[m[0]]], table[row[m[1]]],
                               table[row[m[2]]]};
            }
        });
    }

    void storeRow(PF_EffectWorld& world, PF_PixelFormat format, int y, const float* px) const {
        for (int x = 0; x < world.width; ++x, px += 4) {
            switch (format) {
                case PF_PixelFormat_ARGB32:
                    rowOf<PF_Pixel>(world, y)[x] = hostPixel<PF_Pixel>(px, info_.sourceMax);
                    break;
                case PF_PixelFormat_ARGB64:
                    rowOf<PF_Pixel16>(world, y)[x] = hostPixel<PF_Pixel16>(px, info_.sourceMax);
                    break;
                case PF_PixelFormat_ARGB128:
                    rowOf<PF_PixelFloat>(world, y)[x] = hostPixel<PF_PixelFloat>(px, info_.sourceMax);
                    break;
                default: throw RenderError("a world of an unknown pixel format");
            }
        }
    }

    std::string path_;
    std::string role_;
    std::unique_ptr<OIIO::ImageInput> in_;
    OIIO::ImageSpec spec_;
    std::array<int, 4> map_{};
    bool premultiplied_ = false;
    ImageInfo info_;
    // The first band, read before the world it goes to is made.
    std::vector<unsigned char> firstBand_;
    OIIO::TypeDesc firstBandType_;
};

// ---- writing ------------------------------------------------------------------------

// Test hook: LUMORA_RENDER_FAULT=write:N makes every write past the first N
// bytes of an output file fail as on a full disk; LUMORA_RENDER_FAULT=signal:S
// raises signal number S once the first bytes of the temporary file are written.
struct Fault {
    long long writeLimit = -1;
    int signal = 0;
};

Fault faultFromEnvironment() {
    Fault f;
    const char* v = std::getenv("LUMORA_RENDER_FAULT");
    if (v == nullptr) return f;
    std::string s(v);
    if (s.rfind("write:", 0) == 0) f.writeLimit = std::atoll(s.c_str() + 6);
    if (s.rfind("signal:", 0) == 0) f.signal = std::atoi(s.c_str() + 7);
    return f;
}

// The temporary file a signal must take with it. Set only while signals are
// blocked; read by the handler, which may call nothing but unlink, signal
// and raise.
char gTempPath[PATH_MAX];
volatile std::sig_atomic_t gTempSet = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kCleanupSignals)];

extern "C" void removeTempAndDie(int sig) {
    if (gTempSet) unlink(gTempPath);
    gTempSet = 0;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    return set;
}

// A temporary file beside the target, removed on every failure path and when
// one of the cleanup signals ends the program.
class TempFile {
public:
    TempFile(const fs::path& target) {
        const std::string ext = target.extension().string();
        const fs::path dir = target.parent_path();
        std::string name = ".";  // appended piece by piece: GCC 12 at -O3 warns wrongly about "." + ...
        name += target.filename().string();
        name += ".tmp-XXXXXX";
        name += ext;
        std::string full = (dir.empty() ? fs::path(name) : dir / name).string();
        if (full.size() >= sizeof gTempPath)
            throw RenderError("the output path is too long: " + target.string());
        std::vector<char> buf(full.begin(), full.end());
        buf.push_back('\0');
        sigset_t set = cleanupSignalSet();
        sigset_t old;
        sigprocmask(SIG_BLOCK, &set, &old);
        fd_ = mkstemps(buf.data(), static_cast<int>(ext.size()));
        const int err = errno;
        if (fd_ >= 0) {
            path_ = buf.data();
            std::memcpy(gTempPath, path_.c_str(), path_.size() + 1);
            gTempSet = 1;
            struct sigaction sa {};
            sa.sa_handler = removeTempAndDie;
            sigemptyset(&sa.sa_mask);
            for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
                sigaction(kCleanupSignals[i], &sa, &gPreviousActions[i]);
            }
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd_ < 0) {
            throw RenderError("cannot create a temporary file in " +
                              (dir.empty() ? std::string(".") : dir.string()) + ": " + errnoText(err));
        }
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
        release();
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor, reporting its error.
    int close() {
        int const r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }
    // The file has become the target: nothing to remove any more.
    void kept() {
        path_.clear();
        release();
    }

private:
    void release() {
        if (!gTempSet) return;
        sigset_t set = cleanupSignalSet();
        sigset_t old;
        sigprocmask(SIG_BLOCK, &set, &old);
        gTempSet = 0;
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            sigaction(kCleanupSignals[i], &gPreviousActions[i], nullptr);
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    int fd_ = -1;
    std::string path_;
};

// OpenImageIO's writers write through this: every byte goes to the file
// descriptor with its result checked, so a full disk cannot pass unseen
// whatever the writer makes of a short write.
class CheckedFile final : public OIIO::Filesystem::IOProxy {
public:
    CheckedFile(const std::string& name, int fd, Fault fault)
        : IOProxy(name, Write), fd_(fd), fault_(fault) {}
    ~CheckedFile() override = default;
    const char* proxytype() const override { return "lumora-checked-file"; }
    void close() override {
        flushBlock();
        m_mode = Closed;
    }
    bool seek(int64_t offset) override {
        flushBlock();
        m_pos = offset;
        return offset >= 0;
    }
    size_t write(const void* buf, size_t size) override {
        if (blockStart_ + static_cast<int64_t>(block_.size()) != m_pos ||
            block_.size() + size > kWriteBlock) {
            flushBlock();
            blockStart_ = m_pos;
        }
        if (size >= kWriteBlock) {
            size_t n = writeAt(buf, size, m_pos);
            m_pos += static_cast<int64_t>(n);
            blockStart_ = m_pos;
            return n;
        }
        const auto* p = static_cast<const char*>(buf);
        block_.insert(block_.end(), p, p + size);
        m_pos += static_cast<int64_t>(size);
        return failed() ? 0 : size;
    }
    size_t pwrite(const void* buf, size_t size, int64_t offset) override {
        flushBlock();
        return writeAt(buf, size, offset);
    }
    size_t read(void* buf, size_t size) override {
        size_t n = pread(buf, size, m_pos);
        m_pos += static_cast<int64_t>(n);
        return n;
    }
    size_t pread(void* buf, size_t size, int64_t offset) override {
        flushBlock();
        ssize_t n = ::pread(fd_, buf, size, offset);
        return n < 0 ? 0 : static_cast<size_t>(n);
    }
    size_t size() const override {
        return static_cast<size_t>(std::max(end_, blockStart_ + static_cast<int64_t>(block_.size())));
    }
    void flush() const override { const_cast<CheckedFile*>(this)->flushBlock(); }

    bool failed() const { return errno_ != 0; }
    int errorNumber() const { return errno_; }

private:
    void flushBlock() {
        if (block_.empty()) return;
        writeAt(block_.data(), block_.size(), blockStart_);
        blockStart_ += static_cast<int64_t>(block_.size());
        block_.clear();
    }
    size_t writeAt(const void* buf, size_t size, int64_t offset) {
        const auto* p = static_cast<const char*>(buf);
        size_t done = 0;
        while (done < size && errno_ == 0) {
            size_t want = size - done;
            if (fault_.writeLimit >= 0) {
                const int64_t room = fault_.writeLimit - (offset + static_cast<int64_t>(done));
                if (room <= 0) {
                    errno_ = ENOSPC;
                    break;
                }
                want = std::min<size_t>(want, static_cast<size_t>(room));
            }
            ssize_t n = ::pwrite(fd_, p + done, want, offset + static_cast<int64_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                errno_ = errno;
                break;
            }
            if (n == 0) {
                errno_ = EIO;
                break;
            }
            done += static_cast<size_t>(n);
            if (fault_.signal != 0) {
                std::raise(std::exchange(fault_.signal, 0));
            }
        }
        end_ = std::max(end_, offset + static_cast<int64_t>(done));
        return done;
    }

    int fd_;
    Fault fault_;
    int errno_ = 0;
    std::vector<char> block_;
    int64_t blockStart_ = 0;
    int64_t end_ = 0;
};

// ---- pixels out

float toFloat(A_u_char v) { return host8ToFloat(v); }
float toFloat(A_u_short v) { return host16ToFloat(v); }
float toFloat(float v) { return v; }
uint8_t to8(A_u_char v) { return host8ToFile8(v); }
uint8_t to8(A_u_short v) { return host16ToFile8(v); }
uint8_t to8(float v) { return floatToFile8(v); }
uint16_t to16(A_u_char v) { return host8ToFile16(v); }
uint16_t to16(A_u_short v) { return host16ToFile16(v); }
uint16_t to16(float v) { return floatToFile16(v); }

template <class Out, class In>
Out convert(In v) {
    if constexpr (std::is_same_v<Out, uint8_t>) {
        return to8(v);
    } else if constexpr (std::is_same_v<Out, uint16_t>) {
        return to16(v);
    } else {
        return toFloat(v);
    }
}

template <class Pixel>
constexpr auto opaqueAlpha() {
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) return A_u_char{255};
    else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) return A_u_short{kHost16Max};
    else return 1.0f;
}

// Widens the layout where the world needs it: colour where a pixel is not
// gray, alpha where one is not opaque.
template <class Pixel>
Layout layoutFor(const PF_EffectWorld& world, Layout wanted) {
    Layout l = wanted;
    for (int y = 0; y < world.height && (l.gray || !l.alpha); ++y) {
        const Pixel* p = rowOf<Pixel>(world, y);
        for (int x = 0; x < world.width; ++x, ++p) {
            if (l.gray && !(p->red == p->green && p->green == p->blue)) l.gray = false;
            if (!l.alpha && !(p->alpha == opaqueAlpha<Pixel>())) l.alpha = true;
        }
    }
    return l;
}

// One row of the file: colour channels (one for gray), then alpha when written.
template <class Out, class Pixel>
void gatherRow(const PF_EffectWorld& world, int y, bool gray, bool alpha, bool premultiplied, Out* out) {
    const Pixel* p = rowOf<Pixel>(world, y);
    for (int x = 0; x < world.width; ++x, ++p) {
        if (premultiplied) {
            float a = toFloat(p->alpha);
            *out++ = convert<Out>(toFloat(p->red) * a);
            if (!gray) {
                *out++ = convert<Out>(toFloat(p->green) * a);
                *out++ = convert<Out>(toFloat(p->blue) * a);
            }
        } else {
            *out++ = convert<Out>(p->red);
            if (!gray) {
                *out++ = convert<Out>(p->green);
                *out++ = convert<Out>(p->blue);
            }
        }
        if (alpha) *out++ = convert<Out>(p->alpha);
    }
}

bool storesStraightAlpha(const std::string& formatName) {
    return formatName == "png" || formatName == "tiff" || formatName == "targa" || formatName == "bmp";
}

// Formats that take one gray channel (and gray with alpha) as such.
bool writesGray(const std::string& formatName) {
    return formatName == "png" || formatName == "tiff" || formatName == "openexr" || formatName == "jpeg";
}

class FileOutput final : public OutputFile {
public:
    FileOutput(std::string given, fs::path target, bool exists, struct stat existing)
        : given_(std::move(given)),
          target_(std::move(target)),
          targetText_(target_.string()),
          exists_(exists),
          existing_(existing) {}

    const std::string& target() const override { return targetText_; }

    void write(const PF_EffectWorld& world, PF_PixelFormat format, Layout layout) override {
        const int w = world.width;
        const int h = world.height;
        if (w < 1 || h < 1 || world.data == nullptr) {
            throw RenderError("the render produced an empty image (" + std::to_string(w) + "x" +
                              std::to_string(h) + "); nothing written to " + given_);
        }
        const int depth = depthOfFormat(format);
        // Destroyed in this order: the writer, the file it writes through, the temporary file.
        const Fault fault = faultFromEnvironment();
        TempFile temp(target_);
        std::unique_ptr<CheckedFile> proxy;
        std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(targetText_);
        if (!out) throw RenderError("cannot write " + given_ + ": " + oiioError("unknown format"));
        const std::string formatName = out->format_name();
        switch (format) {
            case PF_PixelFormat_ARGB32: layout = layoutFor<PF_Pixel>(world, layout); break;
            case PF_PixelFormat_ARGB64: layout = layoutFor<PF_Pixel16>(world, layout); break;
            default: layout = layoutFor<PF_PixelFloat>(world, layout); break;
        }
        if (!writesGray(formatName)) layout.gray = false;
        if (!out->supports("alpha")) layout.alpha = false;
        const int colour = layout.gray ? 1 : 3;
        const int nch = colour + (layout.alpha ? 1 : 0);
        const bool straight = storesStraightAlpha(formatName);
        const bool premultiplied = layout.alpha && !straight;

        OIIO::ImageSpec spec(w, h, nch, fileType(formatName, depth));
        spec.channelnames =
            layout.gray ? std::vector<std::string>{"Y"} : std::vector<std::string>{"R", "G", "B"};
        if (layout.alpha) {
            spec.channelnames.push_back("A");
            spec.alpha_channel = colour;
            if (straight) spec.attribute("oiio:UnassociatedAlpha", 1);
        }
        // Identical renders make identical files: no time of writing.
        spec.attribute("DateTime", "");

        const bool proxied = out->supports("ioproxy") != 0;
        if (proxied) {
            proxy = std::make_unique<CheckedFile>(temp.path(), temp.fd(), fault);
            out->set_ioproxy(proxy.get());
        }
        auto fail = [&](const std::string& what) -> RenderError {
            std::string e = out ? out->geterror() : std::string();
            if (proxy && proxy->failed()) e = errnoText(proxy->errorNumber());
            return RenderError("cannot write " + given_ + ": " + what + (e.empty() ? "" : ": " + e) +
                               "; the file is left as it was");
        };
        if (!out->open(temp.path(), spec)) throw fail("open failed");
        const OIIO::TypeDesc stored = out->spec().format;
        bool ok = true;
        if (stored == OIIO::TypeDesc::UINT8) {
            ok = writeRows<uint8_t>(*out, world, format, layout, premultiplied, proxy.get());
        } else if (stored == OIIO::TypeDesc::UINT16) {
            ok = writeRows<uint16_t>(*out, world, format, layout, premultiplied, proxy.get());
        } else {
            ok = writeRows<float>(*out, world, format, layout, premultiplied, proxy.get());
        }
        if (!ok) {
            out->close();
            throw fail("writing the pixels failed");
        }
        if (!out->close()) throw fail("closing the file failed");
        out.reset();
        if (proxy) {
            proxy->flush();
            if (proxy->failed()) throw fail("writing the file failed");
        } else {
            verify(temp.path());
        }
        finish(temp);
    }

private:
    template <class Out>
    bool writeRows(OIIO::ImageOutput& out, const PF_EffectWorld& world, PF_PixelFormat format, Layout layout,
                   bool premultiplied, const CheckedFile* proxy) {
        const int colour = layout.gray ? 1 : 3;
        const std::size_t rowValues =
            static_cast<std::size_t>(world.width) * static_cast<std::size_t>(colour + (layout.alpha ? 1 : 0));
        const int band = static_cast<int>(std::clamp<std::size_t>(kBandBytes / (rowValues * sizeof(Out)), 1,
                                                                  static_cast<std::size_t>(world.height)));
        std::vector<Out> buf(rowValues * static_cast<std::size_t>(band));
        const OIIO::TypeDesc type = std::is_same_v<Out, float>     ? OIIO::TypeDesc::FLOAT
                                    : std::is_same_v<Out, uint8_t> ? OIIO::TypeDesc::UINT8
                                                                   : OIIO::TypeDesc::UINT16;
        for (int y0 = 0; y0 < world.height; y0 += band) {
            const int y1 = std::min(world.height, y0 + band);
            for (int y = y0; y < y1; ++y) {
                Out* row = &buf[static_cast<std::size_t>(y - y0) * rowValues];
                switch (format) {
                    case PF_PixelFormat_ARGB32:
                        gatherRow<Out, PF_Pixel>(world, y, layout.gray, layout.alpha, premultiplied, row);
                        break;
                    case PF_PixelFormat_ARGB64:
                        gatherRow<Out, PF_Pixel16>(world, y, layout.gray, layout.alpha, premultiplied, row);
                        break;
                    default:
                        gatherRow<Out, PF_PixelFloat>(world, y, layout.gray, layout.alpha, premultiplied,
                                                      row);
                        break;
                }
            }
            if (!out.write_scanlines(y0, y1, 0, type, buf.data())) return false;
            if (proxy != nullptr && proxy->failed()) return false;
        }
        return true;
    }

    // A writer that cannot write through our checked file: the file it made
    // must read back whole.
    void verify(const std::string& path) {
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
        bool ok = in != nullptr;
        if (ok) {
            const OIIO::ImageSpec& s = in->spec();
            std::vector<float> px(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) *
                                  static_cast<std::size_t>(s.nchannels));
            ok = in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::FLOAT, px.data());
            in->close();
        }
        if (!ok)
            throw RenderError("cannot write " + given_ +
                              ": the written file does not read back; the file is left as it was");
    }

    // Mode and owner of the file it replaces, to disk, into place.
    void finish(TempFile& temp) {
        auto sysFail = [&](const std::string& what, int e) {
            return RenderError("cannot write " + given_ + ": " + what + ": " + errnoText(e) +
                               "; the file is left as it was");
        };
        if (exists_) {
            if (fchmod(temp.fd(), existing_.st_mode & 07777) != 0)
                throw sysFail("cannot keep the file's mode", errno);
            if (existing_.st_uid != geteuid() || existing_.st_gid != getegid()) {
                // The owner where the user may give it, else at least the group.
                if (fchown(temp.fd(), existing_.st_uid, existing_.st_gid) != 0) {
                    (void)fchown(temp.fd(), static_cast<uid_t>(-1), existing_.st_gid);
                }
                if (fchmod(temp.fd(), existing_.st_mode & 07777) != 0) {
                    throw sysFail("cannot keep the file's mode", errno);
                }
            }
        } else {
            mode_t mask = umask(0);
            umask(mask);
            if (fchmod(temp.fd(), 0666 & ~mask) != 0) throw sysFail("cannot set the file's mode", errno);
        }
        if (fsync(temp.fd()) != 0) throw sysFail("flushing to disk failed", errno);
        if (int e = temp.close(); e != 0) throw sysFail("closing the file failed", e);
        if (std::rename(temp.path().c_str(), targetText_.c_str()) != 0)
            throw sysFail("cannot replace it", errno);
        temp.kept();
        // The rename itself to disk (a failure here loses nothing: the file is in place).
        const fs::path dir = target_.parent_path();
        int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            (void)fsync(dfd);
            ::close(dfd);
        }
    }

    std::string given_;
    fs::path target_;
    std::string targetText_;
    bool exists_;
    struct stat existing_;
};

std::unique_ptr<InputImage> openImageEntry(const std::string& path, const std::string& role) {
    return openImage(path, role);
}
std::unique_ptr<OutputFile> prepareOutputEntry(const std::string& path) { return prepareOutput(path); }

const ImageFiles kImageFiles{openImageEntry, prepareOutputEntry, setImageThreads};

}  // namespace

void setImageThreads(int threads) {
    OIIO::attribute("threads", threads);
    OIIO::attribute("exr_threads", threads);
}

std::unique_ptr<InputImage> openImage(const std::string& path, const std::string& role) {
    // Say plainly why a file cannot be opened, before the image library guesses.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError("cannot read " + role + " " + path + ": " + errnoText(errno));
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) throw UsageError("cannot read " + role + " " + path + ": it is a folder");

    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
    if (!in)
        throw UsageError("cannot read " + role + " " + path + ": " +
                         oiioError("not an image OpenImageIO reads"));
    return std::make_unique<FileImage>(path, role, std::move(in));
}

std::unique_ptr<OutputFile> prepareOutput(const std::string& path) {
    std::unique_ptr<OIIO::ImageOutput> probe = OIIO::ImageOutput::create(path);
    if (!probe) {
        throw UsageError("cannot write " + path + ": " +
                         oiioError("no image format is known for its extension") +
                         " (use an extension such as .png, .tif, .exr or .jpg)");
    }
    // Follow symbolic links to the file they name (which may not exist yet).
    fs::path target = path;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) throw UsageError("cannot write " + path + ": " + errnoText(errno));
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kMaxLinks)
            throw UsageError("cannot write " + path + ": too many levels of symbolic links");
        std::error_code ec;
        fs::path link = fs::read_symlink(target, ec);
        if (ec) throw UsageError("cannot write " + path + ": " + ec.message());
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat ds {};
    if (stat(dir.c_str(), &ds) != 0) {
        throw UsageError("cannot write " + path + ": folder " + dir.string() + ": " + errnoText(errno));
    }
    if (!S_ISDIR(ds.st_mode))
        throw UsageError("cannot write " + path + ": " + dir.string() + " is not a folder");
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        throw UsageError("cannot write " + path + ": folder " + dir.string() + ": " + errnoText(errno));
    }
    // access() may say yes where no file can be made (/proc as root): the
    // temporary file the write makes is made and removed here, once per folder.
    static std::set<std::string> madeIn;
    if (madeIn.count(dir.string()) == 0) {
        try {
            TempFile const made(target);
        } catch (const RenderError& e) {
            throw UsageError("cannot write " + path + ": " + e.what());
        }
        madeIn.insert(dir.string());
    }
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            throw UsageError("cannot write " + path + ": " +
                             (target.string() == path ? "it" : target.string()) + " is not a regular file");
        }
        // Replace only what the user could have written directly.
        if (access(target.c_str(), W_OK) != 0)
            throw UsageError("cannot write " + path + ": " + errnoText(errno));
    }
    return std::make_unique<FileOutput>(path, target, exists, st);
}

void writeImage(const PF_EffectWorld& world, PF_PixelFormat format, const std::string& path, Layout layout) {
    prepareOutput(path)->write(world, format, layout);
}

OIIO::TypeDesc fileType(const std::string& formatName, int depth) {
    if (depth == 8) return OIIO::TypeDesc::UINT8;
    if (depth == 16) return formatName == "openexr" ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16;
    bool sixteenAtMost =
        formatName == "png" || formatName == "sgi" || formatName == "jpeg2000" || formatName == "iff";
    return sixteenAtMost ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT;
}

}  // namespace lumora::render

const lumora::render::ImageFiles* lumoraImageFiles() { return &lumora::render::kImageFiles; }
