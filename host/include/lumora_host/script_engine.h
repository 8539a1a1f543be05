// The host's script engine: scripts that modules run with AEGP_ExecuteScript
// ("AEGP Utility Suite" 11) run in an embedded JavaScript interpreter
// (Duktape). The dialogs a script builds (Window, groups, static and edit
// texts, buttons) are headless: show() records what the dialog shows and
// answers as the driver chose, as a user at the dialog would.
#pragma once

#include "AE_Effect.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora::host {

// The error a script that fails (it does not compile, or throws) answers.
inline constexpr PF_Err kScriptFailed = PF_Err_BAD_CALLBACK_PARAM;

// What the user does at a dialog the script shows.
struct DialogAnswer {
    enum class Kind {
        Ok,      // types `text` into the first edit text, then presses "OK"
        Cancel,  // presses "Cancel"
        Close,   // closes the window without a button
        Fail,    // the dialog fails: show() throws, and the run answers `error`
    };
    Kind kind = Kind::Cancel;
    std::string text;  // UTF-8
    PF_Err error = kScriptFailed;

    static DialogAnswer ok(std::string text) { return {Kind::Ok, std::move(text), kScriptFailed}; }
    static DialogAnswer cancel() { return {Kind::Cancel, {}, kScriptFailed}; }
    static DialogAnswer close() { return {Kind::Close, {}, kScriptFailed}; }
    static DialogAnswer fail(PF_Err err) { return {Kind::Fail, {}, err}; }
};

// One control of a shown dialog, as it was when shown.
struct DialogControl {
    std::string type;     // "statictext", "edittext", "button", "group", ...
    std::u16string text;  // its text (a window's title)
    std::string name;     // the "name" creation property, if any
};

// One script run: what the module gave and what came of it.
struct ScriptRun {
    std::string script;
    PF_Err err = PF_Err_NONE;
    std::string message;  // the interpreter's message when the run failed
    // The dialogs shown, in order: each the window (title in `text`) then
    // every control in the order it was added.
    std::vector<std::vector<DialogControl>> dialogs;
    std::u16string result;  // the script's value as text
};

class ScriptEngine {
public:
    // How every dialog shown from now on is answered (default: Cancel).
    void answer(DialogAnswer a);
    // After a run that succeeds, hand back `utf8` as its value instead of the
    // script's own (none: the script's own).
    void overrideResult(std::optional<std::string> utf8);
    // Whether a run's value comes back with its terminating zero (the
    // default) or in a handle of exactly the text's size, which a host may
    // also hand back (tests of what a module reads).
    void terminateResults(bool terminate);
    bool terminatesResults() const;

    // Runs `script`: its value as UTF-8 in `result`, or the error with the
    // interpreter's message in `message`.
    PF_Err run(const std::string& script, std::string& result, std::string& message);

    std::vector<ScriptRun> runs() const;
    void clearRuns();

private:
    mutable std::mutex mutex_;
    DialogAnswer answer_;
    std::optional<std::string> override_;
    bool terminate_ = true;
    std::vector<ScriptRun> runs_;
};

}  // namespace lumora::host
