/*
 * Parses lumora-render's command line against one table of option specs. Each spec names its
 * value, says whether it may repeat and which commands it goes with, and holds a function that
 * checks and stores the value. parseCommandLine walks argv, tries each table entry through
 * readOption and optionValue, and records every matched name in CommandLine::given. A word that
 * starts with '-' and matches no spec is refused; the other words become positional arguments.
 * checkOptionsFor must run afterwards, once the command is known: it uses the same given set and
 * each spec's use to refuse options that do not fit that command.
 */
#include "options.h"

#include "cli_errors.h"
#include "controls.h"

#include <algorithm>
#include <string>

namespace lumora::render {

namespace {

// The zooms --zoom takes.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 16;

// Accepts the text only if parseInteger succeeds and the value lies in lo..hi inclusive. For
// example, "--threads 0" fails against 1..1024, and the message reports both the range and the
// text given.
long long integerOption(const std::string& option, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    if (!parseInteger(text, v) || v < lo || v > hi) {
        throw UsageError(option + " needs an integer in " + std::to_string(lo) + ".." + std::to_string(hi) +
                         ", got '" + text + "'");
    }
    return v;
}

void setDepth(CommandLine& cl, const std::string& v) {
    // The value is checked as an exact string before std::stoi, so "08" or "16.0" are refused and
    // stoi never sees bad input.
    if (v != "8" && v != "16" && v != "32") throw UsageError("--depth must be 8, 16 or 32, got '" + v + "'");
    cl.render.depth = std::stoi(v);
}

void setTime(CommandLine& cl, const std::string& v) {
    double seconds = 0;
    if (!parseNumber(v, seconds)) throw UsageError("--time needs a number of seconds, got '" + v + "'");
    cl.render.seconds = seconds;
}

void setWindow(CommandLine& cl, const std::string& v) {
    if (v != "comp" && v != "layer") throw UsageError("--window must be comp or layer, got '" + v + "'");
    cl.render.window = v == "comp" ? PF_Window_COMP : PF_Window_LAYER;
}

void setZoom(CommandLine& cl, const std::string& v) {
    double zoom = 0;
    // The range test is written as !(in range), so a NaN, if parseNumber yields one, fails both
    // comparisons and is refused.
    if (!parseNumber(v, zoom) || !(zoom >= kMinZoom && zoom <= kMaxZoom)) {
        throw UsageError("--zoom needs a number in 0.01..16, got '" + v + "'");
    }
    cl.render.zoom = zoom;
}

using U = OptionUse;

// readOption tries names in this table's order, and optionTable returns the same table for the
// usage text. --module-dir has a null help, so the option list leaves it out.
const std::vector<OptionSpec> kOptions = {
    {"--module-dir", "DIR", nullptr, true, U::Search,
     [](CommandLine& cl, const std::string& v) { cl.moduleDirs.push_back(v); }},
    {"-i", "IN", "input image (PNG, TIFF, OpenEXR, JPEG, ... as OpenImageIO reads)", false, U::Render,
     [](CommandLine& cl, const std::string& v) { cl.render.input = v; }},
    {"-o", "OUT", "output image; the format follows the extension", false, U::Render,
     [](CommandLine& cl, const std::string& v) { cl.render.output = v; }},
    {"--set", "CONTROL=VALUE",
     "set a control by exact name or index (repeatable):\n"
     "popup item text or number, checkbox on/off, numbers,\n"
     "angle in degrees, point x,y in layer pixels,\n"
     "colour #RRGGBB or r,g,b (0..255, or 0..1 with a decimal point),\n"
     "a control with a dialog (\"Custom Channel\") takes its text there",
     true, U::Controls, [](CommandLine& cl, const std::string& v) { cl.render.sets.push_back(v); }},
    {"--key", "CONTROL=VALUE@SECONDS[,VALUE@SECONDS...]",
     "key a control that can animate (repeatable); linear between\n"
     "keys, popups and checkboxes hold, the ends hold outside them",
     true, U::Render, [](CommandLine& cl, const std::string& v) { cl.render.keys.push_back(v); }},
    {"--layer", "CONTROL=FILE", "set a layer control to an image of its own size (repeatable)", true,
     U::Render, [](CommandLine& cl, const std::string& v) { cl.render.layers.push_back(v); }},
    {"--depth", "8|16|32", "render depth (default: the input file's)", false, U::Render, setDepth},
    {"--time", "SECONDS", "render the frame at this time (default 0)", false, U::Render, setTime},
    {"--frames", "FIRST-LAST",
     "render frames FIRST..LAST; OUT then needs a run of # for the\n"
     "frame number (out.####.png); IN and --layer files may have one\n"
     "too, else one image serves every frame",
     false, U::Render, [](CommandLine& cl, const std::string& v) { cl.render.frames = parseFrameRange(v); }},
    {"--fps", "N", "frames per second (default 30; 23.976, 29.97, ... allowed)", false, U::Render,
     [](CommandLine& cl, const std::string& v) { cl.render.rate = parseFrameRate(v); }},
    {"--downsample", "N", "render at 1/N resolution (default 1)", false, U::Render,
     [](CommandLine& cl, const std::string& v) {
         // The cast to int cannot overflow, because integerOption caps the value at 32768.
         cl.render.downsample = static_cast<int>(integerOption("--downsample", v, 1, 32768));
     }},
    {"--threads", "N", "worker threads of the host and the image library (1..1024)", false, U::Render,
     [](CommandLine& cl, const std::string& v) {
         cl.render.threads = static_cast<int>(integerOption("--threads", v, 1, 1024));
     }},
    {"--overlay", "OUT",
     "write the effect's on-screen handles over IN as a window shows\n"
     "them (8 bits); no render unless -o is also given",
     false, U::Render, [](CommandLine& cl, const std::string& v) { cl.render.overlay = v; }},
    {"--window", "comp|layer",
     "the window of --overlay (default comp: the layer fills its\n"
     "composition)",
     false, U::Overlay, setWindow},
    {"--zoom", "Z", "the window's zoom for --overlay (0.01..16, default 1)", false, U::Overlay, setZoom},
};

// The value of an option given as "--opt VALUE" or "--opt=VALUE".
bool optionValue(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
                 std::string& value) {
    const std::string& a = argv[i];
    if (a == name) {
        // An option given last with no word after it is an error; options here are never bare
        // flags.
        if (i + 1 >= argv.size()) throw UsageError(name + " needs a value");
        // Advancing i consumes the value, so the caller's loop skips over it.
        value = argv[++i];
        return true;
    }
    // Only names longer than two characters take the "=VALUE" form. For example, "--depth=16"
    // yields "16", while "-i=x" matches nothing here and is then refused as an unknown option.
    if (name.size() > 2 && a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Reads the option at argv[i] (and its value); false when it is none.
bool readOption(CommandLine& cl, const std::vector<std::string>& argv, std::size_t& i) {
    for (const OptionSpec& o : kOptions) {
        std::string v;
        if (!optionValue(argv, i, o.name, v)) continue;
        // The name is inserted before the repeat check. A repeatable option's second use just
        // finds the name already present; a second use of a non-repeatable option throws before
        // apply runs.
        if (!cl.given.insert(o.name).second && !o.repeatable) {
            throw UsageError(std::string(o.name) + " is given more than once");
        }
        o.apply(cl, v);
        return true;
    }
    return false;
}

}  // namespace

const std::vector<OptionSpec>& optionTable() { return kOptions; }

CommandLine parseCommandLine(const std::vector<std::string>& argv) {
    CommandLine cl;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Help ends parsing at once, so later words are neither checked nor applied, even invalid
        // ones.
        if (a == "--help" || a == "-h") {
            cl.help = true;
            return cl;
        }
        if (readOption(cl, argv, i)) continue;
        // A lone "-" is kept as an argument. Any other dash-led word that no spec matched is
        // refused.
        if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option '" + a + "'");
        cl.args.push_back(a);
    }
    return cl;
}

void checkOptionsFor(const CommandLine& cl, const std::string& cmd) {
    // Only list, about and params count as information commands; any other command word is treated
    // as a render.
    const bool info = cmd == "list" || cmd == "about" || cmd == "params";
    auto given = [&](const OptionSpec& o) { return cl.given.count(o.name) != 0; };
    if (!info) {
        for (const OptionSpec& o : kOptions) {
            // For a render, options of the Overlay use (--window, --zoom) are refused when no
            // --overlay path was set.
            if (o.use == OptionUse::Overlay && cl.render.overlay.empty() && given(o)) {
                throw UsageError(std::string(o.name) +
                                 " sets the window of --overlay OUT; without --overlay it would do nothing");
            }
        }
        return;
    }
    // With an information command, every Render or Overlay option is refused; Search options such
    // as --module-dir pass.
    if (std::any_of(kOptions.begin(), kOptions.end(), [&](const OptionSpec& o) {
            return (o.use == OptionUse::Render || o.use == OptionUse::Overlay) && given(o);
        })) {
        throw UsageError("render options go with an effect name, not with '" + cmd + "'");
    }
    for (const OptionSpec& o : kOptions) {
        // Controls options such as --set pass only with params; with list or about they are
        // refused.
        if (o.use == OptionUse::Controls && given(o) && cmd != "params") {
            throw UsageError(std::string(o.name) + " goes with an effect name or with params, not with '" +
                             cmd + "'");
        }
    }
}

}  // namespace lumora::render
