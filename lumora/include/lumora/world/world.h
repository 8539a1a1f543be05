// Pixel buffers (host worlds) as render code holds them: always through
// std::shared_ptr<World>, so that the last owner's release gives a world the
// framework made or checked out back to the host.
//
// ParameterWorld and NewWorld keep the command's in/out data and suite
// handler: every owner must let go before the command that made them ends.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/world/bpc.h"

#include <memory>

namespace Lumora {

// Wraps a host world without owning it; `world` is null when nothing is
// wrapped.
class World {
public:
    World() = default;
    explicit World(PF_EffectWorld* w) : world(w) {}
    virtual ~World() = default;
    World(World const&) = delete;
    World& operator=(World const&) = delete;

    PF_EffectWorld* world = nullptr;
};

// The layer of a checked-out layer parameter; checked in on destruction.
class ParameterWorld : public World {
public:
    ParameterWorld(PF_InData* in_data, AEGP_SuiteHandler& suites);
    ~ParameterWorld() override;

    // Checks out parameter `index` at `time`. On success `world` points at the
    // layer when it has pixels, else stays null. Answers the checkout's error.
    PF_Err init(int index, A_Time time);

    PF_InData* in_data;
    AEGP_SuiteHandler* suites;
    PF_ParamDef param{};

private:
    bool checkedOut_ = false;
};

// A world the host makes for us (init) and disposes when we let go.
class NewWorld : public World {
public:
    NewWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites);
    ~NewWorld() override;

    // Makes the pixels: 8 and 16 bits through "PF World Suite" v1, float
    // through v2. A second call after success answers 0 and keeps the first
    // world. A bit depth other than 0..2, or a missing v2 suite, answers 516
    // (PF_Err_BAD_CALLBACK_PARAM) and makes nothing. A missing v1 suite throws
    // 516 from the suite handler.
    PF_Err init(Bpc bpc, int width, int height, bool clear);

    PF_InData* in_data;
    PF_OutData* out_data;
    AEGP_SuiteHandler* suites;
    Bpc bpc = BPC_8;
    bool initialized = false;

private:
    PF_EffectWorld record_{};
    // Set when the host made a world in record_ (also one without pixels).
    bool made_ = false;
    // Disposal of 8/16-bit worlds, kept from the suite that made them.
    PF_Err (*disposeWorld_)(PF_ProgPtr, PF_EffectWorld*) = nullptr;
};

// Each answers the host's error (0 = success) and writes its result into the
// caller's pointer as described.

// Checks out the layer pixels of `checkoutId`; `out` wraps the world, or null
// when the checkout failed.
PF_Err getInputWorld(PF_InData* in_data, PF_SmartRenderExtra* extra, int checkoutId,
                     std::shared_ptr<World>& out);
// Checks out the output world; `out` wraps it, or null when the checkout failed.
PF_Err getOutputWorld(PF_InData* in_data, PF_SmartRenderExtra* extra, std::shared_ptr<World>& out);
// A ParameterWorld of parameter `index` at `time`; on failure `out` is unchanged.
PF_Err getParameterWorld(PF_InData* in_data, AEGP_SuiteHandler& suites, int index, A_Time time,
                         std::shared_ptr<World>& out);
// A wrapper of `layer`; answers 0.
PF_Err setExistingWorld(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef& layer,
                        std::shared_ptr<World>& out);
// A NewWorld of the given depth and size; on failure `out` is unchanged.
PF_Err createWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc, int width,
                   int height, bool clear, std::shared_ptr<World>& out);
// A NewWorld of src's size (0 x 0 when src wraps nothing), not cleared, with
// the whole of src copied in by the host. When the world cannot be made the
// error is answered and `dst` is unchanged; otherwise `dst` is the new world
// and the copy's answer is returned.
PF_Err cloneWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc,
                  std::shared_ptr<World> const& src, std::shared_ptr<World>& dst);
// Bit depth of `world` from its pixel format: ARGB32 -> 0, ARGB64 -> 1,
// ARGB128 -> 2; any other format leaves *out unchanged.
PF_Err getBpc(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* world, Bpc* out);

}  // namespace Lumora
