// Rectangle helpers for smart pre-render. A rectangle is empty when it has no
// area (left >= right or top >= bottom); an empty rectangle is the identity of
// the union.
#ifndef LUMORA_SDK_UTIL_SMART_UTILS_H
#define LUMORA_SDK_UTIL_SMART_UTILS_H

#include "AE_Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

PF_Boolean IsEmptyRect(const PF_LRect* r);
void UnionLRect(const PF_LRect* src, PF_LRect* dst);

#ifdef __cplusplus
}
#endif

#endif
