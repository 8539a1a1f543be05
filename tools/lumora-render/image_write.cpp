// Writing host worlds to image files (see image_io.h): the output path
// checked before the render, the file written to a temporary file beside it,
// every write checked, then put in place.
#include "checked_file.h"
#include "image_io.h"
#include "image_io_internal.h"
#include "pixel_convert.h"
#include "temp_file.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

using namespace io;

namespace {

// Symbolic links followed from the output path to its target, at most.
constexpr int kMaxLinks = 40;

bool storesStraightAlpha(const std::string& formatName) {
    return formatName == "png" || formatName == "tiff" || formatName == "targa" || formatName == "bmp";
}

// The image library's outputs that make no image file: "null" writes
// nothing, "term" draws on the terminal.
bool isImageFile(const std::string& formatName) { return formatName != "null" && formatName != "term"; }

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
            std::string e = out ? oneLine(out->geterror()) : std::string();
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
    // must read back whole. Read in bands of rows, as files are read in, so
    // the check takes no more memory than the render left.
    void verify(const std::string& path) {
        std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
        bool ok = in != nullptr;
        if (ok) {
            const OIIO::ImageSpec& s = in->spec();
            const std::size_t rowValues = static_cast<std::size_t>(std::max(s.width, 1)) *
                                          static_cast<std::size_t>(std::max(s.nchannels, 1));
            const int band =
                static_cast<int>(std::clamp<std::size_t>(kBandBytes / (rowValues * sizeof(float)), 1,
                                                         static_cast<std::size_t>(std::max(s.height, 1))));
            std::vector<float> px(rowValues * static_cast<std::size_t>(band));
            for (int y0 = s.y; ok && y0 < s.y + s.height; y0 += band) {
                const int y1 = std::min(s.y + s.height, y0 + band);
                ok = in->read_scanlines(0, 0, y0, y1, 0, 0, s.nchannels, OIIO::TypeDesc::FLOAT, px.data());
            }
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

}  // namespace

std::unique_ptr<OutputFile> prepareOutput(const std::string& path) {
    std::unique_ptr<OIIO::ImageOutput> probe = OIIO::ImageOutput::create(path);
    if (!probe) {
        throw UsageError("cannot write " + path + ": " +
                         oiioError("no image format is known for its extension") +
                         " (use an extension such as .png, .tif, .exr or .jpg)");
    }
    if (!isImageFile(probe->format_name())) {
        throw UsageError("cannot write " + path + ": the image library's \"" +
                         std::string(probe->format_name()) +
                         "\" output makes no image file (use an extension such as .png, .tif, .exr or .jpg)");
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
