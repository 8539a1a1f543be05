// An effect instance's lifetime, time, downsampling, layer bounds and in-data,
// and the host's table of live instances that effect_ref and layer handles
// lead back to.
#include "lumora_host/instance.h"

#include "host_private.h"
#include "instance_suites.h"
#include "lumora_host/text.h"
#include "references.h"

#include <algorithm>

namespace lumora::host {

// ---- the host's table of live instances --------------------------------------

void HostTables::attach(EffectInstance* inst) { instances_.insert(inst); }
void HostTables::detach(EffectInstance* inst) { instances_.erase(inst); }

// The cast does not dereference effect_ref; membership in the table decides whether it names a
// live instance, so a stale or foreign ref yields null.
EffectInstance* HostTables::instanceFor(PF_ProgPtr effect_ref) const {
    auto* inst = reinterpret_cast<EffectInstance*>(effect_ref);
    return instances_.count(inst) ? inst : nullptr;
}

EffectInstance* HostTables::instanceForLayer(AEGP_LayerH layer) const {
    // Linear scan; the first instance whose layer handle matches wins.
    for (EffectInstance* i : instances_) {
        if (InstanceSuites(*i).layerHandle() == layer) return i;
    }
    return nullptr;
}

// ---- construction -------------------------------------------------------------

EffectInstance::EffectInstance(Module& module, LayerSpec layer) : EffectInstance(module.host(), layer) {
    // If the name conversion throws, the destructor still runs and detaches the instance.
    module_ = &module;
    effectName_ = utf16FromUtf8(module.properties().name);
}

EffectInstance::EffectInstance(Host& host, LayerSpec layer) : host_(host), layer_(layer) {
    // 1 << 15 is 32768, so 32768x1 passes and 0x100 throws; the check precedes attach, so a
    // rejected instance never enters the table.
    if (layer.width <= 0 || layer.height <= 0 || layer.width > (1 << 15) || layer.height > (1 << 15)) {
        throw HostError("layer size " + std::to_string(layer.width) + "x" + std::to_string(layer.height) +
                        " is outside 1..32768");
    }
    comp_ = CompositionSpec{layer.width, layer.height,
                            centredPlacement(layer.width, layer.height, layer.width, layer.height)};
    tablesOf(host_).attach(this);
}

EffectInstance::~EffectInstance() {
    // Values are released while the instance is still attached, so its effect_ref still resolves;
    // the table entry goes last.
    dropPendingPreRender();
    disposeArbitrary();
    input_ = World();
    output_ = World();
    tablesOf(host_).references().forget(this);
    tablesOf(host_).detach(this);
}

Module& EffectInstance::module() const {
    if (module_ == nullptr) throw HostError("this instance is on the host alone and has no module");
    return *module_;
}

Module& EffectInstance::commandModule(const char* command) const {
    if (module_ == nullptr) {
        throw HostError(std::string("an instance with no module cannot send ") + command);
    }
    return *module_;
}

// ---- time, downsampling, bounds --------------------------------------------------

namespace {

A_long ceilScaled(A_long v, PF_RationalScale s) {
    // Ceiling of v * num / den in 64-bit so the product cannot overflow; e.g. 1001 at 1/2 gives
    // (1001 + 1) / 2 = 501.
    long long num = static_cast<long long>(v) * s.num;
    long long den = s.den;
    return static_cast<A_long>((num + den - 1) / den);
}

}  // namespace

void EffectInstance::setTime(A_long current, A_long step, A_u_long scale) {
    // Refused before any field changes; seconds are later computed by dividing by the scale.
    if (scale == 0) throw HostError("time scale must not be 0");
    currentTime_ = current;
    timeStep_ = step;
    timeScale_ = scale;
}

void EffectInstance::setDownsample(PF_RationalScale x, PF_RationalScale y) {
    // Each factor needs 0 < num <= den: 1/2 passes, 3/2 and 0/1 throw, so downsampled bounds never
    // exceed the full layer.
    if (x.num <= 0 || y.num <= 0 || x.den == 0 || y.den == 0 || static_cast<A_u_long>(x.num) > x.den ||
        static_cast<A_u_long>(y.num) > y.den) {
        throw HostError("downsample factors must be in (0, 1]");
    }
    dsx_ = x;
    dsy_ = y;
}

PF_Rect EffectInstance::layerBounds() const {
    return PF_Rect{0, 0, ceilScaled(layer_.width, dsx_), ceilScaled(layer_.height, dsy_)};
}

PF_Rect EffectInstance::contentBounds() const {
    // Content in full-resolution pixels is floored at left and top and ceiled at right and bottom,
    // then clipped to the layer bounds: left 3 and right 7 at 1/2 give 1 and 4.
    PF_Rect b = layerBounds();
    if (!content_) return b;
    auto lo = [](A_long v, PF_RationalScale s) {  // floor(v * s)
        long long n = static_cast<long long>(v) * s.num, d = s.den;
        // Division truncates toward zero, so negatives round away from it to reach the floor: -3
        // at 1/2 gives -2.
        return static_cast<A_long>(n >= 0 ? n / d : -((-n + d - 1) / d));
    };
    auto hi = [](A_long v, PF_RationalScale s) {  // ceil(v * s)
        long long n = static_cast<long long>(v) * s.num, d = s.den;
        return static_cast<A_long>(n >= 0 ? (n + d - 1) / d : -((-n) / d));
    };
    PF_Rect r{std::max(lo(content_->left, dsx_), b.left), std::max(lo(content_->top, dsy_), b.top),
              std::min(hi(content_->right, dsx_), b.right), std::min(hi(content_->bottom, dsy_), b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) r = PF_Rect{0, 0, 0, 0};
    return r;
}

// ---- in-data ------------------------------------------------------------------------

PF_InData EffectInstance::makeInData() const {
    PF_InData in = baseInData(tablesOf(host_), module_ ? module_->globalData() : nullptr);
    in.inter = interactCallbacks();
    in.effect_ref = effectRef();
    // The layer at index 0 plus each added parameter: three added parameters give 4.
    in.num_params = params_.size() + 1;
    in.current_time = currentTime_;
    in.time_step = timeStep_;
    in.local_time_step = timeStep_;
    in.time_scale = timeScale_;
    // Full-resolution size, while extent_hint is the downsampled bounds.
    in.width = layer_.width;
    in.height = layer_.height;
    in.extent_hint = layerBounds();
    in.downsample_x = dsx_;
    in.downsample_y = dsy_;
    return in;
}

PF_SmartRenderCallbacks EffectInstance::smartRenderCallbacks() const {
    // Every instance hands out the same table; the callbacks find their instance through
    // effect_ref.
    return lumora::host::smartRenderCallbacks();
}

}  // namespace lumora::host
