// AEGP_ExecuteScript of "AEGP Utility Suite" 11: the script runs in the
// host's script engine; its value, or its error message, comes back as
// NUL-terminated UTF-8 in a new memory handle (the value without its
// terminator when the engine is told so).
#include "host_private.h"
#include "lumora_host/script_engine.h"

namespace lumora::host {

using detail::callErr;

A_Err executeScript(AEGP_PluginID id, const A_char* script, A_Boolean platformEncoding,
                    AEGP_MemHandle* resultPH0, AEGP_MemHandle* errorPH0) {
    return callErr("AEGP_ExecuteScript", {id, platformEncoding}, script ? script : "",
                   [&](HostTables& h) -> PF_Err {
                       if (resultPH0 != nullptr) *resultPH0 = nullptr;
                       if (errorPH0 != nullptr) *errorPH0 = nullptr;
                       if (script == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
                       std::string result;
                       std::string message;
                       PF_Err const err = h.scripts().run(script, result, message);
                       std::string const& text = err == PF_Err_NONE ? result : message;
                       AEGP_MemHandle* out = err == PF_Err_NONE ? resultPH0 : errorPH0;
                       if (out != nullptr) {
                           bool const terminated = err != PF_Err_NONE || h.scripts().terminatesResults();
                           *out = newMemHandleWith(h, text.c_str(), text.size() + (terminated ? 1 : 0));
                           if (*out == nullptr && err == PF_Err_NONE) return PF_Err_OUT_OF_MEMORY;
                       }
                       return err;
                   });
}

}  // namespace lumora::host
