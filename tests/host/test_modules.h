// Where the host tests find their test modules, and a loaded module's
// control block.
#pragma once

#include "test_module_control.h"

#include <dlfcn.h>

#include <string>

namespace lumora::test {

inline std::string modulePath(const std::string& name) {
    return std::string(LUMORA_TEST_HOST_MODULE_DIR) + "/" + name + ".so";
}

// The control block of test module `name`, which must be loaded already.
inline LuTestControl* control(const std::string& name) {
    void* dl = dlopen(modulePath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) return nullptr;
    auto fn = reinterpret_cast<LuTestControl* (*)()>(dlsym(dl, "LuTestControlBlock"));
    dlclose(dl);
    return fn ? fn() : nullptr;
}

}  // namespace lumora::test
