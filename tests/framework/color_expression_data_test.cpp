#include "lumora/custom_data/color_expression_data.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Lumora::ColorExpressionData;
using lumora::test::FakeHost;

namespace {

std::string textOf(FakeHost& host, PF_ArbitraryH h) {
    auto const* block = static_cast<char const*>(host.utils.host_lock_handle(h));
    std::string text(block, strnlen(block, DATA_SIZE));
    host.utils.host_unlock_handle(h);
    return text;
}

PF_Err call(FakeHost& host, PF_ArbParamsExtra& extra) {
    return HandleData(&host.in_data, nullptr, nullptr, nullptr, &extra, 36);
}

PF_ArbParamsExtra extraFor(PF_FunctionSelector which, A_long id = 36) {
    PF_ArbParamsExtra extra;
    std::memset(&extra, 0, sizeof(extra));
    extra.id = id;
    extra.which_function = which;
    return extra;
}

}  // namespace

TEST(ColorExpressionData, DefaultKeepsFirst255Bytes) {
    FakeHost host;
    PF_ArbitraryH h = nullptr;
    EXPECT_EQ(NewDefaultData(&host.in_data, nullptr, nullptr, &h, "a * r * s"), PF_Err_NONE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host.utils.host_get_handle_size(h), 256u);
    EXPECT_EQ(textOf(host, h), "a * r * s");

    PF_ArbitraryH longer = nullptr;
    NewDefaultData(&host.in_data, nullptr, nullptr, &longer, std::string(300, 'x'));
    EXPECT_EQ(textOf(host, longer), std::string(255, 'x'));
    EXPECT_EQ(host.lockCount(h), 0);

    host.failNewHandle = true;
    PF_ArbitraryH none = reinterpret_cast<PF_ArbitraryH>(&host);
    EXPECT_EQ(NewDefaultData(&host.in_data, nullptr, nullptr, &none, "r"), PF_Err_NONE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(NewDefaultData(&host.in_data, nullptr, nullptr, nullptr, "r"), PF_Err_NONE);
}

TEST(ColorExpressionData, CallbacksKeepTheTextAndItsHandles) {
    FakeHost host;
    PF_ArbitraryH original = nullptr;
    NewDefaultData(&host.in_data, nullptr, nullptr, &original, "r");

    // new: the empty text
    PF_ArbitraryH fresh = nullptr;
    auto extra = extraFor(PF_Arbitrary_NEW_FUNC);
    extra.u.new_func_params.arbPH = &fresh;
    call(host, extra);
    EXPECT_EQ(textOf(host, fresh), "");

    // copy, then compare: equal; after a change: not equal (never less or more)
    PF_ArbitraryH copy = nullptr;
    extra = extraFor(PF_Arbitrary_COPY_FUNC);
    extra.u.copy_func_params.src_arbH = original;
    extra.u.copy_func_params.dst_arbPH = &copy;
    call(host, extra);
    EXPECT_EQ(textOf(host, copy), "r");
    PF_ArbCompareResult result = -1;
    extra = extraFor(PF_Arbitrary_COMPARE_FUNC);
    extra.u.compare_func_params = {nullptr, original, copy, &result};
    call(host, extra);
    EXPECT_EQ(result, PF_ArbCompare_EQUAL);
    std::strcpy(static_cast<char*>(*copy), "g");
    call(host, extra);
    EXPECT_EQ(result, PF_ArbCompare_NOT_EQUAL);

    // interpolation holds the left value
    PF_ArbitraryH between = nullptr;
    extra = extraFor(PF_Arbitrary_INTERP_FUNC);
    extra.u.interp_func_params = {nullptr, original, copy, 0.75, &between};
    call(host, extra);
    EXPECT_EQ(textOf(host, between), "r");

    // flatten and unflatten round trip
    A_u_long flatSize = 0;
    extra = extraFor(PF_Arbitrary_FLAT_SIZE_FUNC);
    extra.u.flat_size_func_params = {nullptr, original, &flatSize};
    call(host, extra);
    EXPECT_EQ(flatSize, 256u);
    char flat[256];
    std::memset(flat, 'z', sizeof(flat));
    extra = extraFor(PF_Arbitrary_FLATTEN_FUNC);
    extra.u.flatten_func_params = {nullptr, original, sizeof(flat), flat};
    call(host, extra);
    EXPECT_STREQ(flat, "r");
    PF_ArbitraryH restored = nullptr;
    extra = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    extra.u.unflatten_func_params = {nullptr, sizeof(flat), flat, &restored};
    call(host, extra);
    EXPECT_EQ(textOf(host, restored), "r");

    for (PF_ArbitraryH h : {original, fresh, copy, between, restored}) {
        extra = extraFor(PF_Arbitrary_DISPOSE_FUNC);
        extra.u.dispose_func_params = {nullptr, h};
        call(host, extra);
    }
    EXPECT_EQ(host.liveHandles(), 0);
}

TEST(ColorExpressionData, UnflattenNeverReadsPastTheStoredBlock) {
    FakeHost host;
    // A stored block without a terminator (a damaged project).
    char flat[8];
    std::memset(flat, 'q', sizeof(flat));
    PF_ArbitraryH restored = nullptr;
    auto extra = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    extra.u.unflatten_func_params = {nullptr, sizeof(flat), flat, &restored};
    EXPECT_EQ(call(host, extra), PF_Err_NONE);
    EXPECT_EQ(textOf(host, restored), "qqqqqqqq");
}

TEST(ColorExpressionData, OtherParametersAreIgnored) {
    FakeHost host;
    PF_ArbitraryH fresh = nullptr;
    auto extra = extraFor(PF_Arbitrary_NEW_FUNC, 17);
    extra.u.new_func_params.arbPH = &fresh;
    EXPECT_EQ(call(host, extra), PF_Err_NONE);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(host.liveHandles(), 0);
}
