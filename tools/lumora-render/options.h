// lumora-render's options: one table drives their parsing, their checks and
// the usage text.
#pragma once

#include "sequence.h"

#include "AE_Effect.h"
#include "AE_EffectUI.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumora::render {

// What a render is asked for.
struct RenderOptions {
    std::string effect;
    std::string input;
    std::string output;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::vector<std::string> layers;
    std::optional<int> depth;
    std::optional<double> seconds;
    std::optional<FrameRange> frames;
    FrameRate rate;
    int downsample = 1;
    std::optional<int> threads;
    std::string overlay;
    PF_WindowType window = PF_Window_COMP;
    double zoom = 1;
};

// The command line taken apart.
struct CommandLine {
    bool help = false;  // --help or -h: nothing after it was read
    std::vector<std::string> moduleDirs;
    std::vector<std::string> args;  // the command and its arguments
    RenderOptions render;
    std::set<std::string> given;  // the options given
};

// What an option goes with.
enum class OptionUse {
    Search,    // every command (--module-dir)
    Controls,  // a render or params (--set)
    Render,    // a render only
    Overlay,   // a render with --overlay only: it sets the window
};

struct OptionSpec {
    const char* name;
    const char* value;  // the value's name in the usage text
    // The usage text, lines apart by '\n'; nullptr: not in the option list.
    const char* help;
    bool repeatable;
    OptionUse use;
    // Checks the value and keeps it; throws UsageError.
    void (*apply)(CommandLine&, const std::string& value);
};

// Every option, in the order of the usage text.
const std::vector<OptionSpec>& optionTable();

// Reads the options and arguments in order; throws UsageError for an unknown
// option, a missing or bad value or an option given twice that may not be.
CommandLine parseCommandLine(const std::vector<std::string>& argv);

// Refuses options that do not go with the command `cmd`.
void checkOptionsFor(const CommandLine& cl, const std::string& cmd);

// The usage text, its option list made from optionTable().
std::string usageText();

}  // namespace lumora::render
