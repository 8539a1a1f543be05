// One-off suite acquisition for code that has no suite handler at hand. A
// failure is reported to the user through the out data's return message.
#ifndef LUMORA_SDK_UTIL_AEFX_SUITE_HELPER_H
#define LUMORA_SDK_UTIL_AEFX_SUITE_HELPER_H

#include "AE_Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

// On failure: *suite is null, `error_stringPC` (or "Couldn't load suite." when
// null) goes into out_data->return_msg with PF_OutFlag_DISPLAY_ERROR_MESSAGE,
// and PF_Err_BAD_CALLBACK_PARAM is returned.
PF_Err AEFX_AcquireSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC, void** suite);

// On failure the message ("Couldn't release suite." when null) is reported the
// same way and PF_Err_BAD_CALLBACK_PARAM is returned.
PF_Err AEFX_ReleaseSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                         const char* error_stringPC);

#ifdef __cplusplus
}
#endif

#endif
