// The edit dialog's script carries the control's name and the stored text,
// both outside input, into the host's script engine. Whatever they hold, the
// script must parse and run, and the dialog must show exactly them: run in
// the real interpreter with hostile names and texts.
#include "lumora/custom_data/color_expression_data.h"
#include "lumora/string/string.h"
#include "lumora_host/script_engine.h"
#include "lumora_host/text.h"
#include "support/escapes.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace lumora::host;
using namespace Lumora::ColorExpressionData;

namespace {

constexpr int INDEX = 3;

std::u16string unitsOf(std::string const& utf8) {
    Lumora::UTF16String const u = Lumora::convertUTF8toUTF16<unsigned short>(utf8);
    return std::u16string(u.begin(), u.end());
}

// The body of the double-quoted literal that follows `opening` in `script`.
std::string literalAfter(std::string const& script, std::string const& opening) {
    std::size_t const start = script.find(opening);
    if (start == std::string::npos) return "(not found)";
    std::size_t const body = start + opening.size();
    std::size_t const end = script.find('"', body);
    return end == std::string::npos ? "(not ended)" : script.substr(body, end - body);
}

class DialogSafety : public lumora::test::HostTest {
protected:
    struct Clicked {
        PF_Err err;
        PF_OutFlags outFlags;
        std::vector<ScriptRun> runs;
    };

    // Clicks a control named `name` whose value block holds `block` (written
    // as it is, as a project could hold it).
    Clicked click(std::string const& name, std::string const& block) {
        PF_ParamDef def{};
        std::memcpy(def.name, name.data(), std::min(name.size(), sizeof def.name - 1));
        def.ui_flags = PF_PUI_TOPIC;
        def.param_type = PF_Param_ARBITRARY_DATA;
        PF_Handle value = host.probes().newHandle(DATA_SIZE);
        std::memset(*value, 0, DATA_SIZE);
        std::memcpy(*value, block.data(), std::min<std::size_t>(block.size(), DATA_SIZE));
        def.u.arb_d.value = value;
        PF_ParamDef* params[INDEX + 1] = {};
        params[INDEX] = &def;
        PF_Context context{0, PF_Window_EFFECT, {}};
        PF_Context* contextPointer = &context;
        PF_EventExtra e{};
        e.contextH = &contextPointer;
        e.e_type = PF_Event_DO_CLICK;
        e.effect_win.index = INDEX;
        PF_OutData out{};
        host.scripts().clearRuns();
        PF_Err const err = HandleEvent(1, &inData(), &out, params, nullptr, &e, INDEX);
        host.probes().disposeHandle(value);
        return {err, out.out_flags, host.scripts().runs()};
    }
};

// Names and texts made to break out of a string literal, a comment or a
// script, or to trip an encoder.
std::string const HOSTILE[] = {
    "a\"b",
    "'",
    "\\",
    "\\\"",
    "a\nb\rc",
    "\xE2\x80\xA8\xE2\x80\xA9",  // line and paragraph separators end a line in a script
    "*/ /* //",
    "</script>",
    "\");app.quit();(\"",
    "');x('",
    "\\u0022",
    "\xC0\x80",          // an over-long NUL
    "a\xC0\xA2",         // an over-long quote
    "\xF0\x9F\x98\x80",  // outside the basic plane: two units
    "${x}`",
};

TEST_F(DialogSafety, HostileNamesAndTextsReachTheDialogExactly) {
    host.scripts().answer(DialogAnswer::cancel());
    for (std::string const& hostile : HOSTILE) {
        SCOPED_TRACE(hostile);
        std::string const text = hostile + " * r";
        for (auto [name, block] :
             {std::pair{hostile, std::string("r")}, std::pair{std::string("Custom Channel"), text},
              std::pair{hostile, text}}) {
            Clicked const c = click(name, block);
            EXPECT_EQ(c.err, PF_Err_NONE);
            EXPECT_TRUE(c.outFlags & PF_OutFlag_REFRESH_UI);
            ASSERT_EQ(c.runs.size(), 1u);
            EXPECT_EQ(c.runs[0].err, PF_Err_NONE) << c.runs[0].message;
            ASSERT_EQ(c.runs[0].dialogs.size(), 1u);
            EXPECT_EQ(c.runs[0].dialogs[0][0].text, unitsOf(name));
            EXPECT_EQ(c.runs[0].dialogs[0][3].text, unitsOf(block));
            // In the script they are escapes and nothing else.
            std::string const& script = c.runs[0].script;
            EXPECT_TRUE(lumora::test::onlyEscapes(literalAfter(script, "new Window('dialog', \"")));
            EXPECT_TRUE(lumora::test::onlyEscapes(literalAfter(script, "'edittext', [0, 0, 240, 20], \"")));
        }
    }
}

TEST_F(DialogSafety, WhatIsTypedComesBackAsTyped) {
    for (std::string const& hostile : HOSTILE) {
        SCOPED_TRACE(hostile);
        host.scripts().answer(DialogAnswer::ok(hostile));
        Clicked const c = click("Custom Channel", "r");
        ASSERT_EQ(c.runs.size(), 1u);
        // A store follows; on the host alone there is no parameter to write.
        // (The host types characters: bytes that are not strict UTF-8 arrive
        // as U+FFFD.)
        EXPECT_EQ(c.runs[0].result, u"1" + utf16FromUtf8(hostile));
    }
}

TEST_F(DialogSafety, WhatIsNotUTF8OpensNoDialog) {
    host.scripts().answer(DialogAnswer::cancel());
    struct Case {
        const char* what;
        std::string name;
        std::string block;
    } const cases[] = {
        {"a name that is not UTF-8", "\xFF", "r"},
        {"a name cut inside a character", std::string(30, 'n') + "\xC3\xA9", "r"},
        {"a text that is not UTF-8", "Custom Channel", "r \xFF"},
        {"a text cut inside a character", "Custom Channel", std::string(254, 'x') + "\xC3\xA9"},
        {"a surrogate", "Custom Channel", "\xED\xA0\x80"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Clicked const r = click(c.name, c.block);
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_FALSE(r.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_TRUE(r.runs.empty());
    }
}

TEST_F(DialogSafety, TheLongestTextsFit) {
    host.scripts().answer(DialogAnswer::cancel());
    // 255 bytes of four-byte characters but the last three bytes.
    std::string smiles;
    while (smiles.size() + 4 <= MAX_TEXT_LENGTH) smiles += "\xF0\x9F\x98\x80";
    std::string const name(31, '"');
    Clicked const c = click(name, smiles);
    ASSERT_EQ(c.runs.size(), 1u);
    EXPECT_EQ(c.runs[0].dialogs[0][0].text, std::u16string(31, u'"'));
    EXPECT_EQ(c.runs[0].dialogs[0][3].text, unitsOf(smiles));
    // Cut by the room's end, the default keeps whole characters and stays
    // editable.
    PF_ArbitraryH h = nullptr;
    NewDefaultData(&inData(), nullptr, nullptr, &h, smiles + "\xF0\x9F\x98\x80");
    ASSERT_NE(h, nullptr);
    std::string const kept(static_cast<char const*>(*h));
    EXPECT_EQ(kept, smiles);
    host.probes().disposeHandle(h);
}

}  // namespace
