/*
 * Acquires the four Drawbot suites in the order of a fixed table of names and versions, and gives
 * them back from the same table. Acquisition is all-or-nothing: on a failure, the suites already
 * acquired are released and the caller's record is cleared. Release walks the whole table even
 * after an error and answers the first failure.
 */
#include "AEFX_DrawbotHelper.h"

#include "AEFX_SuiteHelper.h"

namespace {

struct DrawbotSuite {
    const char* name;
    int32_t version;
};

// The order is the contract: position 0 to 3 becomes the draw, supplier, surface and path fields.
constexpr DrawbotSuite kDrawbotSuites[] = {
    {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
    {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
    {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version1},
    {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
};
constexpr int kDrawbotSuiteCount = sizeof(kDrawbotSuites) / sizeof(kDrawbotSuites[0]);

}  // namespace

PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suitesP) {
    if (suitesP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Zeroed, so a slot that is never filled stays null.
    void* found[kDrawbotSuiteCount] = {};
    for (int i = 0; i < kDrawbotSuiteCount; ++i) {
        PF_Err const err = AEFX_AcquireSuite(in_data, out_data, kDrawbotSuites[i].name,
                                             kDrawbotSuites[i].version, nullptr, &found[i]);
        if (err != PF_Err_NONE) {
            // Only the suites before i are released, since suite i itself failed; if the surface
            // suite (i = 2) fails, draw and supplier are given back.
            for (int k = 0; k < i; ++k) {
                AEFX_ReleaseSuite(in_data, out_data, kDrawbotSuites[k].name, kDrawbotSuites[k].version,
                                  nullptr);
            }
            *suitesP = DRAWBOT_Suites{};
            return err;
        }
    }
    suitesP->drawbot_suiteP = static_cast<DRAWBOT_DrawbotSuite1*>(found[0]);
    suitesP->supplier_suiteP = static_cast<DRAWBOT_SupplierSuite1*>(found[1]);
    suitesP->surface_suiteP = static_cast<DRAWBOT_SurfaceSuite1*>(found[2]);
    suitesP->path_suiteP = static_cast<DRAWBOT_PathSuite1*>(found[3]);
    return PF_Err_NONE;
}

PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data) {
    PF_Err first = PF_Err_NONE;
    // Every suite is released even after an error, so a single failure does not leave the rest
    // acquired.
    for (DrawbotSuite const& s : kDrawbotSuites) {
        PF_Err const err = AEFX_ReleaseSuite(in_data, out_data, s.name, s.version, nullptr);
        // Stays at the first failure: if supplier and surface both fail, the supplier's error is
        // the one returned.
        if (first == PF_Err_NONE) first = err;
    }
    return first;
}
