/*
 * Turns command-line text into control values. It finds controls by exact name or 1-based index,
 * parses numbers strictly, and suggests the closest name when a control is misspelt. parseValue
 * and applyValue look up the kind's row from controlKind, so the kinds differ only in that table.
 * Every refusal is thrown as a UsageError whose message says what is allowed, and applyValue also
 * turns the host's HostError into one.
 */
#include "controls.h"

#include "control_kinds.h"

#include "lumora_host/instance.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace lumora::render {

// Only spaces and tabs count as blanks; all-blank text returns empty before e - b would be
// computed from npos.
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Casting to unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string controlLabel(const PF_ParamDef& def) { return quoted(def.name); }

namespace {

// Levenshtein distance between two texts.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // A single row of the distance table, rolled forward once for each character of a; `diagonal`
    // holds the previous row's j-1 cell. For example, "slidr" against "slider" ends at 1, one
    // insertion.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const up = row[j];
            // The cheapest of deleting, inserting, or substituting (a match costs nothing).
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string didYouMean(const std::string& given, const std::vector<std::string>& names) {
    std::string const guess = closestName(given, names);
    return guess.empty() ? "" : "; did you mean " + quoted(guess) + "?";
}

}  // namespace

const char* kindName(PF_ParamType t) { return controlKind(t).name; }

std::vector<std::string> popupItems(const char* names) {
    std::vector<std::string> items;
    if (names == nullptr) return items;
    // Reads at most 65536 bytes, so an unterminated list stops there.
    std::string all(names, strnlen(names, 1 << 16));
    std::stringstream ss(all);
    std::string item;
    while (std::getline(ss, item, '|')) items.push_back(item);
    // getline yields no empty item after a trailing '|', so "A|B|" would give two items; this adds
    // the third, empty one.
    if (!all.empty() && all.back() == '|') items.push_back("");
    return items;
}

// rfind starting at position 0 matches only a prefix.
bool isSeparator(const std::string& item) { return item.rfind("(-", 0) == 0; }

std::string closestName(const std::string& given, const std::vector<std::string>& names) {
    std::string const g = lower(trim(given));
    if (g.empty()) return "";
    std::string best;
    // A name is accepted only when it is fewer edits away than max(1, len/3) + 1. For "opacty" (6
    // letters) the limit is 3, so a distance of at most 2 wins. The strict < keeps the first name
    // found when distances tie.
    std::size_t bestDistance = std::max<std::size_t>(1, g.size() / 3) + 1;
    for (const std::string& n : names) {
        std::size_t const d = editDistance(g, lower(n));
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

bool parseInteger(const std::string& text, long long& out) {
    std::string t = trim(text);
    // One leading '+' is dropped because from_chars accepts none; a second one, as in "++1", is
    // refused.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    // Trailing text such as "12px" is refused because the parse must reach the end of the string.
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseNumber(const std::string& text, double& out) {
    std::string t = trim(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // out is left unchanged on any failure; "inf" and "nan" parse but are refused by isfinite.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

Assignment splitAssignment(const std::string& text, const std::string& option) {
    std::size_t eq = text.find('=');
    // A leading '=' leaves no control name, so "=5" is refused; an empty value after the '=' is
    // allowed.
    if (eq == std::string::npos || eq == 0) {
        throw UsageError(option + " needs CONTROL=" + (option == "--layer" ? "FILE" : "VALUE") + ", got " +
                         quoted(text));
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

int findControl(const ControlList& defs, const std::string& control) {
    // Exact names are tried first, so a control named "2" is found by its name before index 2 is
    // considered.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (control == defs[i].name) return static_cast<int>(i + 1);
    }
    long long k = 0;
    if (parseInteger(control, k) && k >= 1 && static_cast<unsigned long long>(k) <= defs.size()) {
        return static_cast<int>(k);
    }
    std::vector<std::string> names;
    for (const PF_ParamDef& d : defs) names.push_back(d.name);
    std::string msg;
    // "Layer" or index 0 refers to the input layer, which params lists as [0] but defs does not
    // hold.
    if (control == "Layer" || (parseInteger(control, k) && k == 0)) {
        // What `params` lists as [0]: the layer the effect is applied to.
        msg = quoted(control) +
              " is the input layer, given with -i IN (layer controls are set with --layer "
              "CONTROL=FILE).";
    } else {
        std::string const guess = didYouMean(control, names);
        msg = "unknown control " + quoted(control) + (guess.empty() ? "." : guess);
    }
    msg += " The controls are (index and exact name):";
    for (std::size_t i = 0; i < defs.size(); ++i) {
        msg += "\n  " + std::to_string(i + 1) + " " + quoted(defs[i].name);
    }
    throw UsageError(msg);
}

int findLayerControl(const ControlList& defs, const std::string& control) {
    int const index = findControl(defs, control);
    PF_ParamDef const& def = defs[static_cast<std::size_t>(index - 1)];
    // An unknown name has already thrown inside findControl; this message covers only a known
    // control that is not a layer.
    if (def.param_type == PF_Param_LAYER) return index;
    std::string msg = "control " + controlLabel(def) + " is a " + kindName(def.param_type) +
                      ", not a layer; --layer sets layer controls:";
    bool any = false;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].param_type != PF_Param_LAYER) continue;
        msg += "\n  " + std::to_string(i + 1) + " " + quoted(defs[i].name);
        any = true;
    }
    if (!any) msg += " this effect has none";
    throw UsageError(msg);
}

ControlValue parseValue(const PF_ParamDef& def, const std::string& text) {
    const ControlKind& kind = controlKind(def.param_type);
    if (kind.parse != nullptr) return kind.parse(def, text);
    throw UsageError("control " + controlLabel(def) + " (" + kind.name +
                     ") cannot be set from the command line; settable kinds are popup, checkbox, "
                     "slider, float slider, angle, point and colour");
}

void applyValue(host::EffectInstance& inst, int index, const ControlValue& v, std::optional<host::Time> at) {
    try {
        // The kind is taken from the parsed value, not the definition, so `v` must come from
        // parseValue on the same control.
        const ControlKind& kind = controlKind(v.kind);
        if (kind.apply == nullptr) throw UsageError("control " + std::to_string(index) + " cannot be set");
        kind.apply(inst, index, v, at);
    } catch (const host::HostError& e) {
        throw UsageError(e.what());
    }
}

}  // namespace lumora::render
