// The host's script engine on Duktape, with a headless stand-in for the
// dialog objects scripts build. Every run has an interpreter of its own; no
// native function of the interpreter reaches anything but the run's record,
// so a script can read or change nothing outside its own heap.
#include "lumora_host/script_engine.h"

#include "lumora_host/text.h"

#include <duktape.h>

#include <memory>
#include <new>

namespace lumora::host {

namespace {

// The dialog stand-in, in the interpreter's own language. Controls keep the
// creation arguments a script gives; show() records the window and every
// control added to it, then acts out the answer the host was given.
constexpr char kPrelude[] = R"JS(
var __units = function (s) {
    s = String(s);
    var u = [];
    for (var i = 0; i < s.length; ++i) u.push(s.charCodeAt(i));
    return u;
};
var __fromUnits = function (u) {
    var s = '';
    for (var i = 0; i < u.length; ++i) s += String.fromCharCode(u[i]);
    return s;
};
var __Control = function (window, type, bounds, text, properties) {
    this.window = window;
    this.type = String(type);
    this.bounds = bounds;
    this.text = text === undefined ? '' : String(text);
    this.properties = properties;
    this.children = [];
    this.active = false;
    this.enabled = true;
    this.visible = true;
};
__Control.prototype.add = function (type, bounds, text, properties) {
    var c = new __Control(this.window, type, bounds, text, properties);
    c.parent = this;
    this.children.push(c);
    this.window.__all.push(c);
    return c;
};
function Window(type, title, bounds, properties) {
    __Control.call(this, this, type === undefined ? 'window' : type, bounds, title, properties);
    this.__all = [];
    this.visible = false;
}
Window.prototype = Object.create(__Control.prototype);
Window.prototype.constructor = Window;
Window.prototype.center = function () {};
Window.prototype.layout = { layout: function () {} };
Window.prototype.close = function (value) {
    this.visible = false;
    this.__closed = value === undefined ? 2 : value;
};
Window.prototype.__find = function (test) {
    for (var i = 0; i < this.__all.length; ++i) if (test(this.__all[i])) return this.__all[i];
    return null;
};
Window.prototype.__button = function (name, text) {
    return this.__find(function (c) {
        return c.type === 'button' && ((c.properties && c.properties.name === name) || c.text === text);
    });
};
Window.prototype.show = function () {
    this.visible = true;
    __dialog();
    __control('window', __units(this.text), '');
    for (var i = 0; i < this.__all.length; ++i) {
        var c = this.__all[i];
        __control(c.type, __units(c.text), c.properties && c.properties.name !== undefined ? String(c.properties.name) : '');
    }
    var kind = __answerKind();
    if (kind === 3) throw new Error('the dialog failed');
    if (kind === 0) {
        var edit = this.__find(function (c) { return c.type === 'edittext'; });
        if (edit) {
            edit.text = __fromUnits(__answerUnits());
            if (typeof edit.onChanging === 'function') edit.onChanging();
            if (typeof edit.onChange === 'function') edit.onChange();
        }
        var ok = this.__button('ok', 'OK');
        if (ok && typeof ok.onClick === 'function') ok.onClick(); else this.close(1);
    } else if (kind === 1) {
        var cancel = this.__button('cancel', 'Cancel');
        if (cancel && typeof cancel.onClick === 'function') cancel.onClick(); else this.close(2);
    } else {
        this.close(2);
        if (typeof this.onClose === 'function') this.onClose();
    }
    this.visible = false;
    return this.__closed;
};
)JS";

// The codes the prelude's show() compares against. 0 fills the first edittext and clicks OK or
// closes with 1. 1 clicks Cancel or closes with 2. 3 throws inside the script. Any other value
// closes with 2 and calls onClose. They must stay equal to the literals in kPrelude.
constexpr int kAnswerOk = 0;
constexpr int kAnswerCancel = 1;
constexpr int kAnswerClose = 2;
constexpr int kAnswerFail = 3;

// What the natives of one run write to.
struct RunContext {
    // A copy of the engine's answer, taken under the engine's lock when the run starts.
    DialogAnswer answer;
    // The answer's text, converted to UTF-16 once per run, so that each __answerUnits call only
    // copies it.
    std::u16string answerUnits;
    // Points at the record that run() builds on its own stack; it is valid only while that run
    // lasts.
    ScriptRun* run = nullptr;
    // Set when __answerKind reports Fail, so the script error that follows is reported with the
    // answer's own error code instead of kScriptFailed.
    bool failRequested = false;
};

// The key of the RunContext pointer in the global stash, which script code has no way to reach.
constexpr char kContextKey[] = "lumora_run";

// Pushes the stash and the value, then pops both, so the caller's stack is left as it was. run()
// stores the pointer before any script code can call a native.
RunContext* contextOf(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kContextKey);
    auto* rc = static_cast<RunContext*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return rc;
}

// The numbers of an array at `index`, as UTF-16 units.
std::u16string unitsAt(duk_context* ctx, duk_idx_t index) {
    // A value that is not an array gives an empty string. Each element goes through duk_get_uint
    // and is then cut to 16 bits, so 65601 (0x10041) becomes 0x41.
    std::u16string out;
    if (!duk_is_array(ctx, index)) return out;
    duk_size_t const n = duk_get_length(ctx, index);
    out.reserve(n);
    for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
        out.push_back(static_cast<char16_t>(duk_get_uint(ctx, -1)));
        duk_pop(ctx);
    }
    return out;
}

// Natives answer a negative code on failure; the interpreter raises it as an
// error inside the script, so nothing unwinds through C++.
duk_ret_t nativeDialog(duk_context* ctx) {
    // show() calls this once before it reports its controls, so each dialog's controls go into the
    // newest entry. An allocation failure becomes a script error instead of an exception crossing
    // the C interpreter.
    RunContext* rc = contextOf(ctx);
    try {
        rc->run->dialogs.emplace_back();
    } catch (...) {
        return DUK_RET_ERROR;
    }
    return 0;
}

duk_ret_t nativeControl(duk_context* ctx) {
    RunContext* rc = contextOf(ctx);
    try {
        // A __control call made without an earlier __dialog still gets a dialog to land in.
        if (rc->run->dialogs.empty()) rc->run->dialogs.emplace_back();
        DialogControl c;
        // A missing or non-string argument gives "", so a control without a name records an empty
        // name.
        c.type = duk_get_string_default(ctx, 0, "");
        c.text = unitsAt(ctx, 1);
        c.name = duk_get_string_default(ctx, 2, "");
        rc->run->dialogs.back().push_back(std::move(c));
    } catch (...) {
        return DUK_RET_ERROR;
    }
    return 0;
}

duk_ret_t nativeAnswerKind(duk_context* ctx) {
    RunContext* rc = contextOf(ctx);
    // Cancel is also what an answer kind not listed below reports.
    int kind = kAnswerCancel;
    switch (rc->answer.kind) {
        case DialogAnswer::Kind::Ok: kind = kAnswerOk; break;
        case DialogAnswer::Kind::Cancel: kind = kAnswerCancel; break;
        case DialogAnswer::Kind::Close: kind = kAnswerClose; break;
        case DialogAnswer::Kind::Fail:
            kind = kAnswerFail;
            rc->failRequested = true;
            break;
    }
    duk_push_int(ctx, kind);
    return 1;
}

duk_ret_t nativeAnswerUnits(duk_context* ctx) {
    RunContext* rc = contextOf(ctx);
    // One number per UTF-16 unit; the prelude's __fromUnits rebuilds the string from these
    // numbers.
    duk_idx_t const array = duk_push_array(ctx);
    for (std::size_t i = 0; i < rc->answerUnits.size(); ++i) {
        duk_push_uint(ctx, rc->answerUnits[i]);
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

struct Native {
    const char* name;
    duk_c_function function;
    // The fixed count passed to duk_push_c_function. Duktape pads missing arguments with undefined
    // and drops extra ones, so nativeControl can always read indices 0 to 2.
    duk_idx_t arguments;
};

// Installed as globals in every new heap before the prelude, whose show() calls them by these
// names.
constexpr Native kNatives[] = {
    {"__dialog", nativeDialog, 0},
    {"__control", nativeControl, 3},
    {"__answerKind", nativeAnswerKind, 0},
    {"__answerUnits", nativeAnswerUnits, 0},
};

// Destroys the heap on every return path of run(), the early out-of-memory return included.
struct HeapDeleter {
    void operator()(duk_context* ctx) const { duk_destroy_heap(ctx); }
};

// The message of the error on top of the stack.
std::string messageOf(duk_context* ctx) { return duk_safe_to_string(ctx, -1); }

// The value on top of the stack as UTF-16 (String(value)), popped.
std::u16string textOf(duk_context* ctx) {
    // The swap puts __units below the value, so the call takes the value as its one argument. The
    // final pop removes either the result or the error, so the value is consumed either way. A
    // failed call gives an empty string.
    duk_get_global_string(ctx, "__units");
    duk_swap_top(ctx, -2);
    std::u16string out;
    if (duk_pcall(ctx, 1) == DUK_EXEC_SUCCESS) out = unitsAt(ctx, -1);
    duk_pop(ctx);
    return out;
}

}  // namespace

// Used by later runs. The lock makes this wait while a run is in progress.
void ScriptEngine::answer(DialogAnswer a) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(a);
}

// When set, the result of a successful run is replaced by this text, both in what the caller gets
// and in the run's record.
void ScriptEngine::overrideResult(std::optional<std::string> utf8) {
    std::lock_guard lock(mutex_);
    override_ = std::move(utf8);
}

void ScriptEngine::terminateResults(bool terminate) {
    std::lock_guard lock(mutex_);
    terminate_ = terminate;
}

bool ScriptEngine::terminatesResults() const {
    std::lock_guard lock(mutex_);
    return terminate_;
}

// Returns a copy taken under the lock.
std::vector<ScriptRun> ScriptEngine::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void ScriptEngine::clearRuns() {
    std::lock_guard lock(mutex_);
    runs_.clear();
}

// The whole run holds the mutex, so runs are serialized and each one sees a consistent answer and
// override.
PF_Err ScriptEngine::run(const std::string& script, std::string& result, std::string& message) {
    std::lock_guard lock(mutex_);
    ScriptRun record;
    record.script = script;
    RunContext rc;
    rc.answer = answer_;
    rc.answerUnits = utf16FromUtf8(answer_.text);
    rc.run = &record;

    // The heap is declared after rc and record, so it is destroyed first and the stashed pointer
    // never outlives the RunContext it points to.
    std::unique_ptr<duk_context, HeapDeleter> heap(duk_create_heap_default());
    if (!heap) return PF_Err_OUT_OF_MEMORY;
    duk_context* ctx = heap.get();
    duk_push_global_stash(ctx);
    duk_push_pointer(ctx, &rc);
    duk_put_prop_string(ctx, -2, kContextKey);
    // Pops the stash, which leaves the stack empty before the natives are installed.
    duk_pop(ctx);
    for (const Native& n : kNatives) {
        duk_push_c_function(ctx, n.function, n.arguments);
        duk_put_global_string(ctx, n.name);
    }
    // On failure the error value stays on the stack; this does no harm because the heap is
    // discarded at the end of the run.
    if (duk_peval_string(ctx, kPrelude) != DUK_EXEC_SUCCESS) {
        record.err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        record.message = messageOf(ctx);
    } else {
        // Drops the prelude's completion value, so that the compiled program is alone on top for
        // duk_pcall.
        duk_pop(ctx);
        // With flags 0 the script compiles as a global program. A compile error or a runtime error
        // leaves the error value on top.
        if (duk_pcompile_lstring(ctx, 0, script.data(), script.size()) != DUK_EXEC_SUCCESS ||
            duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
            // An example: the answer is Fail with error E, so __answerKind sets failRequested,
            // show() throws, and the run reports E. A script that catches that throw and still
            // completes reports no error.
            record.err = rc.failRequested ? rc.answer.error : kScriptFailed;
            record.message = messageOf(ctx);
            duk_pop(ctx);
        } else {
            // The program's completion value, converted with String() and stored as UTF-16.
            record.result = textOf(ctx);
        }
    }

    // The override applies only to a successful run. A failed run sets only the message and leaves
    // result untouched.
    if (record.err == PF_Err_NONE) {
        result = override_ ? *override_ : utf8FromUtf16(record.result);
        if (override_) record.result = utf16FromUtf8(*override_);
    } else {
        message = record.message;
    }
    PF_Err const err = record.err;
    // Every run is appended, failures included; runs_ grows until clearRuns is called.
    runs_.push_back(std::move(record));
    return err;
}

}  // namespace lumora::host
