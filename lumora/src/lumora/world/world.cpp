/*
 * Wraps pixel worlds behind shared World pointers. Borrowed worlds, such as smart-render input and
 * output or an existing layer def, are wrapped as they are. ParameterWorld checks out a layer
 * parameter and checks it back in when it is destroyed. NewWorld allocates a world of the
 * requested depth and disposes it through the same suite that made it. The factory functions set
 * out only after init succeeds, except cloneWorld, which sets dst before it copies the pixels.
 */
#include "lumora/world/world.h"

#include "AEFX_SuiteHelper.h"
#include "AE_EffectSuites.h"

namespace Lumora {

namespace {

char const kLoadMessage[] = "Couldn't load suite.";
char const kReleaseMessage[] = "Couldn't release suite.";

}  // namespace

// ---- ParameterWorld ------------------------------------------------------------

ParameterWorld::ParameterWorld(PF_InData* in, AEGP_SuiteHandler& s) : in_data(in), suites(&s) {}

ParameterWorld::~ParameterWorld() {
    // Checks in only after a successful checkout, and only if the host callback exists.
    if (checkedOut_ && in_data->inter.checkin_param != nullptr) {
        in_data->inter.checkin_param(in_data->effect_ref, &param);
    }
}

PF_Err ParameterWorld::init(int index, A_Time time) {
    // A second init keeps the first checkout and ignores its index and time.
    if (checkedOut_) return PF_Err_NONE;
    PF_Err const err = in_data->inter.checkout_param(in_data->effect_ref, index, time.value,
                                                     in_data->time_step, time.scale, &param);
    if (err != PF_Err_NONE) return err;
    checkedOut_ = true;
    // world points at the checked-out layer only when it has pixel data; otherwise it is left as
    // the constructor set it.
    if (param.u.ld.data != nullptr) world = &param.u.ld;
    return PF_Err_NONE;
}

// ---- NewWorld --------------------------------------------------------------------

NewWorld::NewWorld(PF_InData* in, PF_OutData* out, AEGP_SuiteHandler& s)
    : World(nullptr), in_data(in), out_data(out), suites(&s) {
    // world points at this object's own record, so it stays valid only while this NewWorld lives.
    world = &record_;
}

NewWorld::~NewWorld() {
    // There is nothing to dispose when init never succeeded and the record holds no pixels.
    if (!made_ && record_.data == nullptr) return;
    // A destructor must not throw: the host would see the process end.
    try {
        // A float world came from PF_WorldSuite2, so that suite is acquired again to dispose it.
        // 8- and 16-bit worlds use the dispose_world pointer saved when they were made.
        if (bpc == BPC_FLOAT) {
            void* suite = nullptr;
            if (AEFX_AcquireSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kLoadMessage,
                                  &suite) == PF_Err_NONE) {
                try {
                    static_cast<PF_WorldSuite2*>(suite)->PF_DisposeWorld(in_data->effect_ref, &record_);
                } catch (...) {
                }
                AEFX_ReleaseSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kReleaseMessage);
            }
        } else if (disposeWorld_ != nullptr) {
            disposeWorld_(in_data->effect_ref, &record_);
        }
    } catch (...) {
    }
}

PF_Err NewWorld::init(Bpc depth, int width, int height, bool clear) {
    // init runs once; later calls succeed without changing depth or size.
    if (initialized) return PF_Err_NONE;
    // bpc is recorded before allocation, so the destructor picks the dispose path that matches the
    // suite used.
    bpc = depth;
    PF_Err err = PF_Err_NONE;
    switch (depth) {
        case BPC_8:
        case BPC_16: {
            PF_WorldSuite1 const* suite = suites->WorldSuite1();
            PF_NewWorldFlags flags = clear ? PF_NewWorldFlag_CLEAR_PIXELS : PF_NewWorldFlag_NONE;
            // BPC_16 adds the deep-pixels flag to the same suite call; BPC_8 uses only the
            // optional clear flag.
            if (depth == BPC_16) flags |= PF_NewWorldFlag_DEEP_PIXELS;
            err = suite->new_world(in_data->effect_ref, width, height, flags, &record_);
            if (err == PF_Err_NONE) disposeWorld_ = suite->dispose_world;
            break;
        }
        case BPC_FLOAT: {
            void* suite = nullptr;
            err = AEFX_AcquireSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kLoadMessage,
                                    &suite);
            if (err != PF_Err_NONE) return err;
            err = static_cast<PF_WorldSuite2*>(suite)->PF_NewWorld(
                in_data->effect_ref, width, height, clear ? 1 : 0, PF_PixelFormat_ARGB128, &record_);
            // A failed release is reported to the user by the helper; the world
            // itself is good.
            AEFX_ReleaseSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kReleaseMessage);
            break;
        }
        // Any other depth is refused before anything is allocated, and made_ stays false.
        default: return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (err != PF_Err_NONE) return err;
    made_ = true;
    initialized = true;
    return PF_Err_NONE;
}

// ---- free functions ------------------------------------------------------------------

PF_Err getInputWorld(PF_InData* in_data, PF_SmartRenderExtra* extra, int checkoutId,
                     std::shared_ptr<World>& out) {
    PF_EffectWorld* w = nullptr;
    PF_Err const err = extra->cb->checkout_layer_pixels(in_data->effect_ref, checkoutId, &w);
    // out is replaced even when checkout fails, and then wraps a null world.
    out = std::make_shared<World>(err == PF_Err_NONE ? w : nullptr);
    return err;
}

PF_Err getOutputWorld(PF_InData* in_data, PF_SmartRenderExtra* extra, std::shared_ptr<World>& out) {
    PF_EffectWorld* w = nullptr;
    PF_Err const err = extra->cb->checkout_output(in_data->effect_ref, &w);
    out = std::make_shared<World>(err == PF_Err_NONE ? w : nullptr);
    return err;
}

PF_Err getParameterWorld(PF_InData* in_data, AEGP_SuiteHandler& suites, int index, A_Time time,
                         std::shared_ptr<World>& out) {
    auto world = std::make_shared<ParameterWorld>(in_data, suites);
    PF_Err const err = world->init(index, time);
    // On failure out keeps its old value, and the new object's destructor undoes any partial
    // state.
    if (err == PF_Err_NONE) out = std::move(world);
    return err;
}

PF_Err setExistingWorld(PF_InData*, AEGP_SuiteHandler&, PF_LayerDef& layer, std::shared_ptr<World>& out) {
    out = std::make_shared<World>(&layer);
    return PF_Err_NONE;
}

PF_Err createWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc, int width,
                   int height, bool clear, std::shared_ptr<World>& out) {
    auto world = std::make_shared<NewWorld>(in_data, out_data, suites);
    PF_Err const err = world->init(bpc, width, height, clear);
    if (err == PF_Err_NONE) out = std::move(world);
    return err;
}

PF_Err cloneWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc,
                  std::shared_ptr<World> const& src, std::shared_ptr<World>& dst) {
    // A null src gives a 0 by 0 world.
    PF_EffectWorld* const from = src ? src->world : nullptr;
    auto world = std::make_shared<NewWorld>(in_data, out_data, suites);
    PF_Err const err = world->init(bpc, from ? from->width : 0, from ? from->height : 0, false);
    if (err != PF_Err_NONE) return err;
    // dst is assigned before the copy, so it holds the new world even when the copy fails.
    dst = world;
    return in_data->utils->copy(in_data->effect_ref, from, world->world, nullptr, nullptr);
}

PF_Err getBpc(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* world, Bpc* out) {
    void* suite = nullptr;
    PF_Err err =
        AEFX_AcquireSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kLoadMessage, &suite);
    if (err != PF_Err_NONE) return err;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    err = static_cast<PF_WorldSuite2*>(suite)->PF_GetPixelFormat(world, &format);
    if (err == PF_Err_NONE) {
        switch (format) {
            // ARGB128 maps to float, ARGB64 to 16-bit and ARGB32 to 8-bit; any other format leaves
            // *out untouched.
            case PF_PixelFormat_ARGB128: *out = BPC_FLOAT; break;
            case PF_PixelFormat_ARGB64: *out = BPC_16; break;
            case PF_PixelFormat_ARGB32: *out = BPC_8; break;
            default: break;
        }
    }
    PF_Err const released =
        AEFX_ReleaseSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kReleaseMessage);
    // A format error takes priority over a release error.
    return err != PF_Err_NONE ? err : released;
}

}  // namespace Lumora
