/*
 * Exercises the stored color-expression block through HandleData's arbitrary-data callbacks and
 * NewDefaultData, using the handle functions of the HostTest host. Each test fills one zeroed
 * PF_ArbParamsExtra per selector (NEW, COPY, COMPARE, INTERP, FLAT_SIZE, FLATTEN, UNFLATTEN or
 * DISPOSE), calls HandleData, and reads the resulting block back with textOf. Every test frees the
 * handles it made so that the host's liveHandles count ends at zero. The host's fault probe makes
 * new handles fail in order to check how out-of-memory is reported. Texts must be cut to fit the
 * block on whole UTF-8 characters, and a null handle must read as the empty text.
 */
#include "lumora/custom_data/color_expression_data.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Lumora::ColorExpressionData;

namespace {

// The stored block's functions with our host's handles.
class ColorExpressionData : public lumora::test::HostTest {
protected:
    PF_UtilCallbacks& utils() { return *inData().utils; }

    // Locks the handle, takes bytes up to the first NUL or DATA_SIZE bytes, whichever comes first,
    // then unlocks. The unlock keeps the host's lock count balanced, which
    // DefaultKeepsFirst255Bytes checks.
    std::string textOf(PF_ArbitraryH h) {
        auto const* block = static_cast<char const*>(utils().host_lock_handle(h));
        std::string text(block, strnlen(block, DATA_SIZE));
        utils().host_unlock_handle(h);
        return text;
    }

    // The trailing 36 matches extraFor's default id. A call whose extra.id differs is left undone,
    // as OtherParametersAreIgnored shows.
    PF_Err call(PF_ArbParamsExtra& extra) {
        return HandleData(&inData(), nullptr, nullptr, nullptr, &extra, 36);
    }

    // Makes every new handle fail, as a host out of memory.
    void failNewHandles() { host.probes().faults().fail("host_new_handle", 0, PF_Err_OUT_OF_MEMORY); }
};

// Zeroing the whole struct leaves every union member a test does not set null or zero, so the
// callbacks never see stale pointers.
PF_ArbParamsExtra extraFor(PF_FunctionSelector which, A_long id = 36) {
    PF_ArbParamsExtra extra;
    std::memset(&extra, 0, sizeof(extra));
    extra.id = id;
    extra.which_function = which;
    return extra;
}

}  // namespace

TEST_F(ColorExpressionData, DefaultKeepsFirst255Bytes) {
    PF_ArbitraryH h = nullptr;
    EXPECT_EQ(NewDefaultData(&inData(), nullptr, nullptr, &h, "a * r * s"), PF_Err_NONE);
    ASSERT_NE(h, nullptr);
    // The block is a fixed 256 bytes whatever the text's length.
    EXPECT_EQ(utils().host_get_handle_size(h), 256u);
    EXPECT_EQ(textOf(h), "a * r * s");

    PF_ArbitraryH longer = nullptr;
    // 300 bytes go in and 255 come out, leaving the last byte of the 256 for the terminator.
    NewDefaultData(&inData(), nullptr, nullptr, &longer, std::string(300, 'x'));
    EXPECT_EQ(textOf(longer), std::string(255, 'x'));
    // Zero shows that textOf and NewDefaultData leave no lock behind.
    EXPECT_EQ(host.probes().lockCount(h), 0);

    failNewHandles();
    // A non-null sentinel proves that a failed creation writes null into the output rather than
    // leaving it untouched.
    PF_ArbitraryH none = reinterpret_cast<PF_ArbitraryH>(&host);
    EXPECT_EQ(NewDefaultData(&inData(), nullptr, nullptr, &none, "r"), PF_Err_NONE);
    EXPECT_EQ(none, nullptr);
    // A null output pointer is tolerated and still reports PF_Err_NONE.
    EXPECT_EQ(NewDefaultData(&inData(), nullptr, nullptr, nullptr, "r"), PF_Err_NONE);
    // Both handles were made before the fault was set, so they are real blocks to free.
    for (PF_ArbitraryH made : {h, longer}) utils().host_dispose_handle(made);
}

TEST_F(ColorExpressionData, CallbacksKeepTheTextAndItsHandles) {
    PF_ArbitraryH original = nullptr;
    NewDefaultData(&inData(), nullptr, nullptr, &original, "r");

    // new: the empty text
    PF_ArbitraryH fresh = nullptr;
    auto extra = extraFor(PF_Arbitrary_NEW_FUNC);
    extra.u.new_func_params.arbPH = &fresh;
    call(extra);
    EXPECT_EQ(textOf(fresh), "");

    // copy, then compare: equal; after a change: not equal (never less or more)
    PF_ArbitraryH copy = nullptr;
    extra = extraFor(PF_Arbitrary_COPY_FUNC);
    extra.u.copy_func_params.src_arbH = original;
    extra.u.copy_func_params.dst_arbPH = &copy;
    call(extra);
    EXPECT_EQ(textOf(copy), "r");
    PF_ArbCompareResult result = -1;
    extra = extraFor(PF_Arbitrary_COMPARE_FUNC);
    // Aggregate order is reserved, left handle, right handle, result pointer. The result starts at
    // -1 so that an unwritten result fails the check.
    extra.u.compare_func_params = {nullptr, original, copy, &result};
    call(extra);
    EXPECT_EQ(result, PF_ArbCompare_EQUAL);
    // Writes straight through the handle's master pointer, changing the copy without any callback.
    std::strcpy(static_cast<char*>(*copy), "g");
    // Reuses the same extra, so the comparison runs again on the changed copy.
    call(extra);
    EXPECT_EQ(result, PF_ArbCompare_NOT_EQUAL);

    // interpolation holds the left value
    PF_ArbitraryH between = nullptr;
    extra = extraFor(PF_Arbitrary_INTERP_FUNC);
    // At 0.75 of the way toward the copy ("g"), the result is still the left text "r".
    extra.u.interp_func_params = {nullptr, original, copy, 0.75, &between};
    call(extra);
    EXPECT_EQ(textOf(between), "r");

    // flatten and unflatten round trip
    A_u_long flatSize = 0;
    extra = extraFor(PF_Arbitrary_FLAT_SIZE_FUNC);
    extra.u.flat_size_func_params = {nullptr, original, &flatSize};
    call(extra);
    EXPECT_EQ(flatSize, 256u);
    char flat[256];
    // The 'z' fill makes stale bytes visible if FLATTEN fails to write them.
    std::memset(flat, 'z', sizeof(flat));
    extra = extraFor(PF_Arbitrary_FLATTEN_FUNC);
    extra.u.flatten_func_params = {nullptr, original, sizeof(flat), flat};
    call(extra);
    EXPECT_STREQ(flat, "r");
    PF_ArbitraryH restored = nullptr;
    extra = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    extra.u.unflatten_func_params = {nullptr, sizeof(flat), flat, &restored};
    call(extra);
    EXPECT_EQ(textOf(restored), "r");

    // Each handle made through a callback goes back through DISPOSE; the liveHandles check below
    // proves all five were released.
    for (PF_ArbitraryH h : {original, fresh, copy, between, restored}) {
        extra = extraFor(PF_Arbitrary_DISPOSE_FUNC);
        extra.u.dispose_func_params = {nullptr, h};
        call(extra);
    }
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST_F(ColorExpressionData, UnflattenNeverReadsPastTheStoredBlock) {
    // A stored block without a terminator (a damaged project).
    char flat[8];
    // Eight bytes with no NUL anywhere.
    std::memset(flat, 'q', sizeof(flat));
    PF_ArbitraryH restored = nullptr;
    auto extra = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    extra.u.unflatten_func_params = {nullptr, sizeof(flat), flat, &restored};
    EXPECT_EQ(call(extra), PF_Err_NONE);
    // All eight bytes are kept, and textOf's NUL-bounded read shows that the new block carries its
    // own terminator.
    EXPECT_EQ(textOf(restored), "qqqqqqqq");
    utils().host_dispose_handle(restored);
}

TEST_F(ColorExpressionData, OtherParametersAreIgnored) {
    PF_ArbitraryH fresh = nullptr;
    // Id 17 is not the 36 that call() hands to HandleData.
    auto extra = extraFor(PF_Arbitrary_NEW_FUNC, 17);
    extra.u.new_func_params.arbPH = &fresh;
    EXPECT_EQ(call(extra), PF_Err_NONE);
    // The output stays null and no handle is made for a foreign parameter.
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST_F(ColorExpressionData, FlatteningWritesTheWholeBlockOrNothing) {
    PF_ArbitraryH h = nullptr;
    NewDefaultData(&inData(), nullptr, nullptr, &h, "r + g");

    // The flat size is the block's, whatever the handle.
    for (PF_ArbitraryH of : {h, PF_ArbitraryH{nullptr}}) {
        // Even a null handle reports the full 256 bytes, so a host can size the buffer before
        // flattening.
        A_u_long size = 0;
        auto extra = extraFor(PF_Arbitrary_FLAT_SIZE_FUNC);
        extra.u.flat_size_func_params = {nullptr, of, &size};
        EXPECT_EQ(call(extra), PF_Err_NONE);
        EXPECT_EQ(size, 256u);
    }

    // Stale bytes in the buffer are not stored: the text, then zeros.
    char flat[256];
    std::memset(flat, 'z', sizeof(flat));
    auto extra = extraFor(PF_Arbitrary_FLATTEN_FUNC);
    extra.u.flatten_func_params = {nullptr, h, sizeof(flat), flat};
    EXPECT_EQ(call(extra), PF_Err_NONE);
    EXPECT_STREQ(flat, "r + g");
    // "r + g" is five bytes, so every byte from index 5 to the end must have been overwritten with
    // zero.
    for (std::size_t i = 5; i < sizeof(flat); ++i) ASSERT_EQ(flat[i], 0) << i;

    // A buffer without room for the block would lose the text: refused,
    // nothing written.
    char small[100];
    std::memset(small, 'z', sizeof(small));
    // extra still selects FLATTEN from the earlier call; only the buffer changes, to 100 bytes,
    // short of the 256 needed.
    extra.u.flatten_func_params = {nullptr, h, sizeof(small), small};
    EXPECT_EQ(call(extra), PF_Err_BAD_CALLBACK_PARAM);
    // The first byte is untouched, showing the refusal comes before any write.
    EXPECT_EQ(small[0], 'z');

    // A null value flattens as the empty text.
    extra.u.flatten_func_params = {nullptr, nullptr, sizeof(flat), flat};
    // Flat still holds "r + g" from before, so a zero first byte shows the empty text was written.
    EXPECT_EQ(call(extra), PF_Err_NONE);
    EXPECT_EQ(flat[0], 0);
    utils().host_dispose_handle(h);
}

TEST_F(ColorExpressionData, UnflattenKeepsWholeCharactersWithinTheRoom) {
    // Each case pairs a flat input with the text expected after cutting it to 255 bytes on a
    // character boundary. 254 'x' plus the two-byte é is 256 bytes, and the é would be split, so
    // it is dropped. 252 + 4 = 256 likewise drops the emoji. 251 + 4 = 255 fits whole. An embedded
    // NUL ends the text at "ab".
    struct Case {
        std::string flat;
        std::string text;
    } const cases[] = {
        {std::string(400, 'x'), std::string(255, 'x')},
        {std::string(254, 'x') + "\xC3\xA9", std::string(254, 'x')},
        {std::string(252, 'x') + "\xF0\x9F\x98\x80", std::string(252, 'x')},
        {std::string(251, 'x') + "\xF0\x9F\x98\x80", std::string(251, 'x') + "\xF0\x9F\x98\x80"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (Case const& c : cases) {
        PF_ArbitraryH restored = nullptr;
        auto extra = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
        extra.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(c.flat.size()), c.flat.data(),
                                         &restored};
        EXPECT_EQ(call(extra), PF_Err_NONE);
        // On failure the streamed input size identifies which case broke.
        EXPECT_EQ(textOf(restored), c.text) << c.flat.size();
        utils().host_dispose_handle(restored);
    }
    // The default is cut the same way.
    PF_ArbitraryH h = nullptr;
    // The 256-byte input loses its split é exactly as UNFLATTEN does.
    NewDefaultData(&inData(), nullptr, nullptr, &h, std::string(254, 'x') + "\xC3\xA9");
    EXPECT_EQ(textOf(h), std::string(254, 'x'));
    utils().host_dispose_handle(h);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST_F(ColorExpressionData, ABlockThatCannotBeMadeIsReported) {
    PF_ArbitraryH original = nullptr;
    NewDefaultData(&inData(), nullptr, nullptr, &original, "r");
    // The original was created before the fault, so COPY and INTERP have a real source to read.
    failNewHandles();
    char const flat[] = "g";
    for (PF_FunctionSelector which : {PF_Arbitrary_NEW_FUNC, PF_Arbitrary_COPY_FUNC,
                                      PF_Arbitrary_UNFLATTEN_FUNC, PF_Arbitrary_INTERP_FUNC}) {
        // Sentinel reset for each selector, so each case separately proves that null is written on
        // failure.
        PF_ArbitraryH made = reinterpret_cast<PF_ArbitraryH>(&host);
        auto extra = extraFor(which);
        switch (which) {
            case PF_Arbitrary_NEW_FUNC: extra.u.new_func_params.arbPH = &made; break;
            case PF_Arbitrary_COPY_FUNC: extra.u.copy_func_params = {nullptr, original, &made}; break;
            case PF_Arbitrary_UNFLATTEN_FUNC:
                // A size of 2 covers "g" and its terminator.
                extra.u.unflatten_func_params = {nullptr, 2, flat, &made};
                break;
            // The default branch serves INTERP, the only remaining selector, interpolating the
            // original with itself.
            default: extra.u.interp_func_params = {nullptr, original, original, 0.5, &made}; break;
        }
        EXPECT_EQ(call(extra), PF_Err_OUT_OF_MEMORY) << which;
        EXPECT_EQ(made, nullptr) << which;
    }
    // Clears the fault before freeing, so the host's handle functions behave normally again.
    host.probes().faults().clear();
    utils().host_dispose_handle(original);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST_F(ColorExpressionData, ANullValueReadsAsTheEmptyText) {
    PF_ArbitraryH empty = nullptr;
    PF_ArbitraryH r = nullptr;
    NewDefaultData(&inData(), nullptr, nullptr, &empty, "");
    NewDefaultData(&inData(), nullptr, nullptr, &r, "r");
    // A null handle equals the empty text and another null, but not "r". A real empty block still
    // differs from "r".
    struct Case {
        PF_ArbitraryH a;
        PF_ArbitraryH b;
        PF_ArbCompareResult result;
    } const cases[] = {{nullptr, empty, PF_ArbCompare_EQUAL},
                       {nullptr, nullptr, PF_ArbCompare_EQUAL},
                       {nullptr, r, PF_ArbCompare_NOT_EQUAL},
                       {r, empty, PF_ArbCompare_NOT_EQUAL}};
    for (Case const& c : cases) {
        PF_ArbCompareResult result = -1;
        auto extra = extraFor(PF_Arbitrary_COMPARE_FUNC);
        extra.u.compare_func_params = {nullptr, c.a, c.b, &result};
        EXPECT_EQ(call(extra), PF_Err_NONE);
        EXPECT_EQ(result, c.result);
    }
    PF_ArbitraryH copy = nullptr;
    auto extra = extraFor(PF_Arbitrary_COPY_FUNC);
    // Copying from a null source yields a real block holding the empty text, not a null handle.
    extra.u.copy_func_params = {nullptr, nullptr, &copy};
    EXPECT_EQ(call(extra), PF_Err_NONE);
    EXPECT_EQ(textOf(copy), "");
    // Disposing nothing does nothing.
    extra = extraFor(PF_Arbitrary_DISPOSE_FUNC);
    // Disposing a null handle is accepted and reports no error.
    extra.u.dispose_func_params = {nullptr, nullptr};
    EXPECT_EQ(call(extra), PF_Err_NONE);
    for (PF_ArbitraryH h : {empty, r, copy}) utils().host_dispose_handle(h);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}
