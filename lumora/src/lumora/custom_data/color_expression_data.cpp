// The colour-expression parameter's value: its default, and the host's
// arbitrary-data callbacks over it.
#include "lumora/custom_data/color_expression_data.h"

#include "stored_text.h"

#include <cstring>
#include <string>

namespace Lumora::ColorExpressionData {

namespace {

using detail::newText;
using detail::readText;

// A new block holding the text `src` holds (the empty text for a null
// handle or one that cannot be locked).
PF_ArbitraryH copyOf(PF_UtilCallbacks* utils, PF_ArbitraryH src) {
    std::string text;
    readText(utils, src, text);
    return newText(utils, text.data(), text.size());
}

// Makes a block into `out`; a block that cannot be made is the host's
// out-of-memory error.
template <class Make>
PF_Err makeInto(PF_ArbitraryH* out, Make&& make) {
    if (out == nullptr) return PF_Err_NONE;
    *out = make();
    return *out != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

PF_Err flatten(PF_UtilCallbacks* utils, PF_ArbitraryH h, A_u_long size, void* flat) {
    if (flat == nullptr) return PF_Err_NONE;
    // A buffer without room for the whole block would lose the text.
    if (size < static_cast<A_u_long>(DATA_SIZE)) return PF_Err_BAD_CALLBACK_PARAM;
    std::string text;
    readText(utils, h, text);
    // The whole block: the text, then zeros (a project stores no stale bytes).
    std::memset(flat, 0, DATA_SIZE);
    std::memcpy(flat, text.data(), text.size());
    return PF_Err_NONE;
}

PF_ArbCompareResult compare(PF_UtilCallbacks* utils, PF_ArbitraryH a, PF_ArbitraryH b) {
    std::string ta;
    std::string tb;
    readText(utils, a, ta);
    readText(utils, b, tb);
    return ta == tb ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
}

}  // namespace

PF_Err NewDefaultData(PF_InData* in_data, PF_OutData* /*out_data*/, void* /*unused*/, PF_ArbitraryH* out,
                      std::string const& text) {
    if (out == nullptr) return PF_Err_NONE;
    *out = newText(in_data->utils, text.data(), text.size());
    return PF_Err_NONE;
}

PF_Err HandleData(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                  PF_LayerDef* /*output*/, PF_ArbParamsExtra* extra, int id) {
    if (extra == nullptr || extra->id != id) return PF_Err_NONE;
    PF_UtilCallbacks* utils = in_data->utils;
    switch (extra->which_function) {
        case PF_Arbitrary_NEW_FUNC:
            return makeInto(extra->u.new_func_params.arbPH, [&] { return newText(utils, "", 0); });
        case PF_Arbitrary_DISPOSE_FUNC:
            if (extra->u.dispose_func_params.arbH != nullptr) {
                utils->host_dispose_handle(extra->u.dispose_func_params.arbH);
            }
            return PF_Err_NONE;
        case PF_Arbitrary_COPY_FUNC: {
            auto& p = extra->u.copy_func_params;
            return makeInto(p.dst_arbPH, [&] { return copyOf(utils, p.src_arbH); });
        }
        case PF_Arbitrary_FLAT_SIZE_FUNC:
            if (extra->u.flat_size_func_params.flat_data_sizePLu != nullptr) {
                *extra->u.flat_size_func_params.flat_data_sizePLu = DATA_SIZE;
            }
            return PF_Err_NONE;
        case PF_Arbitrary_FLATTEN_FUNC: {
            auto& p = extra->u.flatten_func_params;
            return flatten(utils, p.arbH, p.buf_sizeLu, p.flat_dataPV);
        }
        case PF_Arbitrary_UNFLATTEN_FUNC: {
            // Stored projects are outside input: up to the terminator, never
            // past the flat buffer, at most the text's room.
            auto& p = extra->u.unflatten_func_params;
            auto const* flat = static_cast<char const*>(p.flat_dataPV);
            return makeInto(p.arbPH, [&] {
                return flat != nullptr ? newText(utils, flat, p.buf_sizeLu) : newText(utils, "", 0);
            });
        }
        case PF_Arbitrary_INTERP_FUNC: {
            // Texts do not blend: the left value holds until the next keyframe.
            auto& p = extra->u.interp_func_params;
            return makeInto(p.interpPH, [&] { return copyOf(utils, p.left_arbH); });
        }
        case PF_Arbitrary_COMPARE_FUNC: {
            auto& p = extra->u.compare_func_params;
            if (p.compareP != nullptr) *p.compareP = compare(utils, p.a_arbH, p.b_arbH);
            return PF_Err_NONE;
        }
        default: return PF_Err_NONE;
    }
}

}  // namespace Lumora::ColorExpressionData
