// Writing host worlds to image files (see image_io.h): the output path
// checked before the render, the file written to a temporary file beside it,
// every write checked, then put in place.
#include "checked_file.h"
#include "file_formats.h"
#include "file_mends.h"
#include "image_io.h"
#include "image_io_internal.h"
#include "pixel_convert.h"
#include "read_back.h"
#include "temp_file.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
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

// Bytes after a band that a writer may read beyond its last row.
constexpr std::size_t kRowSlack = 4096;

// The type of the values handed to a writer that stores `stored`.
OIIO::TypeDesc handedType(OIIO::TypeDesc stored) {
    if (stored == OIIO::TypeDesc::UINT8 || stored == OIIO::TypeDesc::UINT16) return stored;
    return OIIO::TypeDesc::FLOAT;
}

// A file's extension, in lower case.
std::string extensionOf(const fs::path& p) { return OIIO::Strutil::lower(p.extension().string()); }

class FileOutput final : public OutputFile {
public:
    FileOutput(std::string given, fs::path target, bool exists, struct stat existing, std::string formatName,
               WriteRules rules, bool holdsAlpha)
        : given_(std::move(given)),
          target_(std::move(target)),
          targetText_(target_.string()),
          exists_(exists),
          existing_(existing),
          formatName_(std::move(formatName)),
          rules_(std::move(rules)),
          holdsAlpha_(holdsAlpha) {}

    const std::string& target() const override { return targetText_; }

    std::size_t writingBytes(int width, int height, int depth) const override {
        const OIIO::TypeDesc type = storedType(depth);
        const std::size_t values = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        const std::size_t bytes = values * type.size();
        // The file is read back in bands once the encoder is gone: what its
        // reader holds besides is what it holds once the file is open.
        return std::max(encodingBytes(rules_, values, static_cast<std::size_t>(height), bytes),
                        openingBytes(formatName_, bytes, values));
    }

    void write(const PF_EffectWorld& world, PF_PixelFormat format, Layout layout) override {
        const int w = world.width;
        const int h = world.height;
        if (w < 1 || h < 1 || world.data == nullptr) {
            throw RenderError("the render produced an empty image (" + std::to_string(w) + "x" +
                              std::to_string(h) + "); nothing written to " + given_);
        }
        Handed handed;
        handed.world = &world;
        handed.format = format;
        handed.layout = channelsFor(world, format, layout);
        handed.premultiplied = handed.layout.alpha && !rules_.straight;
        handed.alphaPower = rules_.alphaPower;

        refuseWhatItCannotHold(handed);

        const Fault fault = faultFromEnvironment();
        TempFile temp(target_);
        if (writeOnce(temp, handed, fault, "") == ReadBack::OtherValues) {
            // The writer's own compression got values wrong: written again without it.
            if (ftruncate(temp.fd(), 0) != 0) throw systemFailure("cannot empty the temporary file", errno);
            writeOnce(temp, handed, fault, rules_.fallbackCompression);
        }
        finish(temp);
    }

private:
    // Writes the picture into the temporary file, with the writer's
    // `compression` where one is given, and checks what it wrote.
    ReadBack writeOnce(TempFile& temp, Handed& handed, Fault fault, const std::string& compression) {
        // Destroyed in this order: the writer, the file it writes through.
        std::unique_ptr<CheckedFile> proxy;
        std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(formatName_);
        if (!out) throw RenderError("cannot write " + given_ + ": " + oiioError(kSilentFailure));
        OIIO::ImageSpec spec = specFor(handed, depthOfFormat(handed.format));
        if (!compression.empty()) spec.attribute("compression", compression);
        // A writer that takes our checked file writes every byte through it,
        // and is told the target's name (DPX keeps it in its header); the
        // others write the temporary file themselves.
        bool proxied = false;
        if (out->supports("ioproxy")) {
            proxy = std::make_unique<CheckedFile>(temp.path(), temp.fd(), fault);
            proxied = out->set_ioproxy(proxy.get());
            if (!proxied) proxy.reset();
        }
        auto fail = [&](const std::string& what) -> RenderError {
            std::string e = out ? oneLine(out->geterror()) : std::string();
            if (proxy && proxy->failed()) e = errnoText(proxy->errorNumber());
            if (saysOutOfMemory(e)) {
                return RenderError("not enough memory to write " + given_ +
                                   ": the image library ran out of memory encoding it (" + e +
                                   "); the file is left as it was");
            }
            return RenderError("cannot write " + given_ + ": " + what + (e.empty() ? "" : ": " + e) +
                               "; the file is left as it was");
        };
        // The test hook reaches a writer that writes the file itself too.
        std::optional<SelfWriterFault> selfWritten;
        if (!proxied) selfWritten.emplace(fault, temp.fd());
        if (!out->open(proxied ? targetText_ : temp.path(), spec)) throw fail("open failed");
        handed.type = handedType(out->spec().format);
        const bool ok = withValueType(handed.type, [&](auto v) {
            return writeRows<decltype(v)>(*out, handed, proxy.get(), selfWritten ? &*selfWritten : nullptr);
        });
        if (!ok) {
            out->close();
            throw fail("writing the pixels failed");
        }
        if (!out->close()) throw fail("closing the file failed");
        out.reset();
        if (selfWritten) selfWritten->check();
        selfWritten.reset();
        if (proxy) {
            proxy->flush();
            if (proxy->failed()) throw fail("writing the file failed");
        }
        if (std::string e = mendFile(temp.fd(), rules_.mend); !e.empty()) {
            throw RenderError("cannot write " + given_ + ": cannot mend what the image library left in it: " +
                              e + "; the file is left as it was");
        }
        // What no checked write could see (a writer that writes the file
        // itself, a wrong size, wrong values) shows when the file is read back.
        return checkReadBack(temp.path(), formatName_, given_, handed, rules_, !proxied,
                             compression.empty() && !rules_.fallbackCompression.empty());
    }

    OIIO::TypeDesc storedType(int depth) const {
        return rules_.eightBits ? OIIO::TypeDesc::UINT8 : fileType(formatName_, depth);
    }

    // The channels written: the input's layout where the render allows it,
    // and where the format holds it.
    Layout channelsFor(const PF_EffectWorld& world, PF_PixelFormat format, Layout layout) const {
        layout = withPixelType(format, [&](auto pixel) { return layoutFor<decltype(pixel)>(world, layout); });
        if (!rules_.gray) layout.gray = false;
        if (rules_.alwaysAlpha) layout.alpha = true;
        if (rules_.oneChannel || rules_.colourOnly || !holdsAlpha_) layout.alpha = false;
        return layout;
    }

    // What the format cannot hold of this render is refused before a byte is written.
    void refuseWhatItCannotHold(const Handed& h) const {
        const PF_EffectWorld& world = *h.world;
        if (rules_.oneChannel && !h.layout.gray) {
            throw RenderError("cannot write " + given_ + ": a \"" + formatName_ +
                              "\" file holds one channel, and the render has colour; nothing written");
        }
        if (std::min(world.width, world.height) < rules_.minSide) {
            throw RenderError("cannot write " + given_ + ": the image library writes no \"" + formatName_ +
                              "\" file under " + std::to_string(rules_.minSide) +
                              " pixels a side, and the render is " + std::to_string(world.width) + "x" +
                              std::to_string(world.height) + "; nothing written");
        }
        if (rules_.maxSide > 0 && (world.width > rules_.maxSide || world.height > rules_.maxSide)) {
            throw RenderError("cannot write " + given_ + ": an \"" + formatName_ + "\" file holds at most " +
                              std::to_string(rules_.maxSide) + "x" + std::to_string(rules_.maxSide) +
                              " pixels, and the render is " + std::to_string(world.width) + "x" +
                              std::to_string(world.height) + "; nothing written");
        }
    }

    OIIO::ImageSpec specFor(const Handed& h, int depth) const {
        OIIO::ImageSpec spec(h.world->width, h.world->height, h.channels(), storedType(depth));
        spec.channelnames =
            h.layout.gray ? std::vector<std::string>{"Y"} : std::vector<std::string>{"R", "G", "B"};
        if (h.layout.alpha) {
            spec.channelnames.push_back("A");
            spec.alpha_channel = h.channels() - 1;
            if (!h.premultiplied) spec.attribute("oiio:UnassociatedAlpha", 1);
        }
        // Identical renders make identical files: no time of writing.
        spec.attribute("DateTime", "");
        spec.tile_width = spec.tile_height = rules_.tileSide;
        return spec;
    }

    template <class Out>
    bool writeRows(OIIO::ImageOutput& out, const Handed& h, const CheckedFile* proxy,
                   SelfWriterFault* selfWritten) {
        const PF_EffectWorld& world = *h.world;
        const std::size_t rowValues =
            static_cast<std::size_t>(world.width) * static_cast<std::size_t>(h.channels());
        const int band = bandRows(rowValues * sizeof(Out), world.height, rules_.tileSide);
        // The HEIF writer copies whole strides of its own from a row, past the
        // end of a short row: the band is followed by a row and a little more.
        std::vector<Out> buf(rowValues * static_cast<std::size_t>(band + 1) + kRowSlack / sizeof(Out));
        for (int y0 = 0; y0 < world.height; y0 += band) {
            const int y1 = std::min(world.height, y0 + band);
            gatherRows<Out>(world, h.format, h.layout, h.premultiplied, y0, y1, buf.data(), h.alphaPower);
            const bool written = rules_.tileSide > 0
                                     ? out.write_tiles(0, world.width, y0, y1, 0, 1, h.type, buf.data())
                                     : out.write_scanlines(y0, y1, 0, h.type, buf.data());
            if (!written) return false;
            if (proxy != nullptr && proxy->failed()) return false;
            if (selfWritten != nullptr) selfWritten->check();
        }
        return true;
    }

    RenderError systemFailure(const std::string& what, int e) const {
        return RenderError("cannot write " + given_ + ": " + what + ": " + errnoText(e) +
                           "; the file is left as it was");
    }

    // Mode and owner of the file it replaces, to disk, into place.
    void finish(TempFile& temp) {
        if (exists_) {
            if (fchmod(temp.fd(), existing_.st_mode & 07777) != 0)
                throw systemFailure("cannot keep the file's mode", errno);
            if (existing_.st_uid != geteuid() || existing_.st_gid != getegid()) {
                // The owner where the user may give it, else at least the group.
                if (fchown(temp.fd(), existing_.st_uid, existing_.st_gid) != 0) {
                    (void)fchown(temp.fd(), static_cast<uid_t>(-1), existing_.st_gid);
                }
                if (fchmod(temp.fd(), existing_.st_mode & 07777) != 0) {
                    throw systemFailure("cannot keep the file's mode", errno);
                }
            }
        } else {
            mode_t mask = umask(0);
            umask(mask);
            if (fchmod(temp.fd(), 0666 & ~mask) != 0)
                throw systemFailure("cannot set the file's mode", errno);
        }
        if (fsync(temp.fd()) != 0) throw systemFailure("flushing to disk failed", errno);
        if (int e = temp.close(); e != 0) throw systemFailure("closing the file failed", e);
        if (std::rename(temp.path().c_str(), targetText_.c_str()) != 0)
            throw systemFailure("cannot replace it", errno);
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
    std::string formatName_;
    WriteRules rules_;
    bool holdsAlpha_;
};

}  // namespace

std::unique_ptr<OutputFile> prepareOutput(const std::string& path) {
    std::unique_ptr<OIIO::ImageOutput> probe = OIIO::ImageOutput::create(path);
    if (!probe) {
        const std::string e = oiioError("");
        // A writer that fails to start says nothing: it is not the extension's fault.
        if (e.empty()) throw RenderError("cannot write " + path + ": " + kSilentFailure);
        throw UsageError("cannot write " + path + ": " + e +
                         " (use an extension such as .png, .tif, .exr or .jpg)");
    }
    const std::string formatName = probe->format_name();
    WriteRules rules = writeRules(formatName, extensionOf(path));
    if (!rules.refusal.empty()) throw UsageError("cannot write " + path + ": " + rules.refusal);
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
    return std::make_unique<FileOutput>(path, target, exists, st, formatName, std::move(rules),
                                        probe->supports("alpha") != 0);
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
