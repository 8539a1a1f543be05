/*
 * Acquires and releases host suites through the basic suite in `in_data`, and turns any failure
 * into `PF_Err_BAD_CALLBACK_PARAM` plus a message the host is asked to display. Both entry points
 * share `report`, which puts the caller's error text, or a default one, into `out_data`.
 */
#include "AEFX_SuiteHelper.h"

#include "SPBasic.h"

#include <cstring>

namespace {

// Copies at most `PF_MAX_EFFECT_MSG_LEN` characters and then writes a terminator at that index,
// because `strncpy` adds none when the message fills the count. The flag asks the host to show the
// text, and nothing happens without `out_data`.
void report(PF_OutData* out_data, const char* message) {
    if (out_data == nullptr) return;
    std::strncpy(out_data->return_msg, message, PF_MAX_EFFECT_MSG_LEN);
    out_data->return_msg[PF_MAX_EFFECT_MSG_LEN] = '\0';
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

}  // namespace

PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC, void** suite) {
    // Clearing `*suite` first means the caller sees null on every failure below.
    if (suite == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *suite = nullptr;
    const SPBasicSuite* basic = in_data != nullptr ? in_data->pica_basicP : nullptr;
    const void* found = nullptr;
    // A missing basic suite, a missing `AcquireSuite` entry, an error code and a null suite all
    // count as the same failure.
    if (basic == nullptr || basic->AcquireSuite == nullptr ||
        basic->AcquireSuite(name, version, &found) != kSPNoError || found == nullptr) {
        report(out_data, error_stringPC != nullptr ? error_stringPC : "Couldn't load suite.");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *suite = const_cast<void*>(found);
    return PF_Err_NONE;
}

PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC) {
    const SPBasicSuite* basic = in_data != nullptr ? in_data->pica_basicP : nullptr;
    if (basic == nullptr || basic->ReleaseSuite == nullptr ||
        basic->ReleaseSuite(name, version) != kSPNoError) {
        report(out_data, error_stringPC != nullptr ? error_stringPC : "Couldn't release suite.");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}
