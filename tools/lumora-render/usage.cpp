// The usage text: its option list is made from the options table.
#include "options.h"

#include <string>

namespace lumora::render {

namespace {

// The fixed text before the option list; usageText puts one entry per documented option between
// this and kTail.
const char* const kHead =
    "usage: lumora-render [--module-dir DIR]... COMMAND [ARGS]\n"
    "       lumora-render [--module-dir DIR]... NAME -i IN -o OUT [RENDER OPTIONS]\n"
    "       lumora-render [--module-dir DIR]... NAME -i IN --overlay OUT [--window comp|layer] [--zoom Z]\n"
    "                     [RENDER OPTIONS]\n"
    "\n"
    "commands:\n"
    "  list          every module found: file, names, category, version, out flags\n"
    "  about NAME    the about text of effect NAME\n"
    "  params NAME [--set CONTROL=VALUE]...\n"
    "                every control of effect NAME on a 1920x1080 layer, and whether it is\n"
    "                shown and enabled once the effect's UI rules have run for the values given\n"
    "  NAME          render the image IN through effect NAME into OUT\n"
    "\n"
    "render options:\n";

// The module folders are macros joined to the text at compile time, so each must expand to a
// string literal.
const char* const kTail =
    "\n"
    "exit codes: 0 done, 1 module, host, render or write failure,\n"
    "            2 bad command line, effect name, value, input image or output path\n"
    "\n"
    "Modules (*.so) are searched in this order, the first of a name wins:\n"
    "  folders given with --module-dir, folders in LUMORA_MODULE_PATH (colon-separated),\n"
    "  the build's module folder (" LUMORA_BUILD_MODULE_DIR
    ")\n"
    "  and the installed module folder (" LUMORA_INSTALLED_MODULE_DIR ").\n";

// The column the options' help starts in.
constexpr std::size_t kHelpColumn = 26;

// "  -i IN", padded to the help column, then the help's lines one under another.
std::string optionLines(const OptionSpec& o) {
    std::string s = std::string("  ") + o.name + " " + o.value;
    // A name and value that leave at least two spaces before the help column are padded to it. "
    // -i IN" is 7 characters and gets 19 spaces. A longer one puts its help on the next line,
    // indented to the column.
    if (s.size() + 2 <= kHelpColumn) {
        s.append(kHelpColumn - s.size(), ' ');
    } else {
        s += "\n" + std::string(kHelpColumn, ' ');
    }
    // Copied one character at a time so that each line after a '\n' in the help starts at the help
    // column too.
    for (const char* c = o.help; *c != '\0'; ++c) {
        s += *c;
        if (*c == '\n') s.append(kHelpColumn, ' ');
    }
    return s + "\n";
}

}  // namespace

std::string usageText() {
    std::string s = kHead;
    // Options without help text are left out of the usage.
    for (const OptionSpec& o : optionTable()) {
        if (o.help != nullptr) s += optionLines(o);
    }
    return s + kTail;
}

}  // namespace lumora::render
