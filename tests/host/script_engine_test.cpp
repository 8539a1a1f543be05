// The host's script engine: scripts run in Duktape; dialogs are answered as
// the driver chose and record what they showed; AEGP_ExecuteScript hands the
// value or the error message back in memory handles.
#include "lumora_host/host.h"
#include "lumora_host/script_engine.h"
#include "lumora_host/text.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumora::host;

namespace {

// A dialog like a module's edit dialog: a title, a label, a field, OK and
// Cancel, answering "1" and the field's text or "0".
std::string dialog(std::string const& title, std::string const& text) {
    // Builds the dialog script by splicing title and text between single quotes with no escaping,
    // so neither may contain a quote or a backslash. The change handler keeps at most five
    // characters, so an OK answer of "much too long" returns "1much ". OK sets ok before closing,
    // so OK returns "1" plus the field's text; Cancel, or a close with no button, leaves ok false
    // and returns "0".
    return "(function () {\n"
           "  var w = new Window('dialog', '" +
           title +
           "');\n"
           "  var g = w.add('group');\n"
           "  g.add('statictext', [0, 0, 60, 20], 'Label: ');\n"
           "  var t = g.add('edittext', [0, 0, 240, 20], '" +
           text +
           "');\n"
           "  t.onChanging = function () { if (this.text.length > 5) this.text = this.text.slice(0, 5); };\n"
           "  var ok = false;\n"
           "  w.add('button', undefined, 'OK', {name: 'ok'}).onClick = function () { ok = true; w.close(); "
           "};\n"
           "  w.add('button', undefined, 'Cancel', {name: 'cancel'}).onClick = function () { w.close(); };\n"
           "  w.show();\n"
           "  return ok ? '1' + t.text : '0';\n"
           "})();\n";
}

// err, result and message of one engine run; r{} starts err at zero and both strings empty.
struct Outcome {
    PF_Err err;
    std::string result;
    std::string message;
};

// engine.run fills result and message through references and answers the error code.
Outcome run(ScriptEngine& engine, std::string const& script) {
    Outcome r{};
    r.err = engine.run(script, r.result, r.message);
    return r;
}

// The same engine runs every case in turn; the value of a script's last expression comes back as
// UTF-8 text, so "var x = 4; x * x;" gives "16".
TEST(ScriptEngine, ValuesComeBackAsText) {
    ScriptEngine engine;
    struct Case {
        const char* script;
        const char* value;
    } const cases[] = {
        {"1 + 2", "3"},
        {"'a' + 'b'", "ab"},
        {"var x = 4; x * x;", "16"},
        {"undefined", "undefined"},
        {"'\\ud83d\\ude00 \\u00e9'", "\xF0\x9F\x98\x80 \xC3\xA9"},  // pairs join, UTF-8 out
        {"'\\ud83d'", "\xEF\xBF\xBD"},                              // a lone surrogate cannot be UTF-8
        // Nothing of the machine is reachable from a script.
        {"typeof require + typeof File + typeof system + typeof app", "undefinedundefinedundefinedundefined"},
    };
    // On failure the script and the engine's message are printed beside the mismatch.
    for (Case const& c : cases) {
        Outcome const r = run(engine, c.script);
        EXPECT_EQ(r.err, PF_Err_NONE) << c.script << ": " << r.message;
        EXPECT_EQ(r.result, c.value) << c.script;
    }
}

// Four kinds of failure: a syntax error, a thrown Error, a call to an undefined name and an
// unterminated string. Each must answer kScriptFailed with a non-empty message and leave the
// result empty.
TEST(ScriptEngine, FailuresAnswerTheScriptErrorWithTheMessage) {
    ScriptEngine engine;
    for (const char* script :
         {"var = ;", "throw new Error('nope')", "undefinedFunction()", "'unterminated"}) {
        Outcome const r = run(engine, script);
        EXPECT_EQ(r.err, kScriptFailed) << script;
        EXPECT_FALSE(r.message.empty()) << script;
        EXPECT_TRUE(r.result.empty()) << script;
    }
    // The text given to a thrown Error is carried into the message.
    Outcome const r = run(engine, "throw new Error('nope')");
    EXPECT_NE(r.message.find("nope"), std::string::npos) << r.message;
}

// Every answer runs the same two-field dialog. Cancel and close both leave ok false, so both
// return "0". The failing answer makes the run itself answer that error, with an empty result.
TEST(ScriptEngine, DialogsAreAnsweredAsChosenAndRecorded) {
    ScriptEngine engine;
    struct Case {
        DialogAnswer answer;
        PF_Err err;
        const char* result;
    } const cases[] = {
        {DialogAnswer::ok("new"), PF_Err_NONE, "1new"},
        {DialogAnswer::ok(""), PF_Err_NONE, "1"},
        {DialogAnswer::ok("much too long"), PF_Err_NONE, "1much "},  // the change handler cuts it
        {DialogAnswer::ok("\xF0\x9F\x98\x80"), PF_Err_NONE, "1\xF0\x9F\x98\x80"},
        {DialogAnswer::cancel(), PF_Err_NONE, "0"},
        {DialogAnswer::close(), PF_Err_NONE, "0"},
        {DialogAnswer::fail(PF_Err_OUT_OF_MEMORY), PF_Err_OUT_OF_MEMORY, ""},
    };
    // Runs are cleared first so runs() holds only this case's run, and the answer is set before
    // the script starts showing its dialog.
    for (Case const& c : cases) {
        engine.clearRuns();
        engine.answer(c.answer);
        Outcome const r = run(engine, dialog("Title", "old"));
        EXPECT_EQ(r.err, c.err) << c.result << ": " << r.message;
        EXPECT_EQ(r.result, c.result);
        auto const runs = engine.runs();
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].dialogs.size(), 1u);
        auto const& shown = runs[0].dialogs[0];
        // Six controls, recorded in the order the script adds them: window, group, label, field,
        // OK, Cancel.
        ASSERT_EQ(shown.size(), 6u);
        EXPECT_EQ(shown[0].type, "window");
        EXPECT_EQ(shown[0].text, u"Title");
        EXPECT_EQ(shown[1].type, "group");
        EXPECT_EQ(shown[2].text, u"Label: ");
        EXPECT_EQ(shown[3].type, "edittext");
        // The field's text is recorded as it was when the dialog was shown, before the chosen
        // answer's text was put in.
        EXPECT_EQ(shown[3].text, u"old");  // as it was when shown
        EXPECT_EQ(shown[4].name, "ok");
        EXPECT_EQ(shown[5].text, u"Cancel");
    }
}

// An overridden result replaces the value only when the run succeeds: "throw 1" still fails with
// an empty result. Passing nullopt restores the script's own value.
TEST(ScriptEngine, AnOverriddenResultReplacesTheValueOfARunThatSucceeds) {
    ScriptEngine engine;
    engine.overrideResult("2xyz");
    Outcome r = run(engine, "'1abc'");
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(r.result, "2xyz");
    r = run(engine, "throw 1");
    EXPECT_EQ(r.err, kScriptFailed);
    EXPECT_EQ(r.result, "");
    engine.overrideResult(std::nullopt);
    EXPECT_EQ(run(engine, "'1abc'").result, "1abc");
}

// AEGP_ExecuteScript puts the value or the error message into memory handles. Each handle is freed
// once by textOf, so the host ends with no live handles.
TEST(ScriptEngine, ExecuteScriptHandsBackMemoryHandles) {
    Host host;
    auto const* utility =
        static_cast<const AEGP_UtilitySuite11*>(host.probes().findSuite(kAEGPUtilitySuite, 11));
    auto const* memory = static_cast<const AEGP_MemorySuite1*>(host.probes().findSuite(kAEGPMemorySuite, 1));
    ASSERT_NE(utility, nullptr);
    ASSERT_NE(memory, nullptr);
    // Reads the handle's size, locks it, copies exactly that many bytes (the terminator included)
    // and frees the handle.
    auto textOf = [&](AEGP_MemHandle h) {
        AEGP_MemSize size = 0;
        void* p = nullptr;
        EXPECT_EQ(memory->AEGP_GetMemHandleSize(h, &size), PF_Err_NONE);
        EXPECT_EQ(memory->AEGP_LockMemHandle(h, &p), PF_Err_NONE);
        std::string text(static_cast<const char*>(p), size);
        EXPECT_EQ(memory->AEGP_FreeMemHandle(h), PF_Err_NONE);
        return text;
    };

    AEGP_MemHandle result = nullptr;
    AEGP_MemHandle error = nullptr;
    // The value "x1" comes back as three bytes, its NUL included, and no error handle is made.
    ASSERT_EQ(utility->AEGP_ExecuteScript(1, "'x' + 1", false, &result, &error), PF_Err_NONE);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(textOf(result), std::string("x1", 3));  // with its terminator

    // On failure the result handle stays null and the error handle holds the message.
    ASSERT_EQ(utility->AEGP_ExecuteScript(1, "throw new Error('bad')", false, &result, &error),
              kScriptFailed);
    EXPECT_EQ(result, nullptr);
    EXPECT_NE(textOf(error).find("bad"), std::string::npos);
    // A null error pointer is accepted: the call still answers kScriptFailed.
    EXPECT_EQ(utility->AEGP_ExecuteScript(1, "throw 1", false, &result, nullptr), kScriptFailed);
    // A null script is refused before any run.
    EXPECT_EQ(utility->AEGP_ExecuteScript(1, nullptr, false, &result, nullptr), PF_Err_BAD_CALLBACK_PARAM);

    // Every run is recorded with the script it was given.
    auto const runs = host.scripts().runs();
    // Four calls but three runs: the call with a null script is never recorded.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].script, "'x' + 1");
    // Every handle was freed by textOf, so none is left live.
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

// Conversions both ways between UTF-8 and UTF-16, with the surrogate pair for U+1F600.
TEST(HostText, Utf8AndUtf16BothWays) {
    EXPECT_EQ(utf16FromUtf8("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00e9\U0001F600");
    EXPECT_EQ(utf8FromUtf16(u"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    // What is not text becomes U+FFFD, byte by byte.
    EXPECT_EQ(utf16FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");
    // A three-byte sequence cut short at the end gives one U+FFFD for each of its two bytes.
    EXPECT_EQ(utf16FromUtf8("a\xE2\x82"), u"a\uFFFD\uFFFD");
    // A UTF-8-encoded surrogate is not text: three bytes, three U+FFFD.
    EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    // A lone low surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(utf8FromUtf16(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
