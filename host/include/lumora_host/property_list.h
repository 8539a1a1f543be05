// The property list a module carries: a fixed sequence of twelve tagged
// properties describing the effect (kind, names, category, entry point,
// versions and out-flag words).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::host {

struct PropertyList {
    std::string name;  // display name
    std::string category;
    std::string entryPoint;      // exported function the host calls
    std::string matchName;       // stable identity of the effect
    uint32_t pluginVersion = 0;  // ePVR
    uint32_t specVersion = 0;    // eSVR
    uint32_t version = 0;        // eVER
    uint16_t info = 0;           // eINF
    uint32_t outFlags = 0;       // eGLO
    uint32_t outFlags2 = 0;      // eGL2
    uint32_t aeFlags = 0;        // aeFL
};

// Decoded eVER word.
struct VersionWord {
    unsigned major, minor, bugfix, stage, build;
};
VersionWord decodeVersion(uint32_t word);
// "1.0.0" plus " (release, build 1)" style stage text.
std::string versionText(uint32_t word);

// The largest list the host reads.
inline constexpr std::size_t kMaxPropertyListSize = 64 * 1024;

// Parses and checks the layout of a list (header, count, vendor codes, keys
// and their order, lengths, padding, fixed values). Throws std::runtime_error
// describing the first problem found.
PropertyList parsePropertyList(const uint8_t* bytes, std::size_t size);

// Builds the bytes of a list in the same layout (used by tests and tools).
std::vector<uint8_t> buildPropertyList(const PropertyList& pl);

}  // namespace lumora::host
