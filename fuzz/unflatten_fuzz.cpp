// Any bytes as a stored block of the colour-expression parameter, as a
// project hands them to unflatten; then everything that reads a value: the
// text kept must be within the room, terminated, a prefix of the block, and
// survive flatten and unflatten unchanged.
#include "lumora/custom_data/color_expression_data.h"
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/probes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace Lumora::ColorExpressionData;

namespace {

constexpr int ID = 36;

PF_ArbParamsExtra extraFor(PF_FunctionSelector which) {
    PF_ArbParamsExtra x;
    std::memset(&x, 0, sizeof x);
    x.id = ID;
    x.which_function = which;
    return x;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Our host, made once before the first input: in-data with its handle
// callbacks, from an instance on the host alone. Its call log stays off, or
// it would keep every call of every input.
struct Run {
    Run() : bare(host), in_data(bare.probes().makeInData()) { host.probes().log().setEnabled(false); }
    lumora::host::Host host;
    lumora::host::EffectInstance bare;
    PF_InData in_data;
};

Run* run = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Run once;
    run = &once;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumora::host::Host& host = run->host;
    PF_InData& in_data = run->in_data;
    PF_UtilCallbacks& utils = *in_data.utils;
    auto call = [&](PF_ArbParamsExtra& x) { return HandleData(&in_data, nullptr, nullptr, nullptr, &x, ID); };

    PF_ArbitraryH value = nullptr;
    PF_ArbParamsExtra x = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    x.u.unflatten_func_params = {nullptr, static_cast<A_u_long>(size), data, &value};
    check(call(x) == PF_Err_NONE && value != nullptr);

    auto const* block = static_cast<const char*>(utils.host_lock_handle(value));
    std::size_t const n = strnlen(block, DATA_SIZE);
    check(n <= MAX_TEXT_LENGTH);
    check(n <= size && std::memcmp(block, data, n) == 0);
    std::string const text(block, n);
    utils.host_unlock_handle(value);

    char flat[DATA_SIZE];
    x = extraFor(PF_Arbitrary_FLATTEN_FUNC);
    x.u.flatten_func_params = {nullptr, value, sizeof flat, flat};
    check(call(x) == PF_Err_NONE);
    check(std::string(flat, strnlen(flat, sizeof flat)) == text);

    PF_ArbitraryH again = nullptr;
    x = extraFor(PF_Arbitrary_UNFLATTEN_FUNC);
    x.u.unflatten_func_params = {nullptr, sizeof flat, flat, &again};
    check(call(x) == PF_Err_NONE);
    PF_ArbCompareResult result = PF_ArbCompare_NOT_EQUAL;
    x = extraFor(PF_Arbitrary_COMPARE_FUNC);
    x.u.compare_func_params = {nullptr, value, again, &result};
    check(call(x) == PF_Err_NONE && result == PF_ArbCompare_EQUAL);

    PF_ArbitraryH copy = nullptr;
    x = extraFor(PF_Arbitrary_COPY_FUNC);
    x.u.copy_func_params = {nullptr, again, &copy};
    check(call(x) == PF_Err_NONE);
    PF_ArbitraryH fromText = nullptr;
    check(NewDefaultData(&in_data, nullptr, nullptr, &fromText,
                         std::string(reinterpret_cast<const char*>(data), size)) == PF_Err_NONE);

    for (PF_ArbitraryH h : {value, again, copy, fromText}) {
        x = extraFor(PF_Arbitrary_DISPOSE_FUNC);
        x.u.dispose_func_params = {nullptr, h};
        call(x);
    }
    check(host.probes().liveHandles() == 0);
    return 0;
}
