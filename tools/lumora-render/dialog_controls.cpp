/*
 * Sets self-drawing dialog controls the way a user would. typeIntoControl primes the host's script
 * engine with an OK answer carrying the text, clicks the control's row, and checks the recorded
 * script runs to confirm a dialog opened. It then redraws the control through shownText and
 * compares what is shown with the typed text to build warnings. The engine is left answering
 * Cancel afterwards.
 */
#include "dialog_controls.h"

#include "lumora_host/instance.h"
#include "lumora_host/script_engine.h"
#include "lumora_host/text.h"

namespace lumora::render {

namespace {

// A control's text at full strength, and its disabled state's.
constexpr float kFullAlpha = 1.0f;
constexpr float kDisabledAlpha = 0.5f;
// Clicked this far inside the right end of the row, where the text is.
constexpr A_long kClickInset = 10;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

ShownText shownText(host::EffectInstance& inst, int index) {
    host::EventResult const r = inst.drawControl(index);
    ShownText shown;
    std::vector<host::Drawing::Text> const texts = r.drawing.texts();
    if (r.err != PF_Err_NONE || texts.empty()) return shown;
    shown.drawn = true;
    shown.text = host::utf8FromUtf16(texts.front().text);
    // The expected alpha is the disabled one when the control is disabled, so only dimming beyond
    // that counts. For a disabled control at 0.5, text drawn at 0.3 is dimmed.
    float const normal = (inst.ui(index).flags & PF_PUI_DISABLED) ? kDisabledAlpha : kFullAlpha;
    shown.dimmed = texts.front().color.alpha < normal;
    return shown;
}

std::vector<std::string> typeIntoControl(host::EffectInstance& inst, int index, const std::string& text) {
    const PF_ParamDef& def = inst.definition(index);
    std::string const name = quoted(def.name);
    host::ScriptEngine& scripts = inst.host().scripts();
    scripts.answer(host::DialogAnswer::ok(text));
    // Clearing the runs first means runs() afterwards holds only what this click triggered.
    scripts.clearRuns();
    PF_Rect const row = host::EffectInstance::controlFrame(index);
    host::Click click;
    // Clicks 10 pixels in from the row's right edge, halfway down; a row from top 20 to bottom 40
    // is clicked at y 30.
    click.point = {row.right - kClickInset, (row.top + row.bottom) / 2};
    host::EventResult const r = inst.clickControl(index, click);
    std::vector<host::ScriptRun> const runs = scripts.runs();
    // Reset before the error checks, so a throw below still leaves the engine answering Cancel.
    scripts.answer(host::DialogAnswer::cancel());
    if (r.err != PF_Err_NONE) {
        throw RenderError("setting " + name + " failed: the control answered error " + std::to_string(r.err));
    }
    if (runs.empty() || runs.back().dialogs.empty()) {
        throw UsageError("control " + name + " opened no dialog to take the text " + quoted(text) +
                         " (is it disabled?)");
    }

    std::vector<std::string> warnings;
    ShownText const shown = shownText(inst, index);
    // Compared only when the control drew text; for empty text, only the dimmed-expression warning
    // below applies.
    if (!text.empty() && shown.drawn && shown.text != text) {
        warnings.push_back(name + " keeps " + quoted(shown.text) + " of " + quoted(text));
    }
    if (text.empty() || shown.dimmed) {
        warnings.push_back(name + " = " + quoted(text) +
                           " is no valid expression (the control shows it dimmed); the \"Custom\" channel "
                           "falls back to \"Luminance\"");
    }
    return warnings;
}

}  // namespace lumora::render
