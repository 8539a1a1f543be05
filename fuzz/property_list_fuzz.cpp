// Any bytes as the property list a module exports, read as the host reads it
// when it loads the module: refused with a reason, or accepted. The layout
// is fixed, so an accepted list is exactly the bytes its values build, and
// its version word reads as text.
#include "lumora_host/property_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace lumora::host;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PropertyList pl;
    try {
        pl = parsePropertyList(data, size);
    } catch (const std::runtime_error& e) {
        check(e.what()[0] != '\0');
        return 0;
    }
    std::vector<std::uint8_t> const rebuilt = buildPropertyList(pl);
    check(rebuilt.size() == size && std::memcmp(rebuilt.data(), data, size) == 0);
    check(!versionText(pl.version).empty());
    return 0;
}
