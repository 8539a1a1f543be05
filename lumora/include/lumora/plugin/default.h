// Handlers of the host commands that every effect answers the same way: the
// about box, global setup and global setdown.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#include <cstddef>
#include <cstdint>

namespace Lumora::Default {

struct Version {
    int major;
    int minor;
    int bugFix;
    int stage;  // 3 = release
    int build;
};

// The effect's global data, a 16-byte host handle made at global setup.
struct GlobalData {
    std::int32_t pluginId;  // AEGP plug-in id from the host's registration
    std::int64_t setupTime;
};
static_assert(sizeof(GlobalData) == 16);
static_assert(offsetof(GlobalData, pluginId) == 0);

// The host's version word of a version record.
constexpr A_u_long versionWord(Version const& v) {
    return (static_cast<A_u_long>(v.major & 7) << 19) | (static_cast<A_u_long>(v.minor & 15) << 15) |
           (static_cast<A_u_long>(v.bugFix & 15) << 11) | (static_cast<A_u_long>(v.stage & 3) << 9) |
           static_cast<A_u_long>(v.build & 511);
}

// First and last word of the about notice around the years.
inline constexpr char const* NOTICE_PREFIX = "Copyright";
inline constexpr char const* NOTICE_OWNER = "Lumora";

PF_Err About(char const* name, char const* years, Version const& version, PF_InData* in_data,
             PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err GlobalSetup(Version const& version, int outFlags, int outFlags2, PF_InData* in_data,
                   PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err GlobalSetdown(PF_InData* in_data);
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

// The plug-in id from the global data; false when there is no global data
// (no handle, or a handle without a block).
bool readPluginId(PF_InData* in_data, std::int32_t* pluginId);

}  // namespace Lumora::Default
