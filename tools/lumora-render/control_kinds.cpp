/*
 * Parses `--set` text into a ControlValue for each control kind, hands such values to an
 * EffectInstance, and prints a definition for `params`, with one parse, apply and describe
 * function per kind. The kKinds table ties each PF_ParamType to its display name and those
 * functions, and controlKind looks a type up there. A caller parses the user's text with the row's
 * parser, then passes the value and the control's index to the row's apply. Every parser either
 * returns a value checked against the definition's limits or throws UsageError through refuse,
 * naming the control, its kind and what is allowed.
 */
#include "control_kinds.h"

#include "host_text.h"
#include "lumora_host/instance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

namespace lumora::render {

using namespace lumora::host;

namespace {

// ---- parsing `--set` text

// Shortest text that reads back as the same float (0.001, not 0.0010000000474974513).
std::string floatText(float v) {
    // std::to_chars with no format argument writes the shortest text that reads back as v, and
    // writes no terminating null, so r.ptr marks the end.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Same as floatText, but for doubles such as the angle limits after conversion.
std::string doubleText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Throws UsageError, which cli_errors gives exit code 2, so every refused value ends the run as a
// usage failure.
[[noreturn]] void refuse(const PF_ParamDef& def, const std::string& text, const std::string& allowed) {
    throw UsageError("bad value " + quoted(text) + " for " + controlLabel(def) + " (" +
                     kindName(def.param_type) + "): " + allowed);
}

// Always yields one more part than there are commas, each trimmed: "1,,2" gives "1", "" and "2",
// and an empty string gives one empty part, so callers check the count.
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

// Lists only the first num_choices items, with a negative count taken as zero, numbered by their
// place among all items: items A, separator, B give choices 1 and 3.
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

// Exact, case-sensitive text is tried before numbers, so with items "2" and "5" the text "2" picks
// item 1, not item 2.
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
    // k is confirmed to lie in 1..n before items[k-1] is read, and a separator's number is refused
    // like one out of range.
    if (parseInteger(raw, k) && k >= 1 && static_cast<unsigned long long>(k) <= n &&
        !isSeparator(items[static_cast<std::size_t>(k - 1)])) {
        v.integer = k;
        return v;
    }
    // Suggestions come only from items that can be chosen, and an empty guess drops the "did you
    // mean" part.
    std::vector<std::string> choosable;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isSeparator(items[i])) choosable.push_back(items[i]);
    }
    std::string const guess = closestName(raw, choosable);
    refuse(def, raw, (guess.empty() ? "" : "did you mean " + quoted(guess) + "? ") + popupChoices(def));
}

ControlValue parseCheckbox(const PF_ParamDef& def, const std::string& raw) {
    // Trimmed and lowered first, so " ON " and "True" are accepted.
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
    // Only valid_min..valid_max, inclusive, limits the value; slider_min and slider_max are never
    // checked here.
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
    // Example: a limit of 0.1f is stored as about 0.10000000149, while typed "0.1" parses to the
    // double 0.1, just below it. Both round to the same float, so x becomes the limit and is
    // accepted.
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
    // Only a range whose min is below its max is used; equal or reversed limits fall back to
    // ±32767 degrees.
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
    // Exactly two comma parts, each a number of magnitude at most 32767: "10" and "10,20,30" fail
    // on the count.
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
    // Colours set here are always opaque; no form of the text carries alpha.
    v.color.alpha = 255;
    A_u_char* rgb[3] = {&v.color.red, &v.color.green, &v.color.blue};
    // Needs '#' and exactly six hex digits, and from_chars must consume both digits of each pair,
    // so "#12g456" is refused.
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
    // One decimal point in any part puts all three on the 0..1 scale: "1,0.5,0" becomes 255,128,0,
    // while "1,0,0" is read as integers 1,0,0.
    bool unit = std::any_of(p.begin(), p.end(),
                            [](const std::string& s) { return s.find('.') != std::string::npos; });
    for (int i = 0; i < 3; ++i) {
        if (unit) {
            // Rounded to nearest by adding 0.5 before floor: 0.5 gives 128 and 0.2 gives 51.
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

// Always throws, pointing the user to --layer with the control's name; the Layer row has no apply.
ControlValue parseLayer(const PF_ParamDef& def, const std::string&) {
    throw UsageError("control " + controlLabel(def) + " is a layer: set it to an image with --layer " +
                     quoted(std::string(def.name) + "=FILE"));
}

// ---- handing values to the instance

void applyPopup(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    // Each apply reads only the ControlValue fields its kind's parser fills (integer, x, y or
    // color) and passes `at` to the setter unchanged.
    inst.setPopup(index, static_cast<A_long>(v.integer), at);
}
void applyCheckbox(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    // Any nonzero integer sets the checkbox on.
    inst.setCheckbox(index, v.integer != 0, at);
}
void applySlider(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    inst.setSlider(index, static_cast<A_long>(v.integer), at);
}
void applyFloatSlider(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    inst.setFloat(index, v.x, at);
}
void applyAngle(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    inst.setAngle(index, v.x, at);
}
void applyPoint(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    inst.setPoint(index, v.x, v.y, at);
}
void applyColor(EffectInstance& inst, int index, const ControlValue& v, std::optional<Time> at) {
    inst.setColor(index, v.color, at);
}

// ---- what `params` prints of a definition

std::string fixed(PF_Fixed f) {
    // Written with the stream's default formatting, which keeps six significant digits.
    std::ostringstream os;
    os << fromFixed(f);
    return os.str();
}

// Channels are printed as numbers in A, R, G, B order.
std::string color(PF_Pixel p) {
    return "(A " + std::to_string(p.alpha) + ", R " + std::to_string(p.red) + ", G " +
           std::to_string(p.green) + ", B " + std::to_string(p.blue) + ")";
}

void describeSlider(std::ostream& os, const PF_ParamDefUnion& u) {
    os << "    default: " << u.sd.dephault << "\n    valid range: " << u.sd.valid_min << ".."
       << u.sd.valid_max << "\n    slider range: " << u.sd.slider_min << ".." << u.sd.slider_max << "\n";
}

void describeFloatSlider(std::ostream& os, const PF_ParamDefUnion& u) {
    // The percent and pixel display flags are each appended when set, so both can appear.
    os << "    default: " << num(u.fs_d.dephault) << "\n    valid range: " << num(u.fs_d.valid_min) << ".."
       << num(u.fs_d.valid_max) << "\n    slider range: " << num(u.fs_d.slider_min) << ".."
       << num(u.fs_d.slider_max) << "\n    precision: " << u.fs_d.precision
       << (u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT ? ", shown as percent" : "")
       << (u.fs_d.display_flags & PF_ValueDisplayFlag_PIXEL ? ", shown as pixels" : "") << "\n";
}

void describeAngle(std::ostream& os, const PF_ParamDefUnion& u) {
    os << "    default: " << fixed(u.ad.dephault) << " degrees\n";
    // Same rule as parseAngle: no range line unless min is below max.
    if (u.ad.valid_min < u.ad.valid_max) {
        os << "    valid range: " << fixed(u.ad.valid_min) << ".." << fixed(u.ad.valid_max) << "\n";
    }
}

void describeCheckbox(std::ostream& os, const PF_ParamDefUnion& u) {
    os << "    default: " << (u.bd.dephault ? "on" : "off") << "\n";
    // The label line is printed only for a non-null, non-empty name.
    if (u.bd.u.nameptr && u.bd.u.nameptr[0]) os << "    label: " << u.bd.u.nameptr << "\n";
}

void describeColor(std::ostream& os, const PF_ParamDefUnion& u) {
    os << "    default: " << color(u.cd.dephault) << "\n";
}

void describePoint(std::ostream& os, const PF_ParamDefUnion& u) {
    // The default is printed as a percentage of the layer size, whereas --set takes points in
    // layer pixels.
    os << "    default: (" << fixed(u.td.x_dephault) << "%, " << fixed(u.td.y_dephault)
       << "%) of the layer size\n";
}

void describePopup(std::ostream& os, const PF_ParamDefUnion& u) {
    std::vector<std::string> items = popupItems(u.pd.u.namesptr);
    os << "    default: " << u.pd.dephault;
    // The item text is added only when the default falls within 1..items.size().
    if (u.pd.dephault >= 1 && static_cast<std::size_t>(u.pd.dephault) <= items.size()) {
        os << " (" << items[static_cast<std::size_t>(u.pd.dephault - 1)] << ")";
    }
    // The count printed is num_choices, but the list shows every item popupItems returns, which
    // need not match it; separators keep their numbers and print as dashes.
    os << "\n    choices: " << u.pd.num_choices << "\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (isSeparator(items[i])) {
            os << "      " << (i + 1) << ". --------\n";
        } else {
            os << "      " << (i + 1) << ". " << items[i] << "\n";
        }
    }
}

void describeLayer(std::ostream& os, const PF_ParamDefUnion& u) {
    // Any default other than PF_LayerDefault_MYSELF is shown as "none".
    os << "    default: " << (u.ld.dephault == PF_LayerDefault_MYSELF ? "this layer" : "none") << "\n";
}

void describeArbitrary(std::ostream& os, const PF_ParamDefUnion& u) {
    // Shows only whether a default handle exists, never its contents.
    os << "    arbitrary id: " << u.arb_d.id << ", default handle: " << (u.arb_d.dephault ? "set" : "none")
       << "\n";
}

// Every kind the command line knows.
const ControlKind kKinds[] = {
    {PF_Param_LAYER, "Layer", parseLayer, nullptr, describeLayer},
    {PF_Param_SLIDER, "Slider", parseSlider, applySlider, describeSlider},
    {PF_Param_FIX_SLIDER, "Fixed Slider"},
    {PF_Param_ANGLE, "Angle", parseAngle, applyAngle, describeAngle},
    {PF_Param_CHECKBOX, "Checkbox", parseCheckbox, applyCheckbox, describeCheckbox},
    {PF_Param_COLOR, "Color", parseColor, applyColor, describeColor},
    {PF_Param_POINT, "Point", parsePoint, applyPoint, describePoint},
    {PF_Param_POPUP, "Popup", parsePopup, applyPopup, describePopup},
    {PF_Param_CUSTOM, "Custom"},
    {PF_Param_NO_DATA, "No Data"},
    {PF_Param_FLOAT_SLIDER, "Float Slider", parseFloatSlider, applyFloatSlider, describeFloatSlider},
    {PF_Param_ARBITRARY_DATA, "Arbitrary Data", nullptr, nullptr, describeArbitrary},
    {PF_Param_PATH, "Path"},
    {PF_Param_GROUP_START, "Group Start"},
    {PF_Param_GROUP_END, "Group End"},
};

// Returned for a type absent from kKinds, so callers always receive a row and must test its
// function pointers.
const ControlKind kUnknown{};

}  // namespace

const ControlKind& controlKind(PF_ParamType t) {
    // Linear search by type. Rows that give only a type and name, such as Fixed Slider, leave
    // their functions to ControlKind's defaults, as kUnknown does.
    auto row =
        std::find_if(std::begin(kKinds), std::end(kKinds), [t](const ControlKind& k) { return k.type == t; });
    return row == std::end(kKinds) ? kUnknown : *row;
}

}  // namespace lumora::render
