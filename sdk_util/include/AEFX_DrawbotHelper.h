// The four Drawbot suites acquired and released together, and Drawbot
// objects (pens, brushes, fonts, paths) given back when their holder goes.
#ifndef LUMORA_SDK_UTIL_AEFX_DRAWBOT_HELPER_H
#define LUMORA_SDK_UTIL_AEFX_DRAWBOT_HELPER_H

#include "AE_Effect.h"
#include "DrawbotSuite.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DRAWBOT_Suites {
    DRAWBOT_DrawbotSuite1* drawbot_suiteP;
    DRAWBOT_SupplierSuite1* supplier_suiteP;
    DRAWBOT_SurfaceSuite1* surface_suiteP;
    DRAWBOT_PathSuite1* path_suiteP;
} DRAWBOT_Suites;

// All four or none: on a failure the ones acquired are given back, every
// pointer is null and the failure is reported as by AEFX_AcquireSuite.
PF_Err AEFX_AcquireDrawbotSuites(PF_InData* in_data, PF_OutData* out_data, DRAWBOT_Suites* suitesP);
// Gives back all four; answers the first failure.
PF_Err AEFX_ReleaseDrawbotSuites(PF_InData* in_data, PF_OutData* out_data);

#ifdef __cplusplus
}

// Holds one Drawbot object and releases it through the supplier suite.
class DrawbotObject {
public:
    explicit DrawbotObject(DRAWBOT_SupplierSuite1* supplier) : supplier_(supplier) {}
    ~DrawbotObject() { release(); }
    DrawbotObject(DrawbotObject const&) = delete;
    DrawbotObject& operator=(DrawbotObject const&) = delete;

    // Where a supplier call writes the new object.
    DRAWBOT_ObjectRef* put() {
        release();
        return &object_;
    }
    DRAWBOT_ObjectRef get() const { return object_; }
    // Releases the object now; answers the release's error (0 when none held).
    DRAWBOT_Err release() {
        DRAWBOT_Err err = PF_Err_NONE;
        if (object_ != nullptr) err = supplier_->ReleaseObject(object_);
        object_ = nullptr;
        return err;
    }

private:
    DRAWBOT_SupplierSuite1* supplier_;
    DRAWBOT_ObjectRef object_ = nullptr;
};
#endif

#endif
