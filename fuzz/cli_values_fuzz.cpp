// The command line's value parsing: `--set` values of every control kind,
// control names, `--key`, `--frames`, `--fps`, `#` frame patterns and the
// numbers under them. The first byte picks what the rest of the input is
// given to (and, for `--key`, the kind of control keyed). A refusal is a
// UsageError; any other exception, or a result outside what was allowed,
// is a finding.
#include "controls.h"
#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace lumora::render;

namespace {

// Trapping instead of throwing makes a failed condition a crash the fuzzer reports, while a
// UsageError from the parsers is caught in LLVMFuzzerTestOneInput as an allowed refusal.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

PF_ParamDef def(const char* name, PF_ParamType type) {
    PF_ParamDef d{};
    // `d` starts zeroed and the copy stops one byte short of the array, so the name always ends in
    // a NUL; a longer name is cut.
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.param_type = type;
    return d;
}

// One control of every kind the command line sets, with ranges as the
// effects give them (and an angle without one).
std::vector<PF_ParamDef> controls() {
    std::vector<PF_ParamDef> defs;
    PF_ParamDef popup = def("Type", PF_Param_POPUP);
    // The six '|'-separated items match num_choices; checkValue reads item value-1, so a choice of
    // 3 lands on the "(-" item and a choice of 5 on the empty one.
    popup.u.pd.u.namesptr = "Linear|Radial|(-|Transition||Mirror";
    popup.u.pd.num_choices = 6;
    popup.u.pd.dephault = 1;
    defs.push_back(popup);
    defs.push_back(def("Whole Area", PF_Param_CHECKBOX));
    PF_ParamDef slider = def("Block Height", PF_Param_SLIDER);
    slider.u.sd.valid_min = -5;
    slider.u.sd.valid_max = 10000;
    defs.push_back(slider);
    PF_ParamDef power = def("Blend Power", PF_Param_FLOAT_SLIDER);
    power.u.fs_d.valid_min = 0.001f;
    power.u.fs_d.valid_max = 100;
    defs.push_back(power);
    PF_ParamDef hue = def("Edge Hue", PF_Param_ANGLE);
    hue.u.ad.valid_min = 0;
    // 360 in 16.16 fixed point; checkValue itself only bounds an angle's value to ±32767.
    hue.u.ad.valid_max = 360 << 16;
    defs.push_back(hue);
    // Left with the zeroed range from def, this angle tests parsing with no limits given.
    defs.push_back(def("Direction", PF_Param_ANGLE));
    defs.push_back(def("Center", PF_Param_POINT));
    defs.push_back(def("End Color", PF_Param_COLOR));
    // A layer or arbitrary-data control that reaches checkValue traps in its default case, so
    // parseValue has to throw UsageError for these two.
    defs.push_back(def("Fitting Map", PF_Param_LAYER));
    defs.push_back(def("Custom Channel", PF_Param_ARBITRARY_DATA));
    return defs;
}

const std::vector<PF_ParamDef>& theControls() {
    // Built once on first use and shared by every input; setValue, keys, names and numbers all
    // read this list.
    static const std::vector<PF_ParamDef> defs = controls();
    return defs;
}

// A parsed value is one the control allows.
void checkValue(const PF_ParamDef& d, const ControlValue& v) {
    check(v.kind == d.param_type);
    switch (d.param_type) {
        case PF_Param_POPUP: {
            std::vector<std::string> const items = popupItems(d.u.pd.u.namesptr);
            check(v.integer >= 1 && v.integer <= d.u.pd.num_choices);
            // Safe to index only because the range check above passed first.
            check(!isSeparator(items[static_cast<std::size_t>(v.integer - 1)]));
            break;
        }
        case PF_Param_CHECKBOX: check(v.integer == 0 || v.integer == 1); break;
        case PF_Param_SLIDER: check(v.integer >= d.u.sd.valid_min && v.integer <= d.u.sd.valid_max); break;
        case PF_Param_FLOAT_SLIDER:
            check(std::isfinite(v.x) && v.x >= d.u.fs_d.valid_min && v.x <= d.u.fs_d.valid_max);
            break;
        case PF_Param_ANGLE: check(std::isfinite(v.x) && std::fabs(v.x) <= 32767); break;
        case PF_Param_POINT:
            check(std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= 32767 &&
                  std::fabs(v.y) <= 32767);
            break;
        case PF_Param_COLOR: check(v.color.alpha == 255); break;
        default: check(false);  // layers and the rest are refused
    }
}

void setValue(const std::string& text, std::size_t kind) {
    const std::vector<PF_ParamDef>& defs = theControls();
    // `kind` is data[0] / 7, so 0 to 36; the modulo wraps it onto the ten controls.
    const PF_ParamDef& d = defs[kind % defs.size()];
    checkValue(d, parseValue(d, text));
}

void keys(const std::string& text, std::size_t kind) {
    KeySpec const spec = parseKeys(text);
    check(!spec.keys.empty());
    for (std::size_t i = 0; i < spec.keys.size(); ++i) {
        const KeyedValue& k = spec.keys[i];
        // Each key needs a value and a finite time within MAX_KEY_SECONDS.
        check(!k.value.empty() && std::isfinite(k.seconds) && std::fabs(k.seconds) <= MAX_KEY_SECONDS);
        // Two times that round to the same step of KEY_TIME_SCALE count as the same key, so
        // parseKeys must refuse such duplicates.
        for (std::size_t j = 0; j < i; ++j) {
            check(std::lround(spec.keys[j].seconds * KEY_TIME_SCALE) !=
                  std::lround(k.seconds * KEY_TIME_SCALE));
        }
    }
    // The index is not used: the call only has to accept the name or throw UsageError.
    findControl(theControls(), spec.control);
    // Values are parsed against the control chosen by `kind`, not the one named in the spec, so
    // every kind of value is tried under `--key`.
    for (const KeyedValue& k : spec.keys) setValue(k.value, kind);
}

void frames(const std::string& text) {
    FrameRange const r = parseFrameRange(text);
    // A range is non-empty, starts at 0 or later and ends by MAX_FRAME.
    check(r.first >= 0 && r.first <= r.last && r.last <= MAX_FRAME && r.count() >= 1);
}

void rate(const std::string& text) {
    FrameRate const r = parseFrameRate(text);
    // The rate is scale/step with step 1 or 1000, and at most 1000 frames per second.
    check(r.scale >= 1 && (r.step == 1 || r.step == 1000));
    check(static_cast<double>(r.scale) / static_cast<double>(r.step) <= 1000);
}

void pattern(const std::string& text) {
    // The same text is tried as a plain name and as a numbered one; only the numbered one may be a
    // pattern.
    for (bool numbered : {false, true}) {
        FramePattern const p(text, numbered);
        check(p.text() == text);
        check(numbered || !p.isPattern());
        // 0 and MAX_FRAME bound the frame numbers; 7 and 123456 give one digit and six.
        for (long long k : {0LL, 7LL, 123456LL, MAX_FRAME}) {
            std::string const name = p.frame(k);
            if (!p.isPattern()) {
                check(name == text);
                continue;
            }
            // The run of '#' in the last component, and only it, becomes the number.
            std::string const number = std::to_string(k);
            // The '/' found first stays in place and the name never shrinks, so the digits replace
            // '#' only after it.
            check(name.size() >= text.size() && name.find('/') == text.find('/'));
            check(name.find(number) != std::string::npos);
        }
    }
}

void names(const std::string& text) {
    Assignment const a = splitAssignment(text);
    check(!a.control.empty() && a.control.find('=') == std::string::npos);
    check(a.control + "=" + a.value == text);
    int const index = findControl(theControls(), a.control);
    check(index >= 1 && static_cast<std::size_t>(index) <= theControls().size());
    // Both lookups must agree on the index for the same name.
    if (findLayerControl(theControls(), a.control) != index) check(false);
}

void numbers(const std::string& text) {
    double x = 0;
    if (parseNumber(text, x)) check(std::isfinite(x));
    long long k = 0;
    // Whatever parses as an integer must also parse as a number.
    if (parseInteger(text, k)) {
        double y = 0;
        check(parseNumber(text, y));
    }
    std::vector<std::string> candidates;
    for (const PF_ParamDef& d : theControls()) candidates.push_back(d.name);
    std::string const guess = closestName(text, candidates);
    // closestName returns either nothing or one of the names it was given.
    check(guess.empty() || std::find(candidates.begin(), candidates.end(), guess) != candidates.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is nothing to choose by.
    if (size == 0) return 0;
    // Example: data[0] = 70 gives what 0 and kind 10, so setValue parses against control 10 % 10 =
    // 0, the popup.
    std::size_t const what = data[0] % 7;
    std::size_t const kind = data[0] / 7;
    // Everything after the first byte, NULs included, is the text.
    std::string const text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (what) {
            case 0: setValue(text, kind); break;
            case 1: keys(text, kind); break;
            case 2: frames(text); break;
            case 3: rate(text); break;
            case 4: pattern(text); break;
            case 5: names(text); break;
            default: numbers(text); break;
        }
    } catch (const UsageError&) {
        // refused, with a message
    }
    return 0;
}
