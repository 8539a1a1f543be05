// Reading image files into host worlds (see image_io.h): the header checked
// when the file is opened, the pixels a band of rows at a time.
#include "channel_map.h"
#include "file_formats.h"
#include "image_io.h"
#include "image_io_internal.h"
#include "library_chatter.h"
#include "picture_headers.h"
#include "reader_guards.h"
#include "pixel_convert.h"
#include "pixels.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::render {

using namespace io;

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

class FileImage final : public InputImage {
public:
    // `in` is the opened reader, or null for a file whose header `spec` was
    // read on its own (picture_headers.h): its reader decodes the whole
    // picture as it opens the file, so it is opened when the pixels are
    // first read.
    // Its reader's memory is counted as `memoryKind`'s (file_formats.h).
    FileImage(std::string path, std::string role, const OIIO::ImageSpec& spec, std::string formatName,
              std::string memoryKind, std::unique_ptr<OIIO::ImageInput> in)
        : path_(std::move(path)),
          role_(std::move(role)),
          memoryKind_(std::move(memoryKind)),
          in_(std::move(in)) {
        if (spec.width < 1 || spec.height < 1 || spec.width > kMaxSide || spec.height > kMaxSide ||
            spec.depth != 1) {
            throw UsageError(role_ + " " + path_ + " is " + std::to_string(spec.width) + "x" +
                             std::to_string(spec.height) + "; layers are 1..32768 pixels a side");
        }
        if (spec.nchannels < 1) throw UsageError(role_ + " " + path_ + " has no channels");
        if (spec.deep) {
            throw UsageError(role_ + " " + path_ +
                             " is a deep image (any number of samples a pixel); only flat images are read");
        }
        info_.width = spec.width;
        info_.height = spec.height;
        info_.formatName = std::move(formatName);
        adopt(spec);
        info_.decodedBytes = decodingBytes(memoryKind_, pictureBytes(), pictureValues());
        // What the header's reading left behind is not about the pixels.
        if (in_) (void)in_->geterror();
    }

    const ImageInfo& info() const override { return info_; }

    std::size_t heldBytes() const override {
        if (!in_) return 0;
        return openingBytes(memoryKind_, pictureBytes(), pictureValues());
    }

    void readFirstBand(PF_PixelFormat format, bool resized) override {
        // A reader that decodes the whole file as it opens it is opened when
        // the file is read, once its world is made and the decoding asked of
        // the host, not before.
        if (!in_) return;
        const OIIO::TypeDesc type = resized ? OIIO::TypeDesc::FLOAT : readType(format);
        const std::size_t size = type == OIIO::TypeDesc::UINT8    ? sizeof(uint8_t)
                                 : type == OIIO::TypeDesc::UINT16 ? sizeof(uint16_t)
                                                                  : sizeof(float);
        std::vector<unsigned char> band(rowValues() * size * static_cast<std::size_t>(bandRows(size)));
        LibraryChatter const quiet(chatty());
        readRows(0, bandRows(size), type, band.data());
        firstBand_ = std::move(band);
        firstBandType_ = type;
    }

    void read(PF_EffectWorld& world, PF_PixelFormat format) override {
        if (world.width != info_.width || world.height != info_.height) {
            throw RenderError("the " + role_ + " is not the size of its world");
        }
        ensureOpen();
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
        ensureOpen();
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
            throw RenderError("cannot resize the " + role_ + ": " + oneLine(dst.geterror()));
        }
        px.clear();
        px.shrink_to_fit();
        std::vector<float> out(static_cast<std::size_t>(world.width) * 4);
        for (int y = 0; y < world.height; ++y) {
            if (!dst.get_pixels(OIIO::ROI(0, world.width, y, y + 1, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT,
                                out.data())) {
                throw RenderError("cannot resize the " + role_ + ": " + oneLine(dst.geterror()));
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

    // The picture's pixels at the file's own type, and its values.
    std::size_t pictureBytes() const { return static_cast<std::size_t>(spec_.image_bytes(true)); }
    std::size_t pictureValues() const {
        return static_cast<std::size_t>(spec_.image_pixels()) * static_cast<std::size_t>(spec_.nchannels);
    }

    // Rows in a band of values `size` bytes each.
    int bandRows(std::size_t size) const {
        return io::bandRows(rowValues() * size, spec_.height, spec_.tile_height);
    }

    // Colour, alpha and the values' range by the channels `spec` names.
    void adopt(const OIIO::ImageSpec& spec) {
        map_ = channelMap(spec, path_, role_);
        spec_ = spec;
        info_.gray = map_[0] == map_[1] && map_[1] == map_[2];
        info_.alpha = map_[3] >= 0;
        info_.depth = depthOf(spec_.format);
        info_.sourceMax = integerMax(spec_.format);
        for (const OIIO::TypeDesc& t : spec_.channelformats) {
            info_.depth = std::max(info_.depth, depthOf(t));
            if (integerMax(t) != info_.sourceMax) info_.sourceMax = 0;
        }
        const bool straight = spec_.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0 ||
                              readsStraightUnmarked(info_.formatName);
        premultiplied_ = info_.alpha && !straight;
    }

    // Opens a reader not opened yet. It must see the picture's size as its
    // header said (else the file changed); its channels and their type are
    // taken as it gives them, should they differ from what the header let
    // us foresee.
    void ensureOpen() {
        if (in_) return;
        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        OIIO::ImageSpec opened;
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(info_.formatName);
        bool ok = false;
        {
            LibraryChatter const quiet(chatty());
            ok = in && outOfMemoryTold(role_ + " " + path_, [&] { return in->open(path_, opened, config); });
        }
        if (!ok) throwReadFailure(role_ + " " + path_, in ? oneLine(in->geterror()) : oiioError(""));
        if (opened.width != spec_.width || opened.height != spec_.height || opened.depth != 1 ||
            opened.deep) {
            throw UsageError("cannot read " + role_ + " " + path_ +
                             ": its pixels are not as its header says");
        }
        (void)in->geterror();
        in_ = std::move(in);
        adopt(opened);
    }

    // Rows y0..y1 (exclusive) into `data`. A failed read, and an error the
    // library reports while it reads (missing rows of a TIFF strip, a JPEG
    // cut short: they come back filled in), refuse the file.
    void readRows(int y0, int y1, OIIO::TypeDesc type, void* data) {
        ensureOpen();
        const bool ok =
            outOfMemoryTold(role_ + " " + path_, [&] { return readBand(*in_, spec_, y0, y1, type, data); });
        if (!ok || in_->has_error()) {
            std::string const e = oneLine(in_->geterror());
            throwReadFailure(role_ + " " + path_, e.empty() ? "read failed" : e);
        }
    }

    // Whether standard error is set aside while the file is read: the PNG
    // library prints its own line of what it tells the image library.
    bool chatty() const { return info_.formatName == "png"; }

    // Calls row(y, values) for every row, the file's channels as T.
    template <class T, class Row>
    void forBands(Row&& row) {
        LibraryChatter const quiet(chatty());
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
    std::string memoryKind_;
    std::unique_ptr<OIIO::ImageInput> in_;
    OIIO::ImageSpec spec_;
    std::array<int, 4> map_{};
    bool premultiplied_ = false;
    ImageInfo info_;
    // The first band, read before the world it goes to is made.
    std::vector<unsigned char> firstBand_;
    OIIO::TypeDesc firstBandType_;
};

}  // namespace

std::unique_ptr<InputImage> openImage(const std::string& path, const std::string& role) {
    // Say plainly why a file cannot be opened, before the image library guesses.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError("cannot read " + role + " " + path + ": " + errnoText(errno));
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder) throw UsageError("cannot read " + role + " " + path + ": it is a folder");

    if (std::string const hazard = readerHazard(path); !hazard.empty())
        throw UsageError("cannot read " + role + " " + path + ": " + hazard);
    std::string error;
    if (std::optional<PictureHeader> header = readHeaderBeforeDecoding(path, error))
        return std::make_unique<FileImage>(path, role, header->spec, header->formatName, header->memoryKind,
                                           nullptr);
    if (!error.empty()) throw UsageError("cannot read " + role + " " + path + ": " + error);
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    std::unique_ptr<OIIO::ImageInput> in;
    {
        LibraryChatter const quiet;
        in = outOfMemoryTold(role + " " + path, [&] { return OIIO::ImageInput::open(path, &config); });
    }
    // A reader that fails to start says nothing: it is not the file's fault.
    if (!in) throwReadFailure(role + " " + path, oiioError(""));
    const OIIO::ImageSpec spec = in->spec();
    const std::string formatName = in->format_name();
    return std::make_unique<FileImage>(path, role, spec, formatName, formatName, std::move(in));
}

}  // namespace lumora::render
