// The "Custom Channel" control of the stretch and smear modules, driven
// through our host as a user and a project drive it: its stored value, the
// drawing of its row, the hand cursor, the edit dialog run by the host's
// script engine, and the renders that measure by its expression.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/script_engine.h"
#include "lumora_host/text.h"
#include "stretch/LumoraParams.h"
#include "support/host_fixture.h"
#include "vorla/LumoraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

// Effect ties one module to its indices: the custom-channel control, its "Channel" popup, and a
// short name for trace messages. Tests that loop over {STRETCH, SMEAR} use it to run the same
// checks on both modules.
struct Effect {
    const char* module;
    int customChannel;
    int channel;
    const char* name;
};
constexpr Effect STRETCH{"LumoraStretch", Stretcher::CUSTOM_CHANNEL, Stretcher::CHANNEL, "stretch"};
constexpr Effect SMEAR{"LumoraVorla", Filter::CUSTOM_CHANNEL, Filter::CHANNEL, "smear"};
// Both constants come from Stretcher, but render() and the failing-read test also pass them to the
// smear module's "Channel" popup. Those tests therefore take the two modules' choices to have the
// same values.
constexpr int CUSTOM = Stretcher::CHANNEL_CUSTOM;
constexpr int LUMINANCE = Stretcher::CHANNEL_LUMINANCE;

// Every helper works on the instance and control index that make() sets. Calling one before make()
// dereferences an empty pointer, because inst starts out null.
class CustomChannel : public lumora::test::HostTest {
protected:
    void release() override { inst.reset(); }

    // Each call replaces the earlier instance, so a loop that calls make() per effect starts every
    // pass from default values. The default layer is 64 x 48; the render fixture passes its own
    // size.
    EffectInstance& make(Effect const& e, LayerSpec layer = {64, 48}) {
        inst = instance(e.module, layer);
        index = e.customChannel;
        return *inst;
    }

    // The value as a project stores it.
    std::vector<char> stored(Time t = {0, 30}) { return inst->flattenValue(index, t); }
    // strnlen stops at the first zero or at the block's end, whichever comes first, so an
    // unterminated block still gives bounded text. For example, the block "r\0garbage" reads as
    // "r".
    std::string storedText(Time t = {0, 30}) {
        std::vector<char> const flat = stored(t);
        return std::string(flat.data(), strnlen(flat.data(), flat.size()));
    }
    // A value read back from a project.
    void load(std::string const& flat, std::optional<Time> at = {}) {
        // The bytes go in with no zero added, which lets the tests hand over blocks that are
        // short, long or unterminated. A time, when given, places the value at that time, as the
        // keyframe test does.
        inst->restoreValue(index, std::vector<char>(flat.begin(), flat.end()), at);
    }

    std::unique_ptr<EffectInstance> inst;
    // The parameter index of the custom-channel control in the current instance; it stays 0 until
    // make() runs.
    int index = 0;
};

// ---- the stored value ---------------------------------------------------------------

TEST_F(CustomChannel, TheDefaultSurvivesAProjectRoundTrip) {
    for (Effect const& e : {STRETCH, SMEAR}) {
        SCOPED_TRACE(e.module);
        make(e);
        std::vector<char> const flat = stored();
        // The flattened value is a fixed 256-byte block: the text, then zero fill.
        ASSERT_EQ(flat.size(), 256u);
        EXPECT_STREQ(flat.data(), "a * r * s");
        // Nothing but zeros after the text: projects hold no stale bytes.
        for (std::size_t i = std::strlen("a * r * s"); i < flat.size(); ++i) ASSERT_EQ(flat[i], 0) << i;

        // Restoring the flattened block and flattening it again must give the same bytes. `arb`
        // refers to the definition read before load(), so the last check reads `value` afresh from
        // the definition after "r * g" is loaded.
        inst->restoreValue(index, flat);
        EXPECT_EQ(stored(), flat);
        PF_ArbitraryDef const& arb = inst->definition(index).u.arb_d;
        EXPECT_TRUE(inst->sameValue(index, arb.dephault, arb.value));
        load("r * g");
        EXPECT_FALSE(inst->sameValue(index, arb.dephault, inst->definition(index).u.arb_d.value));
    }
}

// The text holds at most 255 bytes, so byte 255 is always zero. A cut never splits a UTF-8
// sequence: 254 letters and a two-byte character would need 256 bytes, so the character is dropped
// whole. With 253 letters it fits exactly in 255 bytes. Bytes that are not UTF-8 are kept
// unchanged.
TEST_F(CustomChannel, StoredBlocksAreReadWithinThemselves) {
    make(STRETCH);
    std::string const e = "\xC3\xA9";
    struct Case {
        const char* what;
        std::string flat;
        std::string text;
    } const cases[] = {
        {"a whole block", std::string("r + g") + std::string(251, '\0'), "r + g"},
        {"short, without a terminator", "qqqqqqqqqq", "qqqqqqqqqq"},
        {"empty", "", ""},
        {"bytes after the terminator", std::string("r\0garbage", 9), "r"},
        {"long, without a terminator", std::string(400, 'x'), std::string(255, 'x')},
        {"a character across the room's end", std::string(254, 'x') + e + "yy", std::string(254, 'x')},
        {"a character that just fits", std::string(253, 'x') + e, std::string(253, 'x') + e},
        {"not UTF-8, kept as it is", "\xFF r \xC3", "\xFF r \xC3"},
    };
    // Each case loads over the previous one, so every expectation checks that nothing from the
    // earlier value survives.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.flat);
        EXPECT_EQ(storedText(), c.text);
        std::vector<char> const flat = stored();
        ASSERT_EQ(flat.size(), 256u);
        EXPECT_EQ(flat[255], 0);
    }
}

TEST_F(CustomChannel, KeysHoldTheirTextUntilTheNext) {
    make(STRETCH);
    load("r", Time{0, 30});
    load("g", Time{60, 30});
    EXPECT_EQ(storedText({0, 30}), "r");
    // Frame 30 lies between the keys, and frame 90 lies after the last one.
    EXPECT_EQ(storedText({30, 30}), "r");  // the module's interpolation: the left key
    EXPECT_EQ(storedText({60, 30}), "g");
    EXPECT_EQ(storedText({90, 30}), "g");
}

// ---- drawing ------------------------------------------------------------------------

struct Drawn {
    // `handled` is PF_EO_HANDLED_EVENT read from the event's out flags. `live` counts drawing
    // objects not yet released, so 0 means every brush and font went back.
    PF_Err err;
    bool handled;
    std::vector<Drawing::Text> texts;
    int live;
};

class CustomChannelRow : public CustomChannel {
protected:
    Drawn draw(PF_Rect frame) {
        EventResult const r = inst->drawControl(index, frame);
        return {r.err, (r.extra.evt_out_flags & PF_EO_HANDLED_EVENT) != 0, r.drawing.texts(),
                r.drawing.liveObjects()};
    }
    // Only the PF_PUI_DISABLED bit is flipped; the other UI flags stay as they are.
    void disable(bool off) {
        if (off) {
            inst->ui(index).flags |= PF_PUI_DISABLED;
        } else {
            inst->ui(index).flags &= ~PF_PUI_DISABLED;
        }
    }
};

// Alpha starts at 1 and halves once when the control is disabled. It halves again when the text
// does not parse as an expression, so both together give 0.25. Empty text is drawn as "(empty)"
// and is not dimmed for parsing. The colour is white in every case.
TEST_F(CustomChannelRow, TheTextIsDimmedWhenDisabledAndAgainWhenNoExpression) {
    make(STRETCH);
    struct Case {
        const char* text;
        bool disabled;
        const char16_t* drawn;
        float alpha;
    } const cases[] = {
        {"a * r * s", false, u"a * r * s", 1.0f},
        {"a * r *", false, u"a * r *", 0.5f},
        {"a * r * s", true, u"a * r * s", 0.5f},
        {"a * r *", true, u"a * r *", 0.25f},
        {"", false, u"(empty)", 1.0f},
        {"", true, u"(empty)", 0.5f},
        {"r\xC3\xA9", false, u"r\u00e9", 0.5f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        load(c.text);
        disable(c.disabled);
        // A frame 200 wide and 21 tall, from the left edge 0.
        Drawn const d = draw({0, 0, 199, 20});
        EXPECT_EQ(d.err, PF_Err_NONE);
        EXPECT_TRUE(d.handled);
        EXPECT_EQ(d.live, 0);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_EQ(d.texts[0].text, c.drawn);
        EXPECT_EQ(d.texts[0].color.alpha, c.alpha);
        EXPECT_EQ(d.texts[0].color.red, 1.0f);
        EXPECT_EQ(d.texts[0].color.green, 1.0f);
        EXPECT_EQ(d.texts[0].color.blue, 1.0f);
    }
}

// Width is right - left + 1. The origin x is left + max(width / 2 + 15, 70), and the truncation
// width is right + 1 - x, never below 0. For {10, 40, 209, 60}: 10 + max(115, 70) = 125 and 210 -
// 125 = 85. For the 100-wide row: 10 + 70 = 80 and 110 - 80 = 30. For the 41-wide row, 70 lies
// past the right edge, which leaves 0. In these cases y is the top plus the font size.
TEST_F(CustomChannelRow, TheTextSitsRightOfTheMiddleOfItsRow) {
    make(SMEAR);
    struct Case {
        PF_Rect frame;
        float x, y, font, available;
    } const cases[] = {
        {{10, 40, 209, 60}, 125.0f, 56.0f, 16.0f, 85.0f},  // 200 wide: half and 15 past the left
        {{10, 40, 109, 60}, 80.0f, 56.0f, 16.0f, 30.0f},   // 100 wide: at least 70 in
        {{0, 0, 40, 10}, 70.0f, 8.0f, 8.0f, 0.0f},         // narrower than the offset: no room
    };
    for (Case const& c : cases) {
        Drawn const d = draw(c.frame);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_EQ(d.texts[0].origin.x, c.x);
        EXPECT_EQ(d.texts[0].origin.y, c.y);
        EXPECT_EQ(d.texts[0].fontSize, c.font);
        EXPECT_EQ(d.texts[0].truncationWidth, c.available);
        EXPECT_EQ(d.texts[0].alignment, kDRAWBOT_TextAlignment_Left);
        EXPECT_EQ(d.texts[0].truncation, kDRAWBOT_TextTruncation_PathEllipsis);
    }
    // Drawn in the control's default frame, the first recorded op sets high-quality anti-aliasing
    // before anything else.
    EventResult const r = inst->drawControl(index);
    ASSERT_FALSE(r.drawing.ops.empty());
    EXPECT_EQ(r.drawing.ops[0].kind, DrawOp::Kind::AntiAlias);
    EXPECT_EQ(r.drawing.ops[0].value, kDRAWBOT_AntiAliasPolicy_High);
}

TEST_F(CustomChannelRow, WhatCannotBeDrawnIsNot) {
    make(STRETCH);
    // A text that is not UTF-8: nothing drawn, no error, nothing left behind.
    load("\xFF");
    // Text that is not UTF-8 cannot become a string to draw, so the row stays blank without an
    // error.
    Drawn d = draw(EffectInstance::controlFrame(index));
    EXPECT_EQ(d.err, PF_Err_NONE);
    EXPECT_TRUE(d.texts.empty());
    EXPECT_EQ(d.live, 0);

    // Without a drawing reference: handled, the suite's error answered.
    load("r");
    // The injected out-of-memory code comes back as the event's error, yet the event still counts
    // as handled.
    host.probes().faults().fail("PF_GetDrawingReference", 1, PF_Err_OUT_OF_MEMORY);
    d = draw(EffectInstance::controlFrame(index));
    EXPECT_EQ(d.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(d.handled);
    EXPECT_TRUE(d.texts.empty());

    // A failing brush ends the drawing with its error; nothing is left made.
    host.probes().faults().fail("NewBrush", 1, 7);
    d = draw(EffectInstance::controlFrame(index));
    EXPECT_EQ(d.err, 7);
    EXPECT_TRUE(d.texts.empty());
    EXPECT_EQ(d.live, 0);

    // Another parameter's row, or another window: untouched.
    EventResult const other = inst->drawControl(index - 1);
    EXPECT_EQ(other.err, PF_Err_NONE);
    EXPECT_TRUE(other.drawing.texts().empty());
    PF_EventExtra e{};
    e.e_type = PF_Event_DRAW;
    e.effect_win.index = index;
    e.effect_win.current_frame = EffectInstance::controlFrame(index);
    EventResult const layerWindow = inst->sendEvent(PF_Window_LAYER, e);
    EXPECT_TRUE(layerWindow.drawing.texts().empty());
}

// ---- the cursor -------------------------------------------------------------------------

TEST_F(CustomChannelRow, TheHandIsShownOverTheText) {
    // The hand shows only in the title row, when x is strictly right of left + width / 2 + 15 and
    // no further right than the right edge. Vertically, the top edge is outside and the bottom
    // edge inside. A disabled control answers PF_Cursor_NONE wherever the point is. No case marks
    // the event as handled.
    make(STRETCH);
    // A row 200 wide from the left edge 10: the text starts at 125.
    PF_Rect const frame{10, 40, 209, 60};
    struct Case {
        PF_Point point;
        PF_EffectArea area;
        bool disabled;
        PF_CursorType cursor;
    } const cases[] = {
        {{125, 50}, PF_EA_PARAM_TITLE, false, PF_Cursor_ARROW},  // at the limit: not yet
        {{126, 50}, PF_EA_PARAM_TITLE, false, PF_Cursor_HAND},
        {{209, 50}, PF_EA_PARAM_TITLE, false, PF_Cursor_HAND},  // the right edge
        {{210, 50}, PF_EA_PARAM_TITLE, false, PF_Cursor_ARROW},
        {{150, 40}, PF_EA_PARAM_TITLE, false, PF_Cursor_ARROW},  // the top edge
        {{150, 60}, PF_EA_PARAM_TITLE, false, PF_Cursor_HAND},   // the bottom edge
        {{150, 50}, PF_EA_CONTROL, false, PF_Cursor_ARROW},      // not the title row
        {{150, 50}, PF_EA_PARAM_TITLE, true, PF_Cursor_NONE},    // disabled: none at all
        {{10, 50}, PF_EA_PARAM_TITLE, true, PF_Cursor_NONE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.point.h);
        // The flags are assigned, not toggled, so each case starts from known UI flags whatever
        // the previous case set.
        inst->ui(index).flags = c.disabled ? PF_PUI_TOPIC | PF_PUI_DISABLED : PF_PUI_TOPIC;
        PF_EventExtra e{};
        e.e_type = PF_Event_ADJUST_CURSOR;
        e.effect_win.index = index;
        e.effect_win.area = c.area;
        e.effect_win.current_frame = frame;
        e.u.adjust_cursor.screen_point = c.point;
        // The event goes in with ARROW, so cases that expect ARROW are ones where the module left
        // the cursor as sent.
        e.u.adjust_cursor.set_cursor = PF_Cursor_ARROW;
        EventResult const r = inst->sendEvent(PF_Window_EFFECT, e);
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_EQ(r.extra.u.adjust_cursor.set_cursor, c.cursor);
        EXPECT_FALSE(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT);
    }
    // The limit is truncated toward zero: left -200, 201 wide gives -84.
    inst->ui(index).flags = PF_PUI_TOPIC;
    // left -200 + 201 / 2 + 15 = -84.5, and truncation toward zero gives -84. x = -84 is not past
    // the limit, while -83 is.
    for (auto [x, cursor] : {std::pair{-84, PF_Cursor_ARROW}, std::pair{-83, PF_Cursor_HAND}}) {
        PF_EventExtra e{};
        e.e_type = PF_Event_ADJUST_CURSOR;
        e.effect_win.index = index;
        e.effect_win.area = PF_EA_PARAM_TITLE;
        e.effect_win.current_frame = PF_Rect{-200, 0, 0, 20};
        e.u.adjust_cursor.screen_point = {x, 10};
        e.u.adjust_cursor.set_cursor = PF_Cursor_ARROW;
        EXPECT_EQ(inst->sendEvent(PF_Window_EFFECT, e).extra.u.adjust_cursor.set_cursor, cursor) << x;
    }
}

// ---- the edit dialog ----------------------------------------------------------------------

class CustomChannelDialog : public CustomChannel {
protected:
    void SetUp() override {
        make(STRETCH);
        // The control takes text only while "Channel" is "Custom" (the UI
        // rules grey it out otherwise).
        inst->setPopup(STRETCH.channel, CUSTOM);
        // Run records are cleared so that runs() holds only the scripts started by a test's own
        // clicks.
        host.scripts().clearRuns();
    }
    // The click lands 10 pixels below the control frame's top, at x = 200. sendDrag pretends the
    // host is already sending drags for this click.
    EventResult click(bool sendDrag = false) {
        Click c;
        c.point = {200, EffectInstance::controlFrame(index).top + 10};
        c.sendDrag = sendDrag;
        return inst->clickControl(index, c);
    }
};

// Without an override, the script hands back "1" followed by the edited text. When the result
// starts with '1', the rest is stored, cut to 255 bytes, so "1" alone stores empty text. A result
// starting with '0' or any other character, or an empty result, keeps the old value. A script
// error becomes the event's error. Every click sets PF_OutFlag_REFRESH_UI and none is marked
// handled.
TEST_F(CustomChannelDialog, TheAnswerDecidesWhatIsStored) {
    struct Case {
        const char* what;
        DialogAnswer answer;
        std::optional<std::string> result;  // what the script hands back instead of its own value
        PF_Err err;
        std::string stored;
    } const cases[] = {
        {"OK", DialogAnswer::ok("r * g"), std::nullopt, PF_Err_NONE, "r * g"},
        {"OK, empty field", DialogAnswer::ok(""), std::nullopt, PF_Err_NONE, ""},
        {"OK, 500 characters at most", DialogAnswer::ok(std::string(600, 'r')), std::nullopt, PF_Err_NONE,
         std::string(255, 'r')},
        {"Cancel", DialogAnswer::cancel(), std::nullopt, PF_Err_NONE, "a * r * s"},
        {"closed", DialogAnswer::close(), std::nullopt, PF_Err_NONE, "a * r * s"},
        {"script error", DialogAnswer::fail(PF_Err_OUT_OF_MEMORY), std::nullopt, PF_Err_OUT_OF_MEMORY,
         "a * r * s"},
        {"\"0\"", DialogAnswer::ok("x"), std::string("0"), PF_Err_NONE, "a * r * s"},
        {"\"1\"", DialogAnswer::ok("x"), std::string("1"), PF_Err_NONE, ""},
        {"\"1abc\"", DialogAnswer::ok("x"), std::string("1abc"), PF_Err_NONE, "abc"},
        {"\"1\" and 400", DialogAnswer::ok("x"), "1" + std::string(400, 'b'), PF_Err_NONE,
         std::string(255, 'b')},
        {"empty", DialogAnswer::ok("x"), std::string(""), PF_Err_NONE, "a * r * s"},
        {"\"2xyz\"", DialogAnswer::ok("x"), std::string("2xyz"), PF_Err_NONE, "a * r * s"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases change the value, so each case starts again from the default text.
        load("a * r * s");
        host.scripts().answer(c.answer);
        host.scripts().overrideResult(c.result);
        host.scripts().clearRuns();
        EventResult const r = click();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(storedText(), c.stored);
        EXPECT_TRUE(r.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_FALSE(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT);
        auto const runs = host.scripts().runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].err, c.err);
    }
    // The override is cleared once the cases are done.
    host.scripts().overrideResult(std::nullopt);
}

// The script shows exactly seven elements, in this order: the window titled with the control's
// name, a group, the label, the edit field pre-filled with the stored text, a group, and the OK
// and Cancel buttons named "ok" and "cancel".
TEST_F(CustomChannelDialog, TheDialogShowsTheNameAndTheText) {
    load("a * r * s");
    host.scripts().answer(DialogAnswer::cancel());
    click();
    auto const runs = host.scripts().runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].dialogs.size(), 1u);
    auto const& shown = runs[0].dialogs[0];
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].text, u"Custom Channel");
    EXPECT_EQ(shown[1].type, "group");
    EXPECT_EQ(shown[2].type, "statictext");
    EXPECT_EQ(shown[2].text, u"Expression: ");
    EXPECT_EQ(shown[3].type, "edittext");
    EXPECT_EQ(shown[3].text, u"a * r * s");
    EXPECT_EQ(shown[4].type, "group");
    EXPECT_EQ(shown[5].text, u"OK");
    EXPECT_EQ(shown[5].name, "ok");
    EXPECT_EQ(shown[6].text, u"Cancel");
    EXPECT_EQ(shown[6].name, "cancel");
}

// None of these three paths runs a script or asks for a UI refresh.
TEST_F(CustomChannelDialog, ClicksThatOpenNoDialog) {
    host.scripts().answer(DialogAnswer::ok("r"));
    // The host is sending drags already: the click becomes a drag.
    EventResult r = click(true);
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(r.extra.e_type, PF_Event_DRAG);
    EXPECT_FALSE(r.outFlags & PF_OutFlag_REFRESH_UI);
    // Disabled.
    inst->ui(index).flags |= PF_PUI_DISABLED;
    r = click();
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_FALSE(r.outFlags & PF_OutFlag_REFRESH_UI);
    inst->ui(index).flags &= ~PF_PUI_DISABLED;
    // A stored text that is not UTF-8 cannot be put into a script.
    load("r\xFF");
    r = click();
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_FALSE(r.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(storedText(), "r\xFF");
    EXPECT_TRUE(host.scripts().runs().empty());
}

TEST_F(CustomChannelDialog, ATextCutAtTheRoomsEndStaysEditable) {
    // 254 letters and a two-byte character: the character does not fit and
    // goes whole, so the text stays UTF-8 and the control can be edited.
    std::string const typed = std::string(254, 'x') + "\xC3\xA9";
    host.scripts().answer(DialogAnswer::ok(typed));
    click();
    EXPECT_EQ(storedText(), std::string(254, 'x'));
    host.scripts().answer(DialogAnswer::cancel());
    click();
    auto const runs = host.scripts().runs();
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[1].dialogs.size(), 1u);
    // Element 3 is the edit field. It shows the 254 letters that the first click stored.
    EXPECT_EQ(runs[1].dialogs[0][3].text, std::u16string(254, u'x'));
    EventResult const drawn = inst->drawControl(index);
    ASSERT_EQ(drawn.drawing.texts().size(), 1u);
}

// SetStreamValue fails with 9. The error comes back, the UI still refreshes, and the old text
// stays. Each host object acquired during the click is counted once, and its matching dispose or
// free is counted once, even on the failing path.
TEST_F(CustomChannelDialog, EverythingTakenIsGivenBackOnceAlsoWhenTheWriteFails) {
    host.scripts().answer(DialogAnswer::ok("r"));
    host.probes().faults().fail("AEGP_SetStreamValue", 1, 9);
    host.probes().log().clear();
    EventResult const r = click();
    EXPECT_EQ(r.err, 9);
    EXPECT_TRUE(r.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(storedText(), "a * r * s");
    EXPECT_EQ(host.probes().log().count("AEGP_GetNewEffectForEffect"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_DisposeEffect"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_GetNewEffectStreamByIndex"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_DisposeStream"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_GetNewStreamValue"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_DisposeStreamValue"), 1u);
    EXPECT_EQ(host.probes().log().count("AEGP_FreeMemHandle"), 1u);
    // The render that follows reads what is stored.
    host.probes().faults().clear();
    EXPECT_EQ(click().err, PF_Err_NONE);
    EXPECT_EQ(storedText(), "r");
}

// With results unterminated, the recorded result u"1r * g" shows the leading '1' marker and the
// text without any byte past the handle.
TEST_F(CustomChannelDialog, AnAnswerIsReadWithinItsHandle) {
    // A host may hand the answer back in a handle of exactly its size, with
    // no zero after it: the text is what the handle holds, nothing past it.
    host.scripts().terminateResults(false);
    host.scripts().answer(DialogAnswer::ok("r * g"));
    EventResult const r = click();
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(storedText(), "r * g");
    ASSERT_EQ(host.scripts().runs().size(), 1u);
    EXPECT_EQ(host.scripts().runs()[0].result, u"1r * g");
    host.scripts().terminateResults(true);
}

// ---- renders ---------------------------------------------------------------------------------

struct Depth {
    const char* name;
    PF_PixelFormat format;
};
// One entry per pixel format the renders run at: 8-bit, 16-bit and float. The name is used only in
// trace messages.
constexpr Depth DEPTHS[] = {
    {"8", PF_PixelFormat_ARGB32}, {"16", PF_PixelFormat_ARGB64}, {"32", PF_PixelFormat_ARGB128}};

class CustomChannelRender : public CustomChannel {
protected:
    // Odd sizes, 61 x 43.
    static constexpr int W = 61;
    static constexpr int H = 43;

    // A layer with gradients in every channel and soft alpha at the bottom.
    void fill(World& w) {
        // Channels are built in ARGB order. Red rises from 0 to 1 across, green from 0 to 1 down,
        // and blue is a checkerboard of 5 x 5 cells at 0.8 and 0.1.
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                float const fx = static_cast<float>(x) / (W - 1);
                float const fy = static_cast<float>(y) / (H - 1);
                // Rows below y = 35, that is 36 to 42, carry alpha 0.5; all others are opaque.
                float const a = y > H - 8 ? 0.5f : 1.0f;
                float const c[4] = {a, fx, fy, ((x / 5 + y / 5) % 2) ? 0.8f : 0.1f};
                if (w.format() == PF_PixelFormat_ARGB32) {
                    auto* p = w.pixel<PF_Pixel>(x, y);
                    A_u_char* ch[4] = {&p->alpha, &p->red, &p->green, &p->blue};
                    for (int i = 0; i < 4; ++i) *ch[i] = static_cast<A_u_char>(c[i] * 255.0f + 0.5f);
                } else if (w.format() == PF_PixelFormat_ARGB64) {
                    auto* p = w.pixel<PF_Pixel16>(x, y);
                    A_u_short* ch[4] = {&p->alpha, &p->red, &p->green, &p->blue};
                    // The 16-bit format's full value is 32768, so 1.0 becomes 32768 and 0.1
                    // becomes 3277 after rounding.
                    for (int i = 0; i < 4; ++i) *ch[i] = static_cast<A_u_short>(c[i] * 32768.0f + 0.5f);
                } else {
                    *w.pixel<PF_PixelFloat>(x, y) = {c[0], c[1], c[2], c[3]};
                }
            }
        }
    }

    // The output's pixels of one render with `channel`, and the render's error.
    std::vector<char> render(Effect const& e, Depth const& d, int channel, PF_Err* err = nullptr) {
        // The channel is set before the input is filled and the frame rendered. When `err` is
        // given, the error is handed back and left unchecked; otherwise it must be PF_Err_NONE.
        inst->setPopup(e.channel, channel);
        fill(inst->input(d.format));
        PF_Err const result = inst->renderFrame().err;
        if (err != nullptr) *err = result;
        if (err == nullptr) {
            EXPECT_EQ(result, PF_Err_NONE);
        }
        PF_EffectWorld const* out = inst->output().get();
        // Only width times the pixel size is copied from each row, skipping any rowbytes padding,
        // so two renders compare equal byte for byte.
        std::size_t const row = static_cast<std::size_t>(out->width) *
                                (d.format == PF_PixelFormat_ARGB32   ? sizeof(PF_Pixel)
                                 : d.format == PF_PixelFormat_ARGB64 ? sizeof(PF_Pixel16)
                                                                     : sizeof(PF_PixelFloat));
        std::vector<char> pixels;
        for (int y = 0; y < out->height; ++y) {
            auto const* p =
                reinterpret_cast<char const*>(out->data) + static_cast<std::ptrdiff_t>(y) * out->rowbytes;
            pixels.insert(pixels.end(), p, p + row);
        }
        return pixels;
    }

    // Sets a control by its name, by its kind.
    void set(std::string const& name, double v) {
        // The search starts at 1, past the input layer, and takes the first control whose name
        // matches. The value is converted to fit the control's kind.
        for (int i = 1; i < inst->paramCount(); ++i) {
            PF_ParamDef const& def = inst->definition(i);
            if (name != def.name) continue;
            switch (def.param_type) {
                case PF_Param_SLIDER: inst->setSlider(i, static_cast<A_long>(v)); return;
                case PF_Param_POPUP: inst->setPopup(i, static_cast<A_long>(v)); return;
                case PF_Param_CHECKBOX: inst->setCheckbox(i, v != 0); return;
                case PF_Param_FLOAT_SLIDER: inst->setFloat(i, v); return;
                default: ADD_FAILURE() << "cannot set " << name; return;
            }
        }
        ADD_FAILURE() << "no control " << name;
    }

    // The layer is W x H. Comparing the custom-channel index tells stretch from smear, since the
    // two effects are told apart nowhere else here.
    void setUp(Effect const& e) {
        make(e, {W, H});
        set("Threshold", 40);
        if (e.customChannel == STRETCH.customChannel) {
            set("Length", 25);
            set("Threshold Softness", 20);
            set("Displacement", 1);
        } else {
            set("Vorla", 15);
            set("Whole Area", 1);
        }
    }
};

// Exactly the luminance formula renders the same bytes as the "Luminance" choice at every depth,
// and so does text that fails to parse or is empty. Expressions that measure something else must
// change the output.
TEST_F(CustomChannelRender, AnExpressionOfLuminanceRendersAsLuminance) {
    // The "Luminance" channel is the luma times alpha, summed in this order.
    std::string const luminance = "(0.299 * r + 0.587 * g + 0.114 * b) * a";
    for (Effect const& e : {STRETCH, SMEAR}) {
        for (Depth const& d : DEPTHS) {
            SCOPED_TRACE(std::string(e.name) + "/" + d.name);
            setUp(e);
            std::vector<char> const byLuminance = render(e, d, LUMINANCE);
            load(luminance);
            EXPECT_EQ(render(e, d, CUSTOM), byLuminance);
            // A text that is no expression measures by luminance.
            load("a * r *");
            EXPECT_EQ(render(e, d, CUSTOM), byLuminance);
            load("");
            EXPECT_EQ(render(e, d, CUSTOM), byLuminance);
            // Another expression measures otherwise.
            load("1 - y");
            EXPECT_NE(render(e, d, CUSTOM), byLuminance);
            load("a * r * s");
            EXPECT_NE(render(e, d, CUSTOM), byLuminance);
        }
    }
}

// Each of these gives NaN, an infinity or an overflow somewhere on the layer. render() checks that
// every depth still renders without an error.
TEST_F(CustomChannelRender, AnExpressionYieldingNoNumberRendersAtEveryDepth) {
    for (Effect const& e : {STRETCH, SMEAR}) {
        for (Depth const& d : DEPTHS) {
            for (const char* text :
                 {"0 / 0", "nan", "sqrt(r - 0.5)", "1 / (r - r)", "-1 / 0", "pow(10, 99)"}) {
                SCOPED_TRACE(std::string(e.name) + "/" + d.name + " " + text);
                setUp(e);
                load(text);
                render(e, d, CUSTOM);
            }
        }
    }
}

// The loop covers each effect, both shapes, every type and two groups of settings, at all three
// depths. Each run is compared against "-1", a measure below every threshold. An expression that
// is a number nowhere must render identically to it. At float depth, every output value must be
// finite.
TEST_F(CustomChannelRender, AMeasureThatIsNotANumberPassesNoThreshold) {
    // Expressions that are not a number somewhere (or everywhere), or
    // infinite, on a layer of finite colours.
    struct Expr {
        const char* text;
        bool nowhereANumber;
    } const expressions[] = {
        {"0 / 0", true},        {"sqrt(-1) * g", true}, {"nan", true},
        {"acos(r * 2)", false}, {"log(-r)", false},     {"sqrt(r - 0.5)", false},
        {"1 / (r - r)", false}, {"-1 / 0", false},      {"pow(10, 99) * (g - 0.5)", false},
    };
    // Settings beside shape and type: {control, value} pairs.
    using Settings = std::vector<std::pair<const char*, double>>;
    struct Case {
        Effect effect;
        int types;
        Settings settings[2];
    } const cases[] = {
        {STRETCH, 5, {{{"Displacement", 0}}, {{"Displacement", 1}, {"Cut Off Displacement", 1}}}},
        {SMEAR, 7, {{{"Over Threshold", 0}, {"Color Mode", 1}}, {{"Over Threshold", 1}, {"Color Mode", 7}}}},
    };
    for (Case const& c : cases) {
        setUp(c.effect);
        // Start Radius applies to stretch only; smear has no such call here.
        if (c.effect.customChannel == STRETCH.customChannel) set("Start Radius", 8);
        for (int shape = 1; shape <= 2; ++shape) {
            for (int type = 1; type <= c.types; ++type) {
                for (Settings const& settings : c.settings) {
                    set("Shape", shape);
                    set("Type", type);
                    for (auto const& [name, value] : settings) set(name, value);
                    for (Depth const& d : DEPTHS) {
                        // A measure below every threshold, for comparison.
                        load("-1");
                        std::vector<char> const nothingPasses = render(c.effect, d, CUSTOM);
                        for (Expr const& x : expressions) {
                            std::string const what = std::string(c.effect.name) + " shape " +
                                                     std::to_string(shape) + " type " + std::to_string(type) +
                                                     " " + settings.back().first + " depth " + d.name + " " +
                                                     x.text;
                            load(x.text);
                            std::vector<char> const out = render(c.effect, d, CUSTOM);
                            if (x.nowhereANumber) {
                                EXPECT_EQ(out, nothingPasses) << what;
                            }
                            // Only the float format can hold a value that is not finite, so the
                            // scan runs only there.
                            if (d.format != PF_PixelFormat_ARGB128) continue;
                            std::size_t bad = 0;
                            // The output is read as floats by memcpy, which avoids reinterpreting
                            // the char buffer in place.
                            for (std::size_t i = 0; i + sizeof(float) <= out.size(); i += sizeof(float)) {
                                float v;
                                std::memcpy(&v, out.data() + i, sizeof v);
                                if (!std::isfinite(v)) ++bad;
                            }
                            EXPECT_EQ(bad, 0u) << what;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(CustomChannelRender, AFailedReadOfTheTextIsTheRendersError) {
    for (Effect const& e : {STRETCH, SMEAR}) {
        SCOPED_TRACE(e.name);
        setUp(e);
        // Each change of a control runs the UI rules, which take streams too:
        // the faults are set after the change.
        inst->setPopup(e.channel, CUSTOM);
        fill(inst->input(DEPTHS[0].format));
        // The injected 7 and 9 come back as the render's error, showing that the render reads the
        // text through these host calls.
        host.probes().faults().fail("AEGP_GetNewEffectStreamByIndex", 1, 7);
        EXPECT_EQ(inst->renderFrame().err, 7);
        host.probes().faults().fail("AEGP_GetNewEffectForEffect", 1, 9);
        EXPECT_EQ(inst->renderFrame().err, 9);
        host.probes().faults().clear();
        // Another channel never reads it.
        inst->setPopup(e.channel, LUMINANCE);
        host.probes().log().clear();
        EXPECT_EQ(inst->renderFrame().err, PF_Err_NONE);
        // With "Luminance" chosen, the render makes no stream call at all.
        EXPECT_EQ(host.probes().log().count("AEGP_GetNewEffectStreamByIndex"), 0u);
    }
}

}  // namespace
