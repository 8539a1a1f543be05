// Whether the machine can give a run the memory it needs, asked before any
// world is made.
#pragma once

#include "image_io.h"
#include "lumora_host/memory.h"
#include "options.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::render {

// The figure of LUMORA_RENDER_MEMORY=N, a test's stand-in for a machine that
// can give N bytes: the memory check takes it, and so does the host.
std::optional<std::uint64_t> memoryFigure();

// What a render may take here: the figure, else what the host reads of the
// system (the machine, its control groups, the process's limits) less its
// reserve; nothing when neither says.
std::optional<host::MemoryRoom> renderRoom();

// The line for a world (or copy) the host refused: what it was, the memory
// there was, the worlds already made and, where the worlds so far would fit
// at a lower --depth, which.
std::string refusalText(const host::MemoryRefusal& refusal);

// Before a file is opened: refuses a file whose header takes `bytes` at once
// to read (the `role` and `path` to name it) where the machine cannot give
// that now. Before the render (no `host`), with a UsageError, as
// checkMemory does; during it, with a RenderError, where the host finds it
// cannot be taken after giving back the blocks it keeps.
void checkHeaderRead(const std::string& role, const std::string& path, std::size_t bytes,
                     host::Host* host = nullptr);

// Before a file is read into its world (made already): refuses, with a
// RenderError, what reading it takes beside the world (the decoding, a
// resize for --downsample) and beside what its reader already `held` since
// it opened the file, where the host finds it cannot be taken now, after
// giving back the blocks it keeps of disposed worlds.
void checkRead(host::Host& host, const std::string& path, const ImageInfo& file, int downsample,
               std::size_t held);

// Before a rendered world is written: refuses, with a RenderError, what
// writing it takes beside it (`bytes`: the encoder's own copy, the file read
// back) where the host finds it cannot be taken now.
void checkWrite(host::Host& host, const std::string& path, int width, int height, std::size_t bytes);

// Under an address-space limit (ulimit -v): refuses, with a UsageError, a
// run whose limit leaves too little to load the image library (where it is
// not `loaded` yet), start the host's `hostThreads` worker threads and the
// image library's `imageThreads`, and read and write a picture. Called before
// the library is loaded, and again once it is, before it starts a thread
// (it ends the process where it cannot start one).
void checkStartRoom(int hostThreads, int imageThreads, bool loaded);

// Refuses, before any world is made, a run that needs more memory than the
// machine can give: the render (see renderNeeds) and the drawing of
// --overlay (the layer as an 8-bit world, a picture and a drawing surface, 12
// bytes a pixel; the window as a picture and a drawing surface, 8 bytes a
// pixel; and the decoded input, or the writing of the picture where that
// takes more). `output` and `overlay` are the files to be written (null
// where there is none): what writing them takes at the layer's
// (downsampled) size, and the window's, is counted. `held` is what the
// readers of the files open at once hold already (those that decode the
// whole file as they open it), beside the worlds they are read into.
// Returns what the render needs at once (0 without an output).
double checkMemory(const RenderOptions& o, const ImageInfo& in, const std::vector<ImageInfo>& layers,
                   std::size_t decoded, std::size_t held, int depth, const OutputFile* output,
                   const OutputFile* overlay);

}  // namespace lumora::render
