#include "lumora/custom_data/color_expression_data.h"

#include <algorithm>
#include <cstring>

namespace Lumora::ColorExpressionData {

namespace {

// Copies at most `limit` bytes of `src` up to its terminator into a block of
// DATA_SIZE bytes and terminates it.
void storeText(char* block, char const* src, std::size_t limit) {
    std::size_t const n = strnlen(src, std::min<std::size_t>(limit, MAX_TEXT_LENGTH));
    std::memcpy(block, src, n);
    block[n] = '\0';
}

// The text of a stored block, never read past the block (a block whose
// terminator was lost reads as its first 255 bytes).
std::size_t storedLength(PF_InData* in_data, PF_ArbitraryH h, char const* block) {
    std::size_t limit = MAX_TEXT_LENGTH;
    if (in_data->utils->host_get_handle_size != nullptr) {
        A_u_longlong const size = in_data->utils->host_get_handle_size(h);
        if (size < limit) limit = static_cast<std::size_t>(size);
    }
    return strnlen(block, limit);
}

PF_ArbitraryH newBlock(PF_InData* in_data, char const* text, std::size_t limit) {
    PF_ArbitraryH h = in_data->utils->host_new_handle(DATA_SIZE);
    if (h == nullptr) return nullptr;
    auto* block = static_cast<char*>(in_data->utils->host_lock_handle(h));
    if (block == nullptr) {
        in_data->utils->host_dispose_handle(h);
        return nullptr;
    }
    storeText(block, text, limit);
    in_data->utils->host_unlock_handle(h);
    return h;
}

// A new block holding a copy of the text in `src` (null when none can be made).
PF_ArbitraryH copyOf(PF_InData* in_data, PF_ArbitraryH src) {
    if (src == nullptr) return newBlock(in_data, "", 0);
    auto const* text = static_cast<char const*>(in_data->utils->host_lock_handle(src));
    if (text == nullptr) return newBlock(in_data, "", 0);
    PF_ArbitraryH h = newBlock(in_data, text, storedLength(in_data, src, text));
    in_data->utils->host_unlock_handle(src);
    return h;
}

}  // namespace

PF_Err NewDefaultData(PF_InData* in_data, PF_OutData* /*out_data*/, void* /*unused*/, PF_ArbitraryH* out,
                      std::string const& text) {
    if (out == nullptr) return PF_Err_NONE;
    *out = newBlock(in_data, text.c_str(), text.size());
    return PF_Err_NONE;
}

PF_Err HandleData(PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                  PF_LayerDef* /*output*/, PF_ArbParamsExtra* extra, int id) {
    if (extra == nullptr || extra->id != id) return PF_Err_NONE;
    PF_UtilCallbacks* utils = in_data->utils;
    switch (extra->which_function) {
        case PF_Arbitrary_NEW_FUNC:
            if (extra->u.new_func_params.arbPH != nullptr) {
                *extra->u.new_func_params.arbPH = newBlock(in_data, "", 0);
            }
            break;
        case PF_Arbitrary_DISPOSE_FUNC:
            if (extra->u.dispose_func_params.arbH != nullptr) {
                utils->host_dispose_handle(extra->u.dispose_func_params.arbH);
            }
            break;
        case PF_Arbitrary_COPY_FUNC:
            if (extra->u.copy_func_params.dst_arbPH != nullptr) {
                *extra->u.copy_func_params.dst_arbPH = copyOf(in_data, extra->u.copy_func_params.src_arbH);
            }
            break;
        case PF_Arbitrary_FLAT_SIZE_FUNC: {
            auto& p = extra->u.flat_size_func_params;
            if (p.flat_data_sizePLu != nullptr) {
                *p.flat_data_sizePLu =
                    p.arbH != nullptr ? static_cast<A_u_long>(utils->host_get_handle_size(p.arbH)) : 0;
            }
            break;
        }
        case PF_Arbitrary_FLATTEN_FUNC: {
            auto& p = extra->u.flatten_func_params;
            if (p.arbH == nullptr || p.flat_dataPV == nullptr || p.buf_sizeLu == 0) break;
            auto const* text = static_cast<char const*>(utils->host_lock_handle(p.arbH));
            if (text == nullptr) break;
            std::size_t n = storedLength(in_data, p.arbH, text);
            if (n + 1 > p.buf_sizeLu) n = p.buf_sizeLu - 1;
            std::memcpy(p.flat_dataPV, text, n);
            static_cast<char*>(p.flat_dataPV)[n] = '\0';
            utils->host_unlock_handle(p.arbH);
            break;
        }
        case PF_Arbitrary_UNFLATTEN_FUNC: {
            auto& p = extra->u.unflatten_func_params;
            if (p.arbPH == nullptr) break;
            // Stored projects are outside input: never read past the flat buffer.
            char const* flat = static_cast<char const*>(p.flat_dataPV);
            *p.arbPH = flat != nullptr ? newBlock(in_data, flat, p.buf_sizeLu) : newBlock(in_data, "", 0);
            break;
        }
        case PF_Arbitrary_INTERP_FUNC: {
            auto& p = extra->u.interp_func_params;
            // Texts do not blend: the left value holds until the next keyframe.
            if (p.interpPH != nullptr) *p.interpPH = copyOf(in_data, p.left_arbH);
            break;
        }
        case PF_Arbitrary_COMPARE_FUNC: {
            auto& p = extra->u.compare_func_params;
            if (p.compareP == nullptr) break;
            auto const* a =
                p.a_arbH != nullptr ? static_cast<char const*>(utils->host_lock_handle(p.a_arbH)) : nullptr;
            auto const* b =
                p.b_arbH != nullptr ? static_cast<char const*>(utils->host_lock_handle(p.b_arbH)) : nullptr;
            bool equal = false;
            if (a != nullptr && b != nullptr) {
                std::size_t const na = storedLength(in_data, p.a_arbH, a);
                std::size_t const nb = storedLength(in_data, p.b_arbH, b);
                equal = na == nb && std::memcmp(a, b, na) == 0;
            } else {
                equal = a == b;
            }
            if (a != nullptr) utils->host_unlock_handle(p.a_arbH);
            if (b != nullptr) utils->host_unlock_handle(p.b_arbH);
            *p.compareP = equal ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
            break;
        }
        default: break;
    }
    return PF_Err_NONE;
}

PF_Err HandleEvent(int /*pluginId*/, PF_InData* /*in_data*/, PF_OutData* /*out_data*/,
                   PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/, PF_EventExtra* /*extra*/,
                   int /*index*/) {
    // The parameter's own drawing and edit dialog come with their own work;
    // until then its events pass on untouched.
    return PF_Err_NONE;
}

}  // namespace Lumora::ColorExpressionData
