/*
 * The basic suite: the host's directory of function tables ("suites"),
 * fetched by quoted name and version.
 */
#ifndef LUMORA_SDK_SPBASIC_H
#define LUMORA_SDK_SPBASIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;
#define kSPNoError 0
#define kSPSuiteNotFoundError 0x214E4F53 /* '!NOS' */

typedef struct SPBasicSuite {
    /* Fills *suite with the function table of the named suite and version and
     * counts one acquisition; an unknown name or version is an error and leaves
     * *suite null. */
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    /* Gives back one acquisition. */
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
    /* Non-zero when the two names are equal. */
    int32_t (*IsEqual)(const char* token1, const char* token2);
} SPBasicSuite;

#ifdef __cplusplus
}
#endif

#endif
