// Arbitrary-data values through the module's own functions, as a host
// stores, reloads, copies, compares and interpolates them: the host never
// looks inside a value.
#include "lumora_host/instance.h"

#include "host_private.h"

namespace lumora::host {

namespace {

// A flat form larger than this is taken for a module's mistake.
constexpr A_u_long kMaxFlatSize = A_u_long{1} << 24;

// Never returns: the error names the parameter and the module's PF_Err code.
[[noreturn]] void moduleFailed(const PF_ParamDef& def, const char* what, PF_Err err) {
    throw HostError(std::string("the module's ") + what + " of \"" + def.name + "\" failed with error " +
                    std::to_string(err));
}

}  // namespace

PF_ArbParamsExtra EffectInstance::arbitraryExtra(int index, PF_FunctionSelector which) {
    const PF_ArbitraryDef& a = params_.as<ArbitraryParam>(index).definition().u.arb_d;
    // Zero-initialised, so fields a selector does not use stay null; only id, selector and refcon
    // come from the definition.
    PF_ArbParamsExtra x{};
    x.id = a.id;
    x.which_function = which;
    // Every selector's record starts with the refcon.
    x.u.new_func_params.refconPV = a.refconPV;
    return x;
}

PF_Err EffectInstance::copyArbitrary(int index, PF_ArbitraryH src, PF_ArbitraryH* out) {
    // out is cleared before the call, so if the module fails without writing, the caller holds
    // null and disposeArbitrary skips it.
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_COPY_FUNC);
    *out = nullptr;
    x.u.copy_func_params.src_arbH = src;
    x.u.copy_func_params.dst_arbPH = out;
    return sendArbitrary(x);
}

PF_Err EffectInstance::interpolateArbitrary(int index, const ArbitraryParam::Sample& s, PF_ArbitraryH* out) {
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_INTERP_FUNC);
    *out = nullptr;
    x.u.interp_func_params.left_arbH = s.left;
    x.u.interp_func_params.right_arbH = s.right;
    x.u.interp_func_params.tF = s.f;
    x.u.interp_func_params.interpPH = out;
    return sendArbitrary(x);
}

PF_Err EffectInstance::disposeArbitrary(int index, PF_ArbitraryH h) {
    // A null handle costs no module call, so callers may dispose unconditionally.
    if (h == nullptr) return PF_Err_NONE;
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_DISPOSE_FUNC);
    x.u.dispose_func_params.arbH = h;
    return sendArbitrary(x);
}

void EffectInstance::storeArbitrary(int index, PF_ArbitraryH h, std::optional<Time> at) {
    // On success the parameter owns h and returns the handles it no longer holds, which are
    // disposed after; if set throws, h is disposed here so it does not leak, and the error
    // propagates.
    ArbitraryParam& p = params_.as<ArbitraryParam>(index);
    std::vector<PF_ArbitraryH> dropped;
    try {
        dropped = p.set(h, at);
    } catch (...) {
        disposeArbitrary(index, h);
        throw;
    }
    for (PF_ArbitraryH old : dropped) disposeArbitrary(index, old);
}

void EffectInstance::interpolateValues(std::vector<PF_ParamDef>& defs,
                                       std::vector<std::pair<int, PF_ArbitraryH>>& made) {
    // setTime keeps the scale non-zero; 48 at scale 24 reads at 2.0 seconds.
    double const seconds = static_cast<double>(currentTime_) / static_cast<double>(timeScale_);
    // Index 0 is the layer, so defs must have at least size + 1 entries.
    for (int i = 1; i <= params_.size(); ++i) {
        ArbitraryParam* p = params_.find<ArbitraryParam>(i);
        if (p == nullptr) continue;
        ArbitraryParam::Sample const s = p->sample(seconds);
        // Only a time between keys gets an interpolated value; other defs keep what they already
        // hold.
        if (!s.between) continue;
        PF_ArbitraryH h = nullptr;
        // A failure leaves h null, and the def then carries null.
        interpolateArbitrary(i, s, &h);
        // made lists the handles the caller must dispose later.
        if (h != nullptr) made.emplace_back(i, h);
        defs[static_cast<std::size_t>(i)].u.arb_d.value = h;
    }
}

std::vector<char> EffectInstance::flattenValue(int index, Time t) {
    ArbitraryParam& p = params_.as<ArbitraryParam>(index);
    const PF_ParamDef& def = p.definition();
    // A zero time scale reads at 0 seconds.
    ArbitraryParam::Sample const s = p.sample(t.scale ? static_cast<double>(t.value) / t.scale : 0.0);
    PF_ArbitraryH h = s.held;
    PF_ArbitraryH made = nullptr;
    if (s.between) {
        if (PF_Err err = interpolateArbitrary(index, s, &made)) moduleFailed(def, "interpolation", err);
        h = made;
    }
    // Disposes only the interpolated handle on every exit, throws included, never the held one,
    // which stays with the parameter; errors are swallowed because a destructor must not throw
    // during unwinding.
    struct GiveBack {
        EffectInstance& self;
        int index;
        PF_ArbitraryH h;
        ~GiveBack() {
            try {
                self.disposeArbitrary(index, h);
            } catch (...) {
            }
        }
    } giveBack{*this, index, made};
    if (h == nullptr) throw HostError(std::string("\"") + def.name + "\" holds no value to store");

    // Two steps: the module reports the size, which is capped at 1 << 24 bytes, then flattens into
    // a buffer of exactly that size; a size of 0 gives an empty vector.
    A_u_long size = 0;
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_FLAT_SIZE_FUNC);
    x.u.flat_size_func_params.arbH = h;
    x.u.flat_size_func_params.flat_data_sizePLu = &size;
    if (PF_Err err = sendArbitrary(x)) moduleFailed(def, "flat size", err);
    if (size > kMaxFlatSize) {
        throw HostError(std::string("the module's flat size of \"") + def.name + "\" is " +
                        std::to_string(size) + " bytes, more than the host stores");
    }
    std::vector<char> flat(size, static_cast<char>(0xCD));
    x = arbitraryExtra(index, PF_Arbitrary_FLATTEN_FUNC);
    x.u.flatten_func_params.arbH = h;
    x.u.flatten_func_params.buf_sizeLu = size;
    x.u.flatten_func_params.flat_dataPV = flat.data();
    if (PF_Err err = sendArbitrary(x)) moduleFailed(def, "flatten", err);
    return flat;
}

void EffectInstance::restoreValue(int index, const std::vector<char>& flat, std::optional<Time> at) {
    // The cap is checked before the module sees the buffer.
    const PF_ParamDef& def = params_.as<ArbitraryParam>(index).definition();
    if (flat.size() > kMaxFlatSize)
        throw HostError("a stored value of " + std::to_string(flat.size()) + " bytes");
    PF_ArbitraryH h = nullptr;
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_UNFLATTEN_FUNC);
    x.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(flat.size());
    x.u.unflatten_func_params.flat_dataPV = flat.data();
    x.u.unflatten_func_params.arbPH = &h;
    PF_Err const err = sendArbitrary(x);
    if (err != PF_Err_NONE) {
        // Whatever the module may have made before failing is disposed; a null handle is skipped.
        disposeArbitrary(index, h);
        moduleFailed(def, "unflatten", err);
    }
    if (h == nullptr)
        throw HostError(std::string("the module's unflatten of \"") + def.name + "\" made no value");
    // storeArbitrary takes ownership of h, disposing it itself if the store throws.
    storeArbitrary(index, h, at);
}

bool EffectInstance::sameValue(int index, PF_ArbitraryH a, PF_ArbitraryH b) {
    // Preset to not-equal, so a module that succeeds without writing the result counts as
    // different; only an EQUAL answer returns true.
    PF_ArbCompareResult result = PF_ArbCompare_NOT_EQUAL;
    PF_ArbParamsExtra x = arbitraryExtra(index, PF_Arbitrary_COMPARE_FUNC);
    x.u.compare_func_params.a_arbH = a;
    x.u.compare_func_params.b_arbH = b;
    x.u.compare_func_params.compareP = &result;
    if (PF_Err err = sendArbitrary(x)) moduleFailed(params_.at(index).definition(), "compare", err);
    return result == PF_ArbCompare_EQUAL;
}

}  // namespace lumora::host
