#include "controls.h"

#include "lumora_host/instance.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace lumora::render {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Shortest text that reads back as the same float (0.001, not 0.0010000000474974513).
std::string floatText(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string doubleText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string controlLabel(const PF_ParamDef& def) { return quoted(def.name); }

[[noreturn]] void refuse(const PF_ParamDef& def, const std::string& text, const std::string& allowed) {
    throw UsageError("bad value " + quoted(text) + " for " + controlLabel(def) + " (" +
                     kindName(def.param_type) + "): " + allowed);
}

std::vector<std::string> splitCommas(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t c = s.find(',', start);
        parts.push_back(trim(s.substr(start, c == std::string::npos ? std::string::npos : c - start)));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return parts;
}

// Levenshtein distance between two texts.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const up = row[j];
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

std::string popupChoices(const PF_ParamDef& def) {
    std::vector<std::string> items = popupItems(def.u.pd.u.namesptr);
    std::size_t n =
        std::min<std::size_t>(items.size(), static_cast<std::size_t>(std::max<int>(0, def.u.pd.num_choices)));
    std::string s = "choose one of";
    for (std::size_t i = 0; i < n; ++i) {
        if (isSeparator(items[i])) continue;
        s += " " + std::to_string(i + 1) + "=" + quoted(items[i]);
    }
    return s + " (item text or number)";
}

ControlValue parsePopup(const PF_ParamDef& def, const std::string& raw) {
    std::vector<std::string> items = popupItems(def.u.pd.u.namesptr);
    std::size_t n =
        std::min<std::size_t>(items.size(), static_cast<std::size_t>(std::max<int>(0, def.u.pd.num_choices)));
    ControlValue v;
    v.kind = PF_Param_POPUP;
    for (std::size_t i = 0; i < n; ++i) {
        if (items[i] == raw && !isSeparator(items[i])) {
            v.integer = static_cast<long long>(i + 1);
            return v;
        }
    }
    long long k = 0;
    if (parseInteger(raw, k) && k >= 1 && static_cast<unsigned long long>(k) <= n &&
        !isSeparator(items[static_cast<std::size_t>(k - 1)])) {
        v.integer = k;
        return v;
    }
    std::vector<std::string> choosable;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isSeparator(items[i])) choosable.push_back(items[i]);
    }
    std::string const guess = closestName(raw, choosable);
    refuse(def, raw, (guess.empty() ? "" : "did you mean " + quoted(guess) + "? ") + popupChoices(def));
}

ControlValue parseCheckbox(const PF_ParamDef& def, const std::string& raw) {
    std::string t = lower(trim(raw));
    ControlValue v;
    v.kind = PF_Param_CHECKBOX;
    if (t == "on" || t == "true" || t == "1") {
        v.integer = 1;
    } else if (t == "off" || t == "false" || t == "0") {
        v.integer = 0;
    } else {
        refuse(def, raw, "use on, off, true, false, 1 or 0");
    }
    return v;
}

ControlValue parseSlider(const PF_ParamDef& def, const std::string& raw) {
    const PF_SliderDef& s = def.u.sd;
    std::string range = "an integer in " + std::to_string(s.valid_min) + ".." + std::to_string(s.valid_max);
    long long k = 0;
    if (!parseInteger(raw, k) || k < s.valid_min || k > s.valid_max) refuse(def, raw, range);
    ControlValue v;
    v.kind = PF_Param_SLIDER;
    v.integer = k;
    return v;
}

ControlValue parseFloatSlider(const PF_ParamDef& def, const std::string& raw) {
    const PF_FloatSliderDef& f = def.u.fs_d;
    std::string range = "a number in " + floatText(f.valid_min) + ".." + floatText(f.valid_max);
    double x = 0;
    if (!parseNumber(raw, x)) refuse(def, raw, range);
    // The limits are floats: a number that rounds to a limit is that limit.
    float xf = static_cast<float>(x);
    if (xf == f.valid_min) x = f.valid_min;
    if (xf == f.valid_max) x = f.valid_max;
    if (x < f.valid_min || x > f.valid_max) refuse(def, raw, range);
    ControlValue v;
    v.kind = PF_Param_FLOAT_SLIDER;
    v.x = x;
    return v;
}

ControlValue parseAngle(const PF_ParamDef& def, const std::string& raw) {
    const PF_AngleDef& a = def.u.ad;
    double lo = -32767.0;
    double hi = 32767.0;
    if (a.valid_min < a.valid_max) {
        lo = host::fromFixed(a.valid_min);
        hi = host::fromFixed(a.valid_max);
    }
    std::string range = "degrees in " + doubleText(lo) + ".." + doubleText(hi);
    double x = 0;
    if (!parseNumber(raw, x) || x < lo || x > hi) refuse(def, raw, range);
    ControlValue v;
    v.kind = PF_Param_ANGLE;
    v.x = x;
    return v;
}

ControlValue parsePoint(const PF_ParamDef& def, const std::string& raw) {
    const char* allowed = "use \"x,y\" in full-resolution layer pixels, each in -32767..32767";
    std::vector<std::string> p = splitCommas(raw);
    double x = 0;
    double y = 0;
    if (p.size() != 2 || !parseNumber(p[0], x) || !parseNumber(p[1], y) || std::fabs(x) > 32767.0 ||
        std::fabs(y) > 32767.0) {
        refuse(def, raw, allowed);
    }
    ControlValue v;
    v.kind = PF_Param_POINT;
    v.x = x;
    v.y = y;
    return v;
}

ControlValue parseColor(const PF_ParamDef& def, const std::string& raw) {
    const char* allowed =
        "use #RRGGBB, or r,g,b as integers 0..255 or as numbers 0..1 (with a decimal point)";
    std::string t = trim(raw);
    ControlValue v;
    v.kind = PF_Param_COLOR;
    v.color.alpha = 255;
    A_u_char* rgb[3] = {&v.color.red, &v.color.green, &v.color.blue};
    if (!t.empty() && t[0] == '#') {
        if (t.size() != 7) refuse(def, raw, allowed);
        for (int i = 0; i < 3; ++i) {
            unsigned c = 0;
            const char* b = t.data() + 1 + 2 * i;
            auto r = std::from_chars(b, b + 2, c, 16);
            if (r.ec != std::errc() || r.ptr != b + 2) refuse(def, raw, allowed);
            *rgb[i] = static_cast<A_u_char>(c);
        }
        return v;
    }
    std::vector<std::string> p = splitCommas(t);
    if (p.size() != 3) refuse(def, raw, allowed);
    bool unit = std::any_of(p.begin(), p.end(),
                            [](const std::string& s) { return s.find('.') != std::string::npos; });
    for (int i = 0; i < 3; ++i) {
        if (unit) {
            double c = 0;
            if (!parseNumber(p[static_cast<std::size_t>(i)], c) || c < 0.0 || c > 1.0)
                refuse(def, raw, allowed);
            *rgb[i] = static_cast<A_u_char>(std::floor(c * 255.0 + 0.5));
        } else {
            long long c = 0;
            if (!parseInteger(p[static_cast<std::size_t>(i)], c) || c < 0 || c > 255)
                refuse(def, raw, allowed);
            *rgb[i] = static_cast<A_u_char>(c);
        }
    }
    return v;
}

}  // namespace

const char* kindName(PF_ParamType t) {
    switch (t) {
        case PF_Param_LAYER: return "Layer";
        case PF_Param_SLIDER: return "Slider";
        case PF_Param_FIX_SLIDER: return "Fixed Slider";
        case PF_Param_ANGLE: return "Angle";
        case PF_Param_CHECKBOX: return "Checkbox";
        case PF_Param_COLOR: return "Color";
        case PF_Param_POINT: return "Point";
        case PF_Param_POPUP: return "Popup";
        case PF_Param_CUSTOM: return "Custom";
        case PF_Param_NO_DATA: return "No Data";
        case PF_Param_FLOAT_SLIDER: return "Float Slider";
        case PF_Param_ARBITRARY_DATA: return "Arbitrary Data";
        case PF_Param_PATH: return "Path";
        case PF_Param_GROUP_START: return "Group Start";
        case PF_Param_GROUP_END: return "Group End";
        default: return "Unknown";
    }
}

std::vector<std::string> popupItems(const char* names) {
    std::vector<std::string> items;
    if (names == nullptr) return items;
    std::string all(names, strnlen(names, 1 << 16));
    std::stringstream ss(all);
    std::string item;
    while (std::getline(ss, item, '|')) items.push_back(item);
    if (!all.empty() && all.back() == '|') items.push_back("");
    return items;
}

bool isSeparator(const std::string& item) { return item.rfind("(-", 0) == 0; }

std::string closestName(const std::string& given, const std::vector<std::string>& names) {
    std::string const g = lower(trim(given));
    if (g.empty()) return "";
    std::string best;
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
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseNumber(const std::string& text, double& out) {
    std::string t = trim(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

Assignment splitAssignment(const std::string& text, const std::string& option) {
    std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw UsageError(option + " needs CONTROL=" + (option == "--layer" ? "FILE" : "VALUE") + ", got " +
                         quoted(text));
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

int findControl(const ControlList& defs, const std::string& control) {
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
    switch (def.param_type) {
        case PF_Param_POPUP: return parsePopup(def, text);
        case PF_Param_CHECKBOX: return parseCheckbox(def, text);
        case PF_Param_SLIDER: return parseSlider(def, text);
        case PF_Param_FLOAT_SLIDER: return parseFloatSlider(def, text);
        case PF_Param_ANGLE: return parseAngle(def, text);
        case PF_Param_POINT: return parsePoint(def, text);
        case PF_Param_COLOR: return parseColor(def, text);
        case PF_Param_LAYER:
            throw UsageError("control " + controlLabel(def) +
                             " is a layer: set it to an image with --layer " +
                             quoted(std::string(def.name) + "=FILE"));
        default:
            throw UsageError("control " + controlLabel(def) + " (" + kindName(def.param_type) +
                             ") cannot be set from the command line; settable kinds are popup, checkbox, "
                             "slider, float slider, angle, point and colour");
    }
}

void applyValue(host::EffectInstance& inst, int index, const ControlValue& v, std::optional<host::Time> at) {
    try {
        switch (v.kind) {
            case PF_Param_POPUP: inst.setPopup(index, static_cast<A_long>(v.integer), at); break;
            case PF_Param_CHECKBOX: inst.setCheckbox(index, v.integer != 0, at); break;
            case PF_Param_SLIDER: inst.setSlider(index, static_cast<A_long>(v.integer), at); break;
            case PF_Param_FLOAT_SLIDER: inst.setFloat(index, v.x, at); break;
            case PF_Param_ANGLE: inst.setAngle(index, v.x, at); break;
            case PF_Param_POINT: inst.setPoint(index, v.x, v.y, at); break;
            case PF_Param_COLOR: inst.setColor(index, v.color, at); break;
            default: throw UsageError("control " + std::to_string(index) + " cannot be set");
        }
    } catch (const host::HostError& e) {
        throw UsageError(e.what());
    }
}

}  // namespace lumora::render
