// Pixel fingerprints of a fixed set of renders of every effect module: each
// case renders a synthetic layer at each depth, with one and with seven
// threads, and the 64-bit FNV-1a hash of the output pixels must match the
// recorded one in render_hashes.txt. Any change of a rendered pixel shows
// here; a deliberate change is recorded again by running the test with
// LUMORA_RECORD_RENDER_HASHES=1 (the file is rewritten).
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

// Odd sizes, so that band splits, centres and turned sizes are not round.
constexpr int W = 101;
constexpr int H = 67;

// A layer with gradients, a checker, a transparent corner and soft alpha.
PF_PixelFloat picture(int x, int y) {
    // The divisors are W - 1 and H - 1, so fx runs from 0 at x = 0 to exactly 1 at x = 100, and fy
    // from 0 to 1 over y = 0 to 66.
    float const fx = static_cast<float>(x) / (W - 1);
    float const fy = static_cast<float>(y) / (H - 1);
    float alpha = 1.0f;
    // The top-left 12 by 10 corner is fully transparent; rows below y = 55 fade alpha from 0.25 at
    // x = 0 to 1.0 at x = 100.
    if (x < 12 && y < 10) alpha = 0.0f;
    else if (y > H - 12) alpha = 0.25f + 0.75f * fx;
    // Cells of 9 by 7 pixels alternate: (9, 0) gives 1 + 0, odd, so 0.85, while (0, 0) gives 0.15.
    float const checker = ((x / 9 + y / 7) % 2) ? 0.85f : 0.15f;
    // Fields in PF_PixelFloat order, alpha then red, green, blue: red is the horizontal ramp,
    // green mixes the vertical ramp with the checker, and blue falls to 0 at the bottom-right
    // corner (100, 66).
    return {alpha, fx, 0.5f * fy + 0.5f * checker, 1.0f - fx * fy};
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5, which truncates to 128; inputs stay in [0, 1], as
// every picture channel does.
std::uint8_t to8(float c) { return static_cast<std::uint8_t>(c * 255.0f + 0.5f); }
// 16-bit channels run from 0 to 32768, so 1.0 maps to 32768 and 0.25 to 8192.
std::uint16_t to16(float c) { return static_cast<std::uint16_t>(c * 32768.0f + 0.5f); }

// The control of `name`, by its name as the module added it.
int indexOf(EffectInstance& inst, std::string const& name) {
    // A linear search by the exact display name, from 1 because index 0 is the input layer.
    for (int i = 1; i < inst.paramCount(); ++i) {
        if (name == inst.definition(i).name) return i;
    }
    // On a miss the case is marked failed but keeps going with control 1, so one misspelt name
    // does not abort the whole run.
    ADD_FAILURE() << "no control named " << name;
    return 1;
}

// Sets a control by name: popups, sliders and checkboxes take integers,
// float sliders and angles numbers, points "x,y" pairs.
struct Setting {
    std::string name;
    // The whole value for popups, sliders, checkboxes, float sliders and angles; the x of a point;
    // the red of a colour.
    double a;
    // The y of a point or the green of a colour; 0 when left out.
    double b = 0;
};

void apply(EffectInstance& inst, Setting const& s) {
    int const index = indexOf(inst, s.name);
    // The parameter type of the named control picks the setter, so each case only needs names and
    // numbers.
    switch (inst.definition(index).param_type) {
        case PF_Param_POPUP: inst.setPopup(index, static_cast<A_long>(s.a)); break;
        case PF_Param_SLIDER: inst.setSlider(index, static_cast<A_long>(s.a)); break;
        case PF_Param_CHECKBOX: inst.setCheckbox(index, s.a != 0); break;
        case PF_Param_FLOAT_SLIDER: inst.setFloat(index, s.a); break;
        case PF_Param_ANGLE: inst.setAngle(index, s.a); break;
        case PF_Param_POINT: inst.setPoint(index, s.a, s.b); break;
        case PF_Param_COLOR:
            // A colour gets alpha 255, red a, green b and a fixed blue of 40: {"Start Color", 250,
            // 30} becomes (255, 250, 30, 40).
            inst.setColor(index, {255, static_cast<A_u_char>(s.a), static_cast<A_u_char>(s.b), 40});
            break;
        // Any other type fails the case rather than being skipped silently.
        default: ADD_FAILURE() << "cannot set " << s.name;
    }
}

// name is the key prefix in render_hashes.txt; settings are applied in list order.
struct Case {
    std::string module;
    std::string name;
    std::vector<Setting> settings;
    bool secondSource = false;  // "Layer 1" holds a second picture
};

std::vector<Case> stretchCases() {
    std::vector<Case> cases;
    // Prepends Length 30 to every stretch case; a later "Length" in the list overrides it, since
    // settings apply in order, as the wrap cases do with 70.
    auto add = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Length", 30});
        cases.push_back({"LumoraStretch", "stretch/" + name, std::move(s)});
    };
    char const* types[] = {"normal", "mirror", "transition", "elastic", "scroll"};
    // Five types, with displacement off and on, make ten cases, named like
    // "stretch/mirror-displaced"; types is indexed by t - 1, so Type item 1 is "normal".
    for (int t = 1; t <= 5; ++t) {
        for (int d = 0; d <= 1; ++d) {
            add(std::string(types[t - 1]) + (d ? "-displaced" : ""),
                {{"Type", double(t)}, {"Displacement", double(d)}, {"Scroll", 12}, {"Transition Limit", 20}});
        }
    }
    // Linear Direction items 2 to 4, each with Type 1 and 2: six cases.
    for (int ld = 2; ld <= 4; ++ld) {
        for (int t : {1, 2}) {
            add("direction" + std::to_string(ld) + "-type" + std::to_string(t),
                {{"Type", double(t)}, {"Linear Direction", double(ld)}, {"Direction", 60}, {"Width", 50}});
        }
    }
    for (int wrap = 1; wrap <= 4; ++wrap) {
        add("wrap" + std::to_string(wrap), {{"Wrap", double(wrap)},
                                            {"Displacement", 1},
                                            {"Direction", 200},
                                            {"Length", 70},
                                            {"Center", 20, 15}});
    }
    for (int mode = 1; mode <= 8; ++mode) {
        add("colour" + std::to_string(mode), {{"Color Mode", double(mode)},
                                              {"Start Color", 250, 30},
                                              {"Start Hue", 40},
                                              {"End Lightness", 60},
                                              {"Blend with Original", 20},
                                              {"Start Opacity", 80},
                                              {"End Opacity", 30}});
    }
    for (int composite = 1; composite <= 4; ++composite) {
        // Four composites times four blending modes give 16 cases.
        for (int mode : {1, 4, 17, 24}) {
            add("composite" + std::to_string(composite) + "-blend" + std::to_string(mode),
                {{"Composite Settings", double(composite)},
                 {"Blending Mode", double(mode)},
                 {"Source Opacity", 70},
                 {"Stretch Opacity", 60}});
        }
    }
    for (int channel = 1; channel <= 12; ++channel) {
        add("channel" + std::to_string(channel), {{"Channel", double(channel)},
                                                  {"Threshold", 35},
                                                  {"Threshold Softness", 20},
                                                  {"Reference Color", 200, 90},
                                                  {"Displacement", 1},
                                                  {"Cut Off Displacement", 1}});
    }
    add("fixed-end", {{"Fixed End", 1}, {"Edge Angle", 60}, {"Transition Section", 40}, {"Displacement", 1}});
    add("absolute-edge", {{"Absolute Edge Angle", 1}, {"Edge Angle", 75}, {"Direction", 30}});
    add("infinite", {{"Infinite Length", 1}, {"Infinite Width", 1}, {"Direction", 135}, {"Type", 4}});
    add("radial", {{"Shape", 2}});
    // The radial shape: a ring from 15 to 45 pixels around the middle.
    auto radial = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), {{"Shape", 2}, {"Start Radius", 15}});
        add("radial/" + name, std::move(s));
    };
    for (int t = 1; t <= 5; ++t) {
        for (int d = 0; d <= 1; ++d) {
            radial(
                std::string(types[t - 1]) + (d ? "-displaced" : ""),
                {{"Type", double(t)}, {"Displacement", double(d)}, {"Scroll", 12}, {"Transition Limit", 20}});
        }
    }
    for (double direction : {30.0, 200.0}) {
        radial("sector" + std::to_string(int(direction)),
               {{"Central Angle", 40}, {"Direction", direction}, {"Type", 2}});
    }
    for (int wrap = 1; wrap <= 4; ++wrap) {
        radial("wrap" + std::to_string(wrap),
               {{"Wrap", double(wrap)}, {"Displacement", 1}, {"Center", -10, 20}, {"Start Radius", 20}});
    }
    // x = 101 is one column past the last one, x = 100.
    radial("edge-centre", {{"Center", 101, 33}, {"Type", 3}, {"Length", 60}});
    radial("infinite", {{"Infinite Length", 1}, {"Color Mode", 5}, {"Start Color", 250, 30}});
    radial("behind", {{"Composite Settings", 3}, {"Stretch Opacity", 70}, {"Blending Mode", 4}});
    return cases;
}

std::vector<Case> smearCases() {
    std::vector<Case> cases;
    // Both inserts go to the front, so Threshold 40 ends up before Vorla 20; the "zero" case sets
    // Vorla back to 0 after them.
    auto add = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Vorla", 20});
        s.insert(s.begin(), Setting{"Threshold", 40});
        cases.push_back({"LumoraVorla", "smear/" + name, std::move(s)});
    };
    char const* types[] = {"intensest", "weakest", "nearest", "farthest", "first", "last", "average"};
    // Seven types, each at three directions plus an Over Threshold variant: 28 cases.
    for (int t = 1; t <= 7; ++t) {
        for (double direction : {90.0, 30.0, 270.0}) {
            add(std::string(types[t - 1]) + "-" + std::to_string(int(direction)),
                {{"Type", double(t)}, {"Direction", direction}, {"Whole Area", 1}});
        }
        add(std::string(types[t - 1]) + "-over",
            {{"Type", double(t)}, {"Over Threshold", 1}, {"Direction", 120}});
    }
    for (int mode = 1; mode <= 10; ++mode) {
        add("colour" + std::to_string(mode), {{"Color Mode", double(mode)},
                                              {"Start Color", 240, 20},
                                              {"End Hue", 90},
                                              {"Blend Power", 2},
                                              {"Start Opacity", 90},
                                              {"End Opacity", 20}});
    }
    for (int composite = 1; composite <= 3; ++composite) {
        add("composite" + std::to_string(composite), {{"Composite Settings", double(composite)},
                                                      {"Blending Mode", 10},
                                                      {"Source Opacity", 60},
                                                      {"Vorla Opacity", 80}});
    }
    add("band",
        {{"Width", 30}, {"Softness", 40}, {"Length", 40}, {"Infinite Length", 0}, {"Center", 60, 30}});
    add("infinite", {{"Infinite Vorla", 1}, {"Direction", 45}});
    add("zero", {{"Vorla", 0}});
    add("custom", {{"Channel", 12}, {"Type", 3}, {"Direction", 60}});
    add("radial", {{"Shape", 2}});
    auto radial = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Shape", 2});
        add("radial/" + name, std::move(s));
    };
    // The type names double as case names, as in "smear/radial/nearest".
    for (int t = 1; t <= 7; ++t) radial(types[t - 1], {{"Type", double(t)}, {"Whole Area", 1}});
    for (int direction = 1; direction <= 2; ++direction) {
        radial(direction == 1 ? "inward" : "outward", {{"Radial Direction", double(direction)},
                                                       {"Start Radius", 12},
                                                       {"Length", 30},
                                                       {"Infinite Length", 0},
                                                       {"Central Angle", 60},
                                                       {"Softness", 40},
                                                       {"Direction", 120}});
    }
    radial("centre-outside", {{"Center", -20, 30}, {"Whole Area", 1}, {"Type", 7}});
    // A centre on the top edge, with the first Radial Direction item.
    radial("centre-on-edge", {{"Center", 50, 0}, {"Whole Area", 1}, {"Radial Direction", 1}});
    for (int composite = 1; composite <= 3; ++composite) {
        radial("composite" + std::to_string(composite), {{"Composite Settings", double(composite)},
                                                         {"Blending Mode", 10},
                                                         {"Source Opacity", 60},
                                                         {"Vorla Opacity", 80},
                                                         {"Whole Area", 1}});
    }
    return cases;
}

std::vector<Case> fittingCases() {
    std::vector<Case> cases;
    // Every fitting case starts with Block Height 7.
    auto add = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Block Height", 7});
        cases.push_back({"LumoraLinearFitting", "fitting/" + name, std::move(s)});
    };
    // The name carries thousandths, so 30 becomes "direction30000", and 90 and 90.006 get distinct
    // keys.
    for (double direction : {90.0, 30.0, 0.0, 270.0, 45.0, 90.006}) {
        add("direction" + std::to_string(int(direction * 1000)), {{"Direction", direction}});
    }
    for (int channel = 1; channel <= 9; ++channel) {
        add("channel" + std::to_string(channel), {{"Channel", double(channel)}, {"Threshold", 80}});
    }
    add("average", {{"Sampling", 2}, {"Threshold", 85}});
    for (int mode = 1; mode <= 5; ++mode) {
        add("direction-mode" + std::to_string(mode), {{"Direction Mode", double(mode)},
                                                      {"Direction Seed", 3},
                                                      {"Start", 30},
                                                      {"Start Noise", 40},
                                                      {"Start Seed", 5},
                                                      {"Direction", 120}});
    }
    add("offset-gaps", {{"Offset", 180}, {"Vertical Gap", 3}, {"Horizontal Gap", 2}, {"Minimum Length", 2}});
    add("span", {{"Span", 2.5}, {"Maximum Length", 30}, {"Minimum Length", 1}});
    add("span-all", {{"Span", 40}});
    add("edges-hls",
        {{"Edge Thickness", 2}, {"Edge Hue", 90}, {"Edge Lightness", 50}, {"Edge Saturation", 150}});
    add("edges-colour",
        {{"Edge Thickness", 1}, {"Edge Mode", 2}, {"Edge Color", 20, 200}, {"Swap Colors", 1}});
    return cases;
}

// The transitions go from the layer to a second picture of another size
// (letterboxed into the frame).
constexpr int W2 = 83;
constexpr int H2 = 77;

PF_PixelFloat secondPicture(int x, int y) {
    float const fx = static_cast<float>(x) / (W2 - 1);
    float const fy = static_cast<float>(y) / (H2 - 1);
    // Bands by squared distance from (40, 38) modulo 200: the centre itself gives 0, so 0.9, while
    // (50, 38) gives 100, so 0.2.
    float const ring = ((x - 40) * (x - 40) + (y - 38) * (y - 38)) % 200 < 100 ? 0.9f : 0.2f;
    // Columns x > 75 have half alpha; red falls with y, and green is the product of both ramps.
    return {x > W2 - 8 ? 0.5f : 1.0f, 1.0f - fy, fx * fy, ring};
}

std::vector<Case> fittingTransitionCases() {
    std::vector<Case> cases;
    // The second insert lands first, so Completion 40 precedes Block Height 6, and a case's own
    // Completion overrides it; secondSource puts the second picture into "Layer 1".
    auto add = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Block Height", 6});
        s.insert(s.begin(), Setting{"Completion", 40});
        cases.push_back({"LumoraLinearFittingTransition", "fitting-transition/" + name, std::move(s), true});
    };
    for (double completion : {25.0, 50.0, 75.0}) {
        add("completion" + std::to_string(int(completion)), {{"Completion", completion}});
    }
    for (double direction : {30.0, 270.0})
        add("direction" + std::to_string(int(direction)), {{"Direction", direction}});
    for (int channel = 1; channel <= 8; ++channel)
        add("channel" + std::to_string(channel), {{"Channel", double(channel)}});
    add("average", {{"Sampling", 2}, {"Mid Color", 50}, {"Transition Length", 30}});
    for (int mode = 1; mode <= 5; ++mode) {
        add("direction-mode" + std::to_string(mode), {{"Direction Mode", double(mode)},
                                                      {"Direction Seed", 3},
                                                      {"Start", 30},
                                                      {"Start Noise", 40},
                                                      {"Start Seed", 5}});
    }
    for (int order = 2; order <= 3; ++order) {
        add("order" + std::to_string(order),
            {{"Order", double(order)}, {"Order Noise", 1.5}, {"Order Seed", 9}, {"Delay", 30}});
    }
    for (int easing = 2; easing <= 9; ++easing) {
        add("easing" + std::to_string(easing),
            {{"Easing Type", double(easing)}, {"Easing Mode", double(easing % 3 + 1)}, {"Delay", 50}});
    }
    add("limit", {{"Limit Maximum Length", 1}, {"Completion", 20}});
    add("from-input-to-input", {{"To", 1}});
    return cases;
}

std::vector<Case> stretchTransitionCases() {
    std::vector<Case> cases;
    // As in the fitting transition, Completion 40 comes first, then Block Height 9.
    auto add = [&](std::string name, std::vector<Setting> s) {
        s.insert(s.begin(), Setting{"Block Height", 9});
        s.insert(s.begin(), Setting{"Completion", 40});
        cases.push_back({"LumoraStretchTransition", "stretch-transition/" + name, std::move(s), true});
    };
    for (double completion : {20.0, 50.0, 80.0}) {
        add("completion" + std::to_string(int(completion)), {{"Completion", completion}});
    }
    for (double direction : {0.0, 30.0, 180.0, 270.0}) {
        add("direction" + std::to_string(int(direction)), {{"Direction", direction}});
    }
    for (int mode = 1; mode <= 5; ++mode) {
        add("direction-mode" + std::to_string(mode),
            {{"Direction Mode", double(mode)}, {"Direction Seed", 4}});
    }
    for (int wrap = 1; wrap <= 3; ++wrap) {
        add("wrap" + std::to_string(wrap), {{"Wrap", double(wrap)}, {"Direction", 30}, {"Completion", 35}});
    }
    add("order", {{"Order", 3}, {"Order Noise", 2}, {"Order Seed", 7}, {"Delay", 40}});
    add("easing", {{"Easing Type", 9}, {"Easing Mode", 2}, {"Delay", 20}});
    add("band", {{"Center", 30}, {"Width", 45}, {"Direction", 60}});
    add("wide", {{"Width", 300}, {"Completion", 70}});
    add("done-in-a-band", {{"Center", 0}, {"Completion", 100}});
    return cases;
}

// One FNV-1a step per byte, XOR first and then multiply; passing the previous h back in hashes the
// concatenation of all the inputs.
std::uint64_t fnv1a(std::uint64_t h, void const* data, std::size_t n) {
    auto const* p = static_cast<unsigned char const*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

struct Depth {
    char const* name;
    PF_PixelFormat format;
    // Bytes per pixel, used to hash only the used part of each row.
    std::size_t pixelSize;
};
constexpr Depth DEPTHS[] = {{"8", PF_PixelFormat_ARGB32, sizeof(PF_Pixel)},
                            {"16", PF_PixelFormat_ARGB64, sizeof(PF_Pixel16)},
                            {"32", PF_PixelFormat_ARGB128, sizeof(PF_PixelFloat)}};

std::string hex(std::uint64_t v) {
    // Sixteen zero-padded hex digits plus the terminating null, so the texts compare equal exactly
    // when the hashes do.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Reads whitespace-separated key and value pairs until extraction fails; a missing file yields an
// empty map, and a repeated key keeps its last value.
std::map<std::string, std::string> readRecorded() {
    std::map<std::string, std::string> recorded;
    std::ifstream in(LUMORA_RENDER_HASHES);
    std::string key, value;
    while (in >> key >> value) recorded[key] = value;
    return recorded;
}

class RenderHashes : public lumora::test::HostTest {
protected:
    // Converts one float pixel to the world's depth; 8 and 16 bits go through to8 and to16.
    static void set(World& w, Depth const& depth, int x, int y, PF_PixelFloat const& p) {
        if (depth.format == PF_PixelFormat_ARGB32) {
            *w.pixel<PF_Pixel>(x, y) = {to8(p.alpha), to8(p.red), to8(p.green), to8(p.blue)};
        } else if (depth.format == PF_PixelFormat_ARGB64) {
            *w.pixel<PF_Pixel16>(x, y) = {to16(p.alpha), to16(p.red), to16(p.green), to16(p.blue)};
        } else {
            *w.pixel<PF_PixelFloat>(x, y) = p;
        }
    }

    // The hash of one render, or empty on failure (reported).
    std::string render(Case const& c, Depth const& depth) {
        // A fresh instance for every render, so nothing from the other thread count or depth
        // carries over.
        EffectInstance inst(module(c.module), LayerSpec{W, H, AEGP_ObjectType_AV});
        EXPECT_EQ(inst.paramsSetup(), PF_Err_NONE);
        for (Setting const& s : c.settings) apply(inst, s);
        if (c.secondSource) {
            // The second picture has the same depth as the input and goes to the control named
            // "Layer 1".
            World second(host, W2, H2, depth.format);
            for (int y = 0; y < H2; ++y) {
                for (int x = 0; x < W2; ++x) set(second, depth, x, y, secondPicture(x, y));
            }
            inst.setLayer(indexOf(inst, "Layer 1"), std::move(second));
        }
        // The input is filled after the settings are applied.
        World& in = inst.input(depth.format);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                set(in, depth, x, y, picture(x, y));
            }
        }
        PF_Err const err = inst.renderFrame().err;
        EXPECT_EQ(err, PF_Err_NONE) << c.name;
        // An empty hash then also fails the comparison with the recorded value.
        if (err != PF_Err_NONE) return {};
        PF_EffectWorld const* out = inst.output().get();
        // The hash starts from the FNV-1a offset basis; width and height go in first, so an output
        // of another size cannot match on pixel bytes alone.
        std::uint64_t h = 0xcbf29ce484222325ull;
        h = fnv1a(h, &out->width, sizeof out->width);
        h = fnv1a(h, &out->height, sizeof out->height);
        // Row by row, pixelSize times width bytes each, so any padding between the used width and
        // rowbytes never enters the hash.
        for (int y = 0; y < out->height; ++y) {
            h = fnv1a(h,
                      static_cast<char const*>(static_cast<void const*>(out->data)) +
                          static_cast<std::ptrdiff_t>(y) * out->rowbytes,
                      depth.pixelSize * static_cast<std::size_t>(out->width));
        }
        return hex(h);
    }
};

TEST_F(RenderHashes, EveryRenderMatchesItsRecordedFingerprint) {
    // The probe log records nothing during the many renders.
    host.probes().log().setEnabled(false);
    // Only the presence of the variable counts, so any value, even "0", turns on recording.
    bool const record = std::getenv("LUMORA_RECORD_RENDER_HASHES") != nullptr;
    std::map<std::string, std::string> const recorded = readRecorded();
    std::map<std::string, std::string> now;

    // All five case lists joined, stretch first.
    std::vector<Case> cases = stretchCases();
    for (Case& c : smearCases()) cases.push_back(std::move(c));
    for (Case& c : fittingCases()) cases.push_back(std::move(c));
    for (Case& c : fittingTransitionCases()) cases.push_back(std::move(c));
    for (Case& c : stretchTransitionCases()) cases.push_back(std::move(c));
    for (Case const& c : cases) {
        for (Depth const& depth : DEPTHS) {
            // Keys look like "smear/zero/32".
            std::string const key = c.name + "/" + depth.name;
            // Each case renders twice, with one thread and then with seven, and both hashes must
            // agree.
            host.setThreads(1);
            std::string const one = render(c, depth);
            host.setThreads(7);
            std::string const seven = render(c, depth);
            EXPECT_EQ(one, seven) << key << ": the thread count changed the render";
            // The single-thread hash is the one recorded and compared.
            now[key] = one;
            // Recording skips the comparison but keeps the thread check above.
            if (record) continue;
            auto const it = recorded.find(key);
            if (it == recorded.end()) {
                // A new case fails until its fingerprint is recorded.
                ADD_FAILURE() << key << " has no recorded fingerprint (now " << one << ")";
            } else {
                EXPECT_EQ(one, it->second) << key;
            }
        }
    }
    if (record) {
        // The file is rewritten from this run alone, so keys no longer produced drop out, and
        // std::map writes them sorted by key.
        std::ofstream out(LUMORA_RENDER_HASHES);
        for (auto const& [key, value] : now) out << key << ' ' << value << '\n';
    }
}

}  // namespace
