/*
 * Hands out host suites by slot. Each suite is acquired from the basic suite the first time it is
 * asked for and kept in `suites_` until the handler is destroyed. `kSuiteNames` gives the name and
 * version for each `Slot` value, so one index serves both acquiring and releasing. Every typed
 * getter goes through `fetch`, which throws instead of returning null. The destructor releases
 * only the slots that `fetch` filled.
 */
#include "AEGP_SuiteHandler.h"

namespace {

// One row of the slot table, holding the name and version passed to both `AcquireSuite` and
// `ReleaseSuite`.
struct SuiteName {
    const char* name;
    int32_t version;
};

// Order follows AEGP_SuiteHandler::Slot.
constexpr SuiteName kSuiteNames[] = {
    {kPFHandleSuite, kPFHandleSuiteVersion2},
    {kPFWorldSuite, kPFWorldSuiteVersion1},
    {kPFWorldSuite, kPFWorldSuiteVersion2},
    {kPFIterate8Suite, kPFIterate8SuiteVersion1},
    {kPFSampling8Suite, kPFSamplingSuiteVersion1},
    {kPFSampling16Suite, kPFSamplingSuiteVersion1},
    {kPFSamplingFloatSuite, kPFSamplingSuiteVersion1},
    {kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion13},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion9},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion2},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion3},
    {kAEGPMemorySuite, kAEGPMemorySuiteVersion1},
    {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1},
    {kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1},
};

}  // namespace

// Only stores the basic suite pointer; no suite is acquired here, so a handler nobody asks
// anything of makes no host calls.
AEGP_SuiteHandler::AEGP_SuiteHandler(const SPBasicSuite* pica_basicP) : pica_(pica_basicP) {}

AEGP_SuiteHandler::~AEGP_SuiteHandler() {
    // Without a basic suite or its `ReleaseSuite` entry, nothing is released.
    if (pica_ == nullptr || pica_->ReleaseSuite == nullptr) return;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A non-null slot was filled by a successful `fetch`, so each acquired suite is released
        // once, with the same name and version it was acquired with.
        if (suites_[slot] != nullptr) {
            pica_->ReleaseSuite(kSuiteNames[slot].name, kSuiteNames[slot].version);
        }
    }
}

// Acquires the suite for `slot` on first use and caches it, so later calls return the cached
// pointer with no host call. It assigns to `suites_` inside a const method, so that member has to
// be mutable. `slot` indexes `kSuiteNames` and `suites_` directly and must be below `kSlotCount`.
void* AEGP_SuiteHandler::fetch(Slot slot) const {
    if (suites_[slot] == nullptr) {
        const void* suite = nullptr;
        if (pica_ == nullptr || pica_->AcquireSuite == nullptr ||
            pica_->AcquireSuite(kSuiteNames[slot].name, kSuiteNames[slot].version, &suite) != kSPNoError ||
            suite == nullptr) {
            // Failure is signalled by throwing `MissingSuiteError` as an int, which callers must
            // catch. Nothing is cached on failure, so a later call tries the host again.
            throw static_cast<int>(MissingSuiteError);
        }
        // Caching only on success is what lets the destructor release exactly what was acquired.
        suites_[slot] = suite;
    }
    return const_cast<void*>(suites_[slot]);
}

// Each getter casts the untyped pointer from `fetch` to its slot's suite type. For example,
// `kWorld1` and `kWorld2` are separate slots for two versions of one suite name, acquired and
// released independently.
PF_HandleSuite2* AEGP_SuiteHandler::HandleSuite2() const {
    return static_cast<PF_HandleSuite2*>(fetch(kHandle2));
}
PF_WorldSuite1* AEGP_SuiteHandler::WorldSuite1() const {
    return static_cast<PF_WorldSuite1*>(fetch(kWorld1));
}
PF_WorldSuite2* AEGP_SuiteHandler::WorldSuite2() const {
    return static_cast<PF_WorldSuite2*>(fetch(kWorld2));
}
PF_Iterate8Suite1* AEGP_SuiteHandler::Iterate8Suite1() const {
    return static_cast<PF_Iterate8Suite1*>(fetch(kIterate8_1));
}
PF_Sampling8Suite1* AEGP_SuiteHandler::Sampling8Suite1() const {
    return static_cast<PF_Sampling8Suite1*>(fetch(kSampling8_1));
}
PF_Sampling16Suite1* AEGP_SuiteHandler::Sampling16Suite1() const {
    return static_cast<PF_Sampling16Suite1*>(fetch(kSampling16_1));
}
PF_SamplingFloatSuite1* AEGP_SuiteHandler::SamplingFloatSuite1() const {
    return static_cast<PF_SamplingFloatSuite1*>(fetch(kSamplingFloat_1));
}
PF_WorldTransformSuite1* AEGP_SuiteHandler::WorldTransformSuite1() const {
    return static_cast<PF_WorldTransformSuite1*>(fetch(kWorldTransform1));
}
AEGP_UtilitySuite7* AEGP_SuiteHandler::UtilitySuite7() const {
    return static_cast<AEGP_UtilitySuite7*>(fetch(kUtility7));
}
AEGP_UtilitySuite11* AEGP_SuiteHandler::UtilitySuite11() const {
    return static_cast<AEGP_UtilitySuite11*>(fetch(kUtility11));
}
AEGP_PFInterfaceSuite1* AEGP_SuiteHandler::PFInterfaceSuite1() const {
    return static_cast<AEGP_PFInterfaceSuite1*>(fetch(kPFInterface1));
}
AEGP_LayerSuite13* AEGP_SuiteHandler::LayerSuite13() const {
    return static_cast<AEGP_LayerSuite13*>(fetch(kLayer13));
}
PF_ParamUtilsSuite2* AEGP_SuiteHandler::ParamUtilsSuite2() const {
    return static_cast<PF_ParamUtilsSuite2*>(fetch(kParamUtils2));
}
AEGP_StreamSuite9* AEGP_SuiteHandler::StreamSuite9() const {
    return static_cast<AEGP_StreamSuite9*>(fetch(kStream9));
}
AEGP_DynamicStreamSuite5* AEGP_SuiteHandler::DynamicStreamSuite5() const {
    return static_cast<AEGP_DynamicStreamSuite5*>(fetch(kDynamicStream5));
}
AEGP_EffectSuite2* AEGP_SuiteHandler::EffectSuite2() const {
    return static_cast<AEGP_EffectSuite2*>(fetch(kEffect2));
}
AEGP_EffectSuite3* AEGP_SuiteHandler::EffectSuite3() const {
    return static_cast<AEGP_EffectSuite3*>(fetch(kEffect3));
}
AEGP_MemorySuite1* AEGP_SuiteHandler::MemorySuite1() const {
    return static_cast<AEGP_MemorySuite1*>(fetch(kMemory1));
}
PF_EffectCustomUISuite1* AEGP_SuiteHandler::EffectCustomUISuite1() const {
    return static_cast<PF_EffectCustomUISuite1*>(fetch(kEffectCustomUI1));
}
PF_EffectCustomUIOverlayThemeSuite1* AEGP_SuiteHandler::EffectCustomUIOverlayThemeSuite1() const {
    return static_cast<PF_EffectCustomUIOverlayThemeSuite1*>(fetch(kEffectCustomUIOverlayTheme1));
}
