#include "image_io.h"

#include "pixels.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace lumora::render {

namespace {

constexpr int kMaxSide = 32768;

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

std::string oiioError(const std::string& fallback) {
    std::string e = OIIO::geterror();
    return e.empty() ? fallback : e;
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

OIIO::ImageSpec rgbaSpec(int w, int h) {
    OIIO::ImageSpec spec(w, h, 4, OIIO::TypeDesc::FLOAT);
    spec.channelnames = {"R", "G", "B", "A"};
    spec.alpha_channel = 3;
    return spec;
}

void premultiply(std::vector<float>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        float a = px[i + 3];
        for (std::size_t c = 0; c < 3; ++c) px[i + c] *= a;
    }
}

// Colour of fully transparent pixels stays as it is.
void unpremultiply(std::vector<float>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        float a = px[i + 3];
        if (a > 0.0f && a != 1.0f) {
            for (std::size_t c = 0; c < 3; ++c) px[i + c] /= a;
        }
    }
}

std::vector<float> pixelsOf(const OIIO::ImageBuf& buf) {
    const OIIO::ImageSpec& s = buf.spec();
    std::vector<float> px(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4);
    if (!buf.get_pixels(OIIO::ROI(0, s.width, 0, s.height, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT, px.data())) {
        throw RenderError("cannot read image pixels: " + buf.geterror());
    }
    return px;
}

OIIO::ImageBuf bufferOf(int w, int h, const std::vector<float>& px) {
    OIIO::ImageBuf buf(rgbaSpec(w, h));
    if (!buf.set_pixels(OIIO::ROI(0, w, 0, h, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT, px.data())) {
        throw RenderError("cannot store image pixels: " + buf.geterror());
    }
    return buf;
}

// ---- channel conversions of host pixels, by channel type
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

template <class Out, class Pixel>
std::vector<Out> gather(host::World& world, int nch, bool premultiplied) {
    const int w = world.get()->width;
    const int h = world.get()->height;
    std::vector<Out> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                         static_cast<std::size_t>(nch));
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        const Pixel* p = world.pixel<Pixel>(0, y);
        for (int x = 0; x < w; ++x, ++p) {
            if (premultiplied) {
                float a = toFloat(p->alpha);
                out[i++] = convert<Out>(toFloat(p->red) * a);
                out[i++] = convert<Out>(toFloat(p->green) * a);
                out[i++] = convert<Out>(toFloat(p->blue) * a);
            } else {
                out[i++] = convert<Out>(p->red);
                out[i++] = convert<Out>(p->green);
                out[i++] = convert<Out>(p->blue);
            }
            if (nch == 4) out[i++] = convert<Out>(p->alpha);
        }
    }
    return out;
}

template <class Out>
std::vector<Out> gatherWorld(host::World& world, int nch, bool premultiplied) {
    switch (world.format()) {
        case PF_PixelFormat_ARGB32: return gather<Out, PF_Pixel>(world, nch, premultiplied);
        case PF_PixelFormat_ARGB64: return gather<Out, PF_Pixel16>(world, nch, premultiplied);
        case PF_PixelFormat_ARGB128: return gather<Out, PF_PixelFloat>(world, nch, premultiplied);
        default: throw RenderError("the output world has an unknown pixel format");
    }
}

int depthOfWorld(const host::World& world) {
    switch (world.format()) {
        case PF_PixelFormat_ARGB32: return 8;
        case PF_PixelFormat_ARGB64: return 16;
        case PF_PixelFormat_ARGB128: return 32;
        default: throw RenderError("the output world has an unknown pixel format");
    }
}

bool storesStraightAlpha(const std::string& formatName) {
    return formatName == "png" || formatName == "tiff" || formatName == "targa" || formatName == "bmp";
}

// A file that is removed again unless kept.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// Creates ".NAME.tmp-XXXXXX.EXT" next to `path`, readable as a new file would be.
std::string makeTempFile(const std::string& path) {
    fs::path p(path);
    std::string ext = p.extension().string();
    fs::path dir = p.parent_path();
    std::string name = "." + p.filename().string() + ".tmp-XXXXXX" + ext;
    std::string full = (dir.empty() ? fs::path(name) : dir / name).string();
    std::vector<char> buf(full.begin(), full.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        throw RenderError("cannot create a temporary file next to " + path + ": " + std::strerror(errno));
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return std::string(buf.data());
}

}  // namespace

void imageIoOnCallingThread() {
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", 0);
}

SourceImage readImage(const std::string& path, const std::string& role) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
    if (!in) throw UsageError("cannot read " + role + " " + path + ": " + oiioError("unknown format"));
    const OIIO::ImageSpec spec = in->spec();
    if (spec.width < 1 || spec.height < 1 || spec.width > kMaxSide || spec.height > kMaxSide ||
        spec.depth != 1) {
        throw UsageError(role + " " + path + " is " + std::to_string(spec.width) + "x" +
                         std::to_string(spec.height) + "; layers are 1..32768 pixels a side");
    }
    if (spec.nchannels < 1) throw UsageError(role + " " + path + " has no channels");
    std::array<int, 4> map = channelMap(spec, path, role);

    SourceImage img;
    img.formatName = in->format_name();
    img.depth = depthOf(spec.format);
    img.sourceMax = integerMax(spec.format);
    for (const OIIO::TypeDesc& t : spec.channelformats) {
        img.depth = std::max(img.depth, depthOf(t));
        if (integerMax(t) != img.sourceMax) img.sourceMax = 0;
    }

    const std::size_t w = static_cast<std::size_t>(spec.width);
    const std::size_t h = static_cast<std::size_t>(spec.height);
    const std::size_t n = static_cast<std::size_t>(spec.nchannels);
    std::vector<float> file(w * h * n);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, file.data())) {
        std::string e = in->geterror();
        throw UsageError("cannot read " + role + " " + path + ": " + (e.empty() ? "read failed" : e));
    }
    in->close();

    std::vector<float> px(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        const float* src = &file[i * n];
        float* dst = &px[i * 4];
        for (std::size_t c = 0; c < 4; ++c) dst[c] = map[c] < 0 ? 1.0f : src[map[c]];
    }
    bool hasAlpha = map[3] >= 0;
    bool straight = spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0 || img.formatName == "bmp";
    if (hasAlpha && !straight) unpremultiply(px);
    img.rgba = bufferOf(spec.width, spec.height, px);
    return img;
}

OIIO::ImageBuf resizeImage(const OIIO::ImageBuf& rgba, int width, int height) {
    const OIIO::ImageSpec& s = rgba.spec();
    std::vector<float> px = pixelsOf(rgba);
    premultiply(px);
    OIIO::ImageBuf src = bufferOf(s.width, s.height, px);
    OIIO::ImageBuf dst(rgbaSpec(width, height));
    if (!OIIO::ImageBufAlgo::resize(dst, src, "box", 0.0f, OIIO::ROI(0, width, 0, height, 0, 1, 0, 4), 1)) {
        throw RenderError("cannot resize the input image: " + dst.geterror());
    }
    std::vector<float> out = pixelsOf(dst);
    unpremultiply(out);
    return bufferOf(width, height, out);
}

void fillWorld(const OIIO::ImageBuf& rgba, uint32_t sourceMax, host::World& world) {
    const int w = world.get()->width;
    const int h = world.get()->height;
    if (rgba.spec().width != w || rgba.spec().height != h || rgba.spec().nchannels != 4) {
        throw RenderError("the input image is not the size of the input world");
    }
    std::vector<float> px = pixelsOf(rgba);
    const PF_PixelFormat format = world.format();
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, i += 4) {
            const float* s = &px[i];
            switch (format) {
                case PF_PixelFormat_ARGB32: {
                    PF_Pixel* p = world.pixel<PF_Pixel>(x, y);
                    auto q = [&](float f) {
                        return static_cast<A_u_char>(toHostChannel(f, sourceMax, kFile8Max));
                    };
                    *p = PF_Pixel{q(s[3]), q(s[0]), q(s[1]), q(s[2])};
                    break;
                }
                case PF_PixelFormat_ARGB64: {
                    PF_Pixel16* p = world.pixel<PF_Pixel16>(x, y);
                    auto q = [&](float f) {
                        return static_cast<A_u_short>(toHostChannel(f, sourceMax, kHost16Max));
                    };
                    *p = PF_Pixel16{q(s[3]), q(s[0]), q(s[1]), q(s[2])};
                    break;
                }
                case PF_PixelFormat_ARGB128: {
                    PF_PixelFloat* p = world.pixel<PF_PixelFloat>(x, y);
                    *p = PF_PixelFloat{s[3], s[0], s[1], s[2]};
                    break;
                }
                default: throw RenderError("the input world has an unknown pixel format");
            }
        }
    }
}

OIIO::TypeDesc fileType(const std::string& formatName, int depth) {
    if (depth == 8) return OIIO::TypeDesc::UINT8;
    if (depth == 16) return formatName == "openexr" ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16;
    bool sixteenAtMost =
        formatName == "png" || formatName == "sgi" || formatName == "jpeg2000" || formatName == "iff";
    return sixteenAtMost ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT;
}

void checkOutputName(const std::string& path) {
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    if (!out) {
        throw UsageError("cannot write " + path + ": " +
                         oiioError("no image format is known for its extension") +
                         " (use an extension such as .png, .tif, .exr or .jpg)");
    }
}

void writeImage(host::World& world, const std::string& path) {
    const int w = world.get()->width;
    const int h = world.get()->height;
    if (w < 1 || h < 1) {
        throw RenderError("the render produced an empty image (" + std::to_string(w) + "x" +
                          std::to_string(h) + "); nothing written to " + path);
    }
    const int depth = depthOfWorld(world);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    if (!out) throw RenderError("cannot write " + path + ": " + oiioError("unknown format"));
    const std::string format = out->format_name();
    const int nch = out->supports("alpha") ? 4 : 3;
    const bool straight = storesStraightAlpha(format);
    const bool premultiplied = nch == 4 && !straight;

    OIIO::ImageSpec spec(w, h, nch, fileType(format, depth));
    spec.channelnames = {"R", "G", "B"};
    if (nch == 4) {
        spec.channelnames.push_back("A");
        spec.alpha_channel = 3;
        if (straight) spec.attribute("oiio:UnassociatedAlpha", 1);
    }

    TempFile temp(makeTempFile(path));
    auto fail = [&](const std::string& what) -> RenderError {
        std::string e = out->geterror();
        return RenderError("cannot write " + path + ": " + what + (e.empty() ? "" : ": " + e));
    };
    if (!out->open(temp.path(), spec)) throw fail("open failed");
    const OIIO::TypeDesc stored = out->spec().format;
    bool ok = false;
    if (stored == OIIO::TypeDesc::UINT8) {
        std::vector<uint8_t> data = gatherWorld<uint8_t>(world, nch, premultiplied);
        ok = out->write_image(OIIO::TypeDesc::UINT8, data.data());
    } else if (stored == OIIO::TypeDesc::UINT16) {
        std::vector<uint16_t> data = gatherWorld<uint16_t>(world, nch, premultiplied);
        ok = out->write_image(OIIO::TypeDesc::UINT16, data.data());
    } else {
        std::vector<float> data = gatherWorld<float>(world, nch, premultiplied);
        ok = out->write_image(OIIO::TypeDesc::FLOAT, data.data());
    }
    if (!ok) {
        out->close();
        throw fail("writing the pixels failed");
    }
    if (!out->close()) throw fail("closing the file failed");
    out.reset();
    std::error_code ec;
    fs::rename(temp.path(), path, ec);
    if (ec) throw RenderError("cannot replace " + path + ": " + ec.message());
    temp.keep();
}

}  // namespace lumora::render
