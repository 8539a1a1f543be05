// Where a file's colour and alpha come from among its channels, by their
// names. Internal to liblumora_render_io.
#pragma once

#include <OpenImageIO/imageio.h>

#include <array>
#include <string>

namespace lumora::render::io {

// Where each of R, G, B, A comes from in the file (-1: alpha is opaque), by
// the channels' names: colour from R, G and B, gray from a single channel of
// any name or the one channel beside alpha; alpha where the file says (the
// channel named A, or the one the library takes for alpha). A file that
// names no channels is taken by their order: gray and alpha, RGB, RGBA.
// Throws UsageError naming the file at `path` as `role` where its channels
// name no colour.
std::array<int, 4> channelMap(const OIIO::ImageSpec& spec, const std::string& path, const std::string& role);

}  // namespace lumora::render::io
