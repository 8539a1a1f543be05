#include "render_driver.h"

#include "cli_errors.h"
#include "control_sets.h"
#include "host_text.h"
#include "image_library.h"
#include "memory_check.h"
#include "module_search.h"
#include "overlay_write.h"
#include "sequence.h"
#include "lumora_host/instance.h"
#include "lumora_host/memory.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::render {

using namespace lumora::host;

namespace {

// The host's time word: a frame's time value (frame x step) must fit it.
constexpr double kMaxTimeValue = 2147483647.0;

// The frame a single render shows: round(seconds x frames per second), whose
// time value must fit the host's time word.
long long frameAt(double seconds, const FrameRate& rate) {
    double const frames = seconds * static_cast<double>(rate.scale) / static_cast<double>(rate.step);
    if (!(std::fabs(frames) * static_cast<double>(rate.step) <= kMaxTimeValue)) {
        std::ostringstream range;
        range.precision(10);
        range << kMaxTimeValue / static_cast<double>(rate.scale);
        throw UsageError("--time is out of range: seconds from -" + range.str() + " to " + range.str());
    }
    return roundToLong(frames);
}

// The last frame of a sequence must have a time value the host can hold.
void checkFrameTimes(const FrameRange& frames, const FrameRate& rate) {
    if (static_cast<double>(frames.last) * static_cast<double>(rate.step) > kMaxTimeValue) {
        throw UsageError("--frames ends at frame " + std::to_string(frames.last) +
                         ", past the last frame the host's time can hold at this --fps (" +
                         std::to_string(static_cast<long long>(kMaxTimeValue) / rate.step) + ")");
    }
}

// A layer control and the image, or the frame-numbered images, it shows.
struct LayerSource {
    int index = 0;
    FramePattern file;
    std::unique_ptr<InputImage> image;  // the first frame's, opened
};

std::string sizeText(const ImageInfo& i) { return std::to_string(i.width) + "x" + std::to_string(i.height); }

// A file opened, where the machine can give what reading its header takes
// (asked of the `host` once the render has begun).
std::unique_ptr<InputImage> openFile(const ImageFiles& io, const std::string& path, const std::string& role,
                                     Host* host = nullptr) {
    checkHeaderRead(role, path, io.headerReadingBytes(path), host);
    return io.openImage(path, role);
}

// An input frame's image, which must have the first frame's size.
std::unique_ptr<InputImage> openInputFrame(const ImageFiles& io, const FramePattern& files, long long k,
                                           const ImageInfo& first, Host* host = nullptr) {
    std::unique_ptr<InputImage> image = openFile(io, files.frame(k), "input image", host);
    if (image->info().width != first.width || image->info().height != first.height) {
        throw UsageError(files.frame(k) + " is " + sizeText(image->info()) + ", the first frame was " +
                         sizeText(first));
    }
    return image;
}

// Reads an opened layer image into a world of its size and hands it to the control.
void setLayerImage(Host& host, EffectInstance& inst, int index, const std::string& path,
                   std::unique_ptr<InputImage> image, PF_PixelFormat format) {
    const ImageInfo& li = image->info();
    World pixels(host, li.width, li.height, format);
    checkRead(host, path, li, 1, image->heldBytes());
    image->read(*pixels.get(), format);
    image.reset();
    inst.setLayer(index, std::move(pixels));
}

// Reads an opened input image into the instance's input world.
void fillInput(EffectInstance& inst, const std::string& path, std::unique_ptr<InputImage> image,
               PF_PixelFormat format, int downsample) {
    World& in = inst.input(format);
    checkRead(inst.host(), path, image->info(), downsample, image->heldBytes());
    if (downsample == 1) {
        image->read(*in.get(), format);
    } else {
        image->readResized(*in.get(), format);
    }
}

// The same failure, its message prefixed with the frame it happened on.
[[noreturn]] void rethrowForFrame(long long frame) {
    std::string const where = "frame " + std::to_string(frame) + ": ";
    try {
        throw;
    } catch (const UsageError& e) {
        throw UsageError(where + e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw RenderError(where + e.what());
    }
}

// The frames of a run: one, or a sequence.
struct Frames {
    bool sequence = false;
    long long first = 0;
    long long last = 0;
};

// The failure of rendering frame k, in a sequence prefixed with the frame. A
// world the host would not make for want of memory (the render's, the
// input's or a layer's) is told in one line; none of its memory was taken.
// Where it was a memory block, whose few bytes tell the user little, the
// line says what the render needs at once (`need`, as the check before
// rendering found it; 0 where it did not).
[[noreturn]] void rethrowFrameFailure(const std::string& effect, const Frames& frames, long long k,
                                      double need) {
    try {
        throw;
    } catch (const OutOfMemoryError& e) {
        std::string line = effect + ": " + refusalText(e.refusal());
        if (e.refusal().kind == MemoryRefusal::Kind::Block && need > 0)
            line += "; the render needs about " + memoryText(static_cast<std::uint64_t>(need)) + " at once";
        line += "; nothing written";
        throw RenderError(frames.sequence ? "frame " + std::to_string(k) + ": " + line : line);
    } catch (...) {
        if (!frames.sequence) throw;
        rethrowForFrame(k);
    }
}

// A failure of the render after the handles' picture was written: that
// picture is what the run leaves, and the message says so.
[[noreturn]] void rethrowAfterOverlay(const std::string& overlay) {
    auto amend = [&](std::string message) {
        std::string const nothing = "; nothing written";
        if (message.size() >= nothing.size() &&
            message.compare(message.size() - nothing.size(), nothing.size(), nothing) == 0) {
            message.erase(message.size() - nothing.size());
        }
        return message + "; only the handles were written (" + overlay + ")";
    };
    try {
        throw;
    } catch (const UsageError& e) {
        throw UsageError(amend(e.what()));
    } catch (const std::bad_alloc&) {
        throw RenderError(amend("out of memory"));
    } catch (const std::exception& e) {
        throw RenderError(amend(e.what()));
    }
}

// The options among themselves.
void checkRenderOptions(const RenderOptions& o) {
    if (o.input.empty() || (o.output.empty() && o.overlay.empty())) {
        throw UsageError("rendering needs -i IN and -o OUT, or --overlay OUT");
    }
    if (!o.overlay.empty() && o.frames)
        throw UsageError("--overlay draws one frame; it does not go with --frames");
    if (o.output.empty() && o.frames) throw UsageError("--frames needs -o OUT");
    if (o.frames && o.seconds) throw UsageError("--time renders one frame and --frames a sequence; give one");
}

// The files a run writes, checked: the first frame's output and --overlay's.
struct Outputs {
    std::unique_ptr<OutputFile> first;
    std::unique_ptr<OutputFile> overlay;
};

// The output path of every frame, and of --overlay.
Outputs prepareOutputs(const ImageFiles& io, const RenderOptions& o, const FramePattern& out,
                       const Frames& frames) {
    Outputs outputs;
    for (long long k = frames.first; k <= frames.last && !o.output.empty(); ++k) {
        try {
            std::unique_ptr<OutputFile> file = io.prepareOutput(out.frame(k));
            if (k == frames.first) outputs.first = std::move(file);
        } catch (...) {
            if (!frames.sequence) throw;
            rethrowForFrame(k);
        }
    }
    if (!o.overlay.empty()) outputs.overlay = io.prepareOutput(o.overlay);
    return outputs;
}

// The input and layer files of the first frame, opened, and the largest of
// each over the frames.
struct Inputs {
    std::unique_ptr<InputImage> src;
    ImageInfo info;
    std::vector<LayerSource> layers;
    std::vector<std::string> layerControls;
    // Each layer's largest image over the frames, and the largest file decoded.
    std::vector<ImageInfo> layerLargest;
    std::size_t decoded = 0;
};

// Opens the input and layer files of the first frame, and checks those of
// the other frames: there, readable and of the right size.
Inputs openInputs(const ImageFiles& io, const RenderOptions& o, const FramePattern& inFiles,
                  const Frames& frames) {
    Inputs in;
    in.src = openFile(io, inFiles.frame(frames.first), "input image");
    in.info = in.src->info();
    in.decoded = in.info.decodedBytes;
    auto largest = [&](ImageInfo& kept, const ImageInfo& other) {
        if (static_cast<double>(other.width) * other.height > static_cast<double>(kept.width) * kept.height)
            kept = other;
        in.decoded = std::max(in.decoded, other.decodedBytes);
    };
    for (const std::string& s : o.layers) {
        Assignment a = splitAssignment(s, "--layer");
        FramePattern file(a.value, frames.sequence);
        std::unique_ptr<InputImage> image = openFile(io, file.frame(frames.first), "layer image");
        in.layerLargest.push_back(image->info());
        largest(in.layerLargest.back(), image->info());
        in.layers.push_back({0, std::move(file), std::move(image)});
        in.layerControls.push_back(a.control);
    }
    for (long long k = frames.first + 1; k <= frames.last; ++k) {
        try {
            if (inFiles.isPattern())
                in.decoded =
                    std::max(in.decoded, openInputFrame(io, inFiles, k, in.info)->info().decodedBytes);
            for (std::size_t i = 0; i < in.layers.size(); ++i) {
                if (in.layers[i].file.isPattern())
                    largest(in.layerLargest[i],
                            openFile(io, in.layers[i].file.frame(k), "layer image")->info());
            }
        } catch (...) {
            rethrowForFrame(k);
        }
    }
    return in;
}

// The effect's controls as the options set them.
void setControls(EffectInstance& inst, const RenderOptions& o, Inputs& in) {
    ControlList const defs = applySets(inst, o.sets);
    applyKeys(inst, defs, o.keys);
    for (std::size_t i = 0; i < in.layers.size(); ++i)
        in.layers[i].index = findLayerControl(defs, in.layerControls[i]);
    // The render does not depend on the controls' UI state: say so, and go on.
    if (PF_Err uiErr = inst.lastUIUpdate(); uiErr != PF_Err_NONE) {
        std::cerr << "lumora-render: warning: " << o.effect << ": the parameter-UI update failed with "
                  << errText(uiErr) << "\n";
    }
}

// Renders and writes every frame.
void renderFrames(Host& host, EffectInstance& inst, const ImageFiles& io, const RenderOptions& o,
                  const FramePattern& out, const FramePattern& inFiles, Inputs& in, const Frames& frames,
                  PF_PixelFormat format, double need) {
    const long long first = frames.first;
    const ImageInfo& info = in.info;
    Progress progress(frames.last - first + 1);
    for (long long k = first; k <= frames.last; ++k) {
        try {
            for (LayerSource& l : in.layers) {
                if (k == first) {
                    setLayerImage(host, inst, l.index, l.file.frame(k), std::move(l.image), format);
                } else if (l.file.isPattern()) {
                    setLayerImage(host, inst, l.index, l.file.frame(k),
                                  openFile(io, l.file.frame(k), "layer image", &host), format);
                }
            }
            Layout layout{info.gray, info.alpha};
            if (k == first) {
                fillInput(inst, inFiles.frame(k), std::move(in.src), format, o.downsample);
            } else if (inFiles.isPattern()) {
                std::unique_ptr<InputImage> image = openInputFrame(io, inFiles, k, info, &host);
                layout = Layout{image->info().gray, image->info().alpha};
                fillInput(inst, inFiles.frame(k), std::move(image), format, o.downsample);
            }
            inst.setTime(static_cast<A_long>(k * o.rate.step), o.rate.step, o.rate.scale);
            EffectInstance::FrameResult fr = inst.renderFrame();
            if (fr.err != PF_Err_NONE && fr.refusal) throw OutOfMemoryError(*fr.refusal);
            if (fr.err != PF_Err_NONE) {
                throw RenderError(o.effect + ": the render failed with " + errText(fr.err) +
                                  "; nothing written");
            }
            const PF_EffectWorld& rendered = *inst.output().get();
            std::unique_ptr<OutputFile> file = io.prepareOutput(out.frame(k));
            checkWrite(host, out.frame(k), rendered.width, rendered.height,
                       file->writingBytes(rendered.width, rendered.height, depthOfWorld(format)));
            file->write(rendered, format, layout);
            progress.frameDone(k);
        } catch (...) {
            progress.finish();
            rethrowFrameFailure(o.effect, frames, k, need);
        }
    }
    progress.finish();
}

}  // namespace

int render(const RenderOptions& o, const std::vector<std::string>& search) {
    checkRenderOptions(o);
    bool const sequence = o.frames.has_value();
    // A single frame takes its names as they are.
    FramePattern const out(o.output, sequence);
    FramePattern const inFiles(o.input, sequence);
    if (sequence && !out.isPattern()) {
        throw UsageError("with --frames, -o needs a frame-number pattern such as out.####.png, got '" +
                         o.output + "'");
    }
    if (sequence) checkFrameTimes(*o.frames, o.rate);
    long long const single = sequence ? 0 : frameAt(o.seconds.value_or(0), o.rate);
    const Frames frames{sequence, sequence ? o.frames->first : single, sequence ? o.frames->last : single};

    // Under an address-space limit the image library could neither load nor
    // start its threads (which ends the process, or hangs it): such a run is
    // refused first, and once more by what loading it took. The image
    // library first starts a thread a processor, whatever it is given.
    const int hostThreads = o.threads.value_or(processorCount());
    checkStartRoom(hostThreads, processorCount(), false);
    const ImageFiles& io = imageFiles();
    checkStartRoom(hostThreads, processorCount(), true);
    io.setImageThreads(hostThreads);
    const Outputs outputs = prepareOutputs(io, o, out, frames);

    std::vector<Found> found = findModules(search);
    const Found& f = lookup(found, o.effect);

    Inputs in = openInputs(io, o, inFiles, frames);
    const ImageInfo& info = in.info;
    const int depth = o.depth.value_or(info.depth);
    const PF_PixelFormat format = formatOfDepth(depth);

    Host host;
    host.setMemoryFigure(memoryFigure());
    host.probes().log().setEnabled(false);
    if (o.threads) host.setThreads(*o.threads);
    // Started now, so that a system that will not start them all is told
    // before anything else is done.
    try {
        host.startThreads();
    } catch (const ThreadStartError& e) {
        throw RenderError(std::string(e.what()) + "; give fewer with --threads" +
                          (o.threads ? "" : " (the default is one a processor)") + "; nothing written");
    }
    auto m = Module::load(host, f.path);
    std::optional<EffectInstance> inst;
    try {
        m->globalSetup();
        inst.emplace(*m, LayerSpec{info.width, info.height, AEGP_ObjectType_AV});
        if (PF_Err err = inst->paramsSetup(); err != PF_Err_NONE) {
            throw RenderError(f.path + ": parameter setup failed with " + errText(err));
        }
        setControls(*inst, o, in);
    } catch (const OutOfMemoryError& e) {
        throw RenderError(o.effect + ": setting up the effect: " + refusalText(e.refusal()) +
                          "; nothing written");
    }

    // Before any world is made: what cannot fit is refused, and so is a file
    // without pixel data (its first rows are read, and kept for its read).
    // The first frame's files are open at once until each is read: what
    // their readers hold already is held together.
    std::size_t held = in.src->heldBytes();
    for (const LayerSource& l : in.layers) held += l.image->heldBytes();
    double const need = checkMemory(o, info, in.layerLargest, in.decoded, held, depth, outputs.first.get(),
                                    outputs.overlay.get());
    in.src->readFirstBand(format, o.downsample != 1);
    for (LayerSource& l : in.layers) l.image->readFirstBand(format, false);

    if (!o.overlay.empty()) {
        inst->setTime(static_cast<A_long>(frames.first * o.rate.step), o.rate.step, o.rate.scale);
        try {
            writeOverlay(host, *inst, o, *openFile(io, inFiles.frame(frames.first), "input image", &host));
        } catch (const OutOfMemoryError& e) {
            throw RenderError(o.effect + ": drawing the handles: " + refusalText(e.refusal()) +
                              "; nothing written");
        }
        if (o.output.empty()) return 0;
    }

    inst->setDownsample({1, static_cast<A_u_long>(o.downsample)}, {1, static_cast<A_u_long>(o.downsample)});
    try {
        renderFrames(host, *inst, io, o, out, inFiles, in, frames, format, need);
    } catch (...) {
        if (o.overlay.empty()) throw;
        rethrowAfterOverlay(o.overlay);
    }
    // Measurement hook (bench/cli_bench.sh): the pixel memory of the worlds alive at once, at most.
    if (const char* stats = std::getenv("LUMORA_RENDER_WORLD_BYTES"); stats != nullptr && stats[0] == '1') {
        std::cerr << "lumora-render: worlds: " << host.probes().peakWorldBytes()
                  << " bytes alive at once at most\n";
    }
    return 0;
}

}  // namespace lumora::render
