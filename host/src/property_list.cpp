/*
 * Reads and writes a fixed list of 12 properties: a 10-byte header (version 1, a zero reserved
 * word, the count 12), then for each property a 16-byte header (vendor code stored as 'MIB8', key
 * stored byte-reversed, zero id, length) and its data, all little-endian. parsePropertyList walks
 * the keys of kKeys in order and throws std::runtime_error with a message naming the first byte
 * that breaks the layout. buildPropertyList writes the same layout from a PropertyList.
 * decodeVersion and versionText unpack a packed version word for display.
 */
#include "lumora_host/property_list.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lumora::host {

namespace {

// The list always holds exactly these twelve properties in this order; parsing rejects any other
// count, and building writes all twelve.
constexpr int kCount = 12;
// Header: u16 version at 0, u32 reserved at 2, u32 count at 6. Property header: vendor code, key,
// u32 id, u32 length, four bytes each.
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kPropHeaderSize = 16;
// Keys in their required order, as written (each is stored byte-reversed).
constexpr const char* kKeys[kCount] = {"kind", "name", "catg", "8664", "ePVR", "eSVR",
                                       "eVER", "eINF", "eGLO", "eGL2", "eMNA", "aeFL"};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Little-endian: the bytes 01 02 00 00 give 0x00000201 = 513.
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// reversed("kind") gives "dnik", the form in which keys are both compared and written.
std::string reversed(const char* key) {
    std::string s(key);
    return {s.rbegin(), s.rend()};
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0.
std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

std::string hex(uint32_t w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

void checkZero(const uint8_t* p, std::size_t n, const char* key) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) fail(std::string("property '") + key + "': padding byte is not zero");
    }
}

// A length byte n, then n characters, then zero padding to padded(1 + n). For "Blur", n = 4, so
// len must be 8 and three zero bytes follow. A len of 0 is rejected before p[0] is read.
std::string pascalText(const uint8_t* p, uint32_t len, const char* key) {
    if (len == 0) fail(std::string("property '") + key + "': empty text");
    std::size_t n = p[0];
    if (len != padded(1 + n)) {
        fail(std::string("property '") + key + "': length " + std::to_string(len) +
             " does not fit a text of " + std::to_string(n) + " characters (expected " +
             std::to_string(padded(1 + n)) + ")");
    }
    // Cannot underflow: len equals padded(1 + n), which is at least 1 + n.
    checkZero(p + 1 + n, len - 1 - n, key);
    std::string s(reinterpret_cast<const char*>(p + 1), n);
    if (s.find('\0') != std::string::npos) fail(std::string("property '") + key + "': text holds a NUL byte");
    return s;
}

}  // namespace

// Five fields in VersionWord's declaration order: 3 bits from bit 19, 4 from bit 15, 4 from bit
// 11, 2 from bit 9, and 9 from bit 0. Bits above 21 are dropped, so 0x00080000 gives 1, 0, 0, 0,
// 0.
VersionWord decodeVersion(uint32_t w) {
    return {(w >> 19) & 7u, (w >> 15) & 15u, (w >> 11) & 15u, (w >> 9) & 3u, w & 511u};
}

// Formats as "a.b.c (stage name, build n)", for example "1.2.0 (release, build 5)".
std::string versionText(uint32_t word) {
    static const char* const kStages[] = {"development", "alpha", "beta", "release"};
    VersionWord v = decodeVersion(word);
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.bugfix) + " (" +
           kStages[v.stage] + ", build " + std::to_string(v.build) + ")";
}

PropertyList parsePropertyList(const uint8_t* b, std::size_t size) {
    // A null or short buffer is rejected before any byte is read, so the header reads below stay
    // inside it.
    if (b == nullptr || size < kHeaderSize) {
        fail("property list is " + std::to_string(size) + " bytes, shorter than its 10-byte header");
    }
    if (size > kMaxPropertyListSize) fail("property list is larger than 64 KiB");
    if (u16(b) != 1) fail("property list version is " + std::to_string(u16(b)) + ", expected 1");
    if (u32(b + 2) != 0) fail("property list reserved word is not 0");
    uint32_t count = u32(b + 6);
    if (count != kCount) fail("property list has " + std::to_string(count) + " properties, expected 12");

    PropertyList pl;
    // Offset of the next property header. Every advance is checked against size first, so size -
    // at never wraps.
    std::size_t at = kHeaderSize;
    for (int i = 0; i < kCount; ++i) {
        const char* key = kKeys[i];
        if (size - at < kPropHeaderSize) {
            fail(std::string("property list is truncated at property ") + std::to_string(i + 1) + " ('" +
                 key + "')");
        }
        const uint8_t* p = b + at;
        if (std::memcmp(p, "MIB8", 4) != 0) {
            fail(std::string("property ") + std::to_string(i + 1) + " has vendor code '" +
                 std::string(reinterpret_cast<const char*>(p), 4) + "', expected '8BIM' (stored 'MIB8')");
        }
        std::string stored(reinterpret_cast<const char*>(p + 4), 4);
        if (stored != reversed(key)) {
            std::string got(stored.rbegin(), stored.rend());
            fail("property " + std::to_string(i + 1) + " is '" + got + "', expected '" + key + "'");
        }
        if (u32(p + 8) != 0) fail(std::string("property '") + key + "': id is not 0");
        uint32_t len = u32(p + 12);
        at += kPropHeaderSize;
        bool isInfo = std::strcmp(key, "eINF") == 0;
        // eINF declares length 2 but occupies 4 bytes (its value and two zero bytes). Every other
        // property occupies exactly len bytes, which must be a multiple of 4.
        std::size_t span = isInfo ? 4 : len;  // eINF's two padding bytes are not counted
        if (isInfo ? len != 2 : len % 4 != 0) {
            fail(std::string("property '") + key + "': length " + std::to_string(len) +
                 (isInfo ? " is not 2" : " is not a multiple of 4"));
        }
        // Checked before d is used: the whole span must lie inside the buffer.
        if (size - at < span) fail(std::string("property list is truncated inside property '") + key + "'");
        const uint8_t* d = b + at;
        // Used for the single-word properties: each must have length exactly 4.
        auto word = [&]() {
            if (len != 4)
                fail(std::string("property '") + key + "': length " + std::to_string(len) + ", expected 4");
            return u32(d);
        };
        // Cases go by position, so they must stay in step with kKeys.
        switch (i) {
            case 0:
                if (len != 4 || std::memcmp(d, "TKFe", 4) != 0) fail("property 'kind' is not 'eFKT'");
                break;
            case 1: pl.name = pascalText(d, len, key); break;
            case 2: pl.category = pascalText(d, len, key); break;
            // A NUL-terminated name padded to 4 bytes. "Main" (n = 4) needs len 8. memchr stays
            // within len, and checkZero from d + n covers the terminator and the padding.
            case 3: {
                const void* nul = std::memchr(d, 0, len);
                if (nul == nullptr) fail("property '8664': entry point name is not NUL-terminated");
                std::size_t n = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - d);
                if (n == 0) fail("property '8664': entry point name is empty");
                if (len != padded(n + 1)) {
                    fail("property '8664': length " + std::to_string(len) + ", expected " +
                         std::to_string(padded(n + 1)));
                }
                checkZero(d + n, len - n, key);
                pl.entryPoint.assign(reinterpret_cast<const char*>(d), n);
                break;
            }
            case 4: pl.pluginVersion = word(); break;
            case 5: pl.specVersion = word(); break;
            case 6: pl.version = word(); break;
            case 7:
                pl.info = u16(d);
                checkZero(d + 2, 2, key);
                break;
            case 8: pl.outFlags = word(); break;
            case 9: pl.outFlags2 = word(); break;
            case 10: pl.matchName = pascalText(d, len, key); break;
            case 11: pl.aeFlags = word(); break;
        }
        at += span;
    }
    // Any bytes left after the twelfth property are rejected.
    if (at != size) fail("property list has " + std::to_string(size - at) + " bytes after its last property");
    // Version values are checked only after the whole layout parses, so structural errors are
    // reported first.
    if (pl.pluginVersion != 2) fail("property 'ePVR' is " + hex(pl.pluginVersion) + ", expected 0x00000002");
    if (pl.specVersion != 0x0001000D)
        fail("property 'eSVR' is " + hex(pl.specVersion) + ", expected 0x0001000D");
    return pl;
}

// Mirrors the parser's layout with zero ids and zero padding. It does not check pluginVersion or
// specVersion, so a list built from other values fails to parse back.
std::vector<uint8_t> buildPropertyList(const PropertyList& pl) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The header is 10 bytes and each property header is 16, so data starts at 2 mod 4. Padding to
    // 2 mod 4 rounds the data up to a multiple of 4. For example, "ab" ends at 29 and pads to 30:
    // 4 data bytes, which is padded(3).
    auto pad = [&]() {
        while (out.size() % 4 != 2) out.push_back(0);
    };  // data starts at 2 mod 4
    put16(1);
    put32(0);
    put32(kCount);
    auto prop = [&](const char* key, uint32_t len) {
        out.insert(out.end(), {'M', 'I', 'B', '8'});
        std::string r = reversed(key);
        out.insert(out.end(), r.begin(), r.end());
        put32(0);
        put32(len);
    };
    auto text = [&](const char* key, const std::string& s) {
        prop(key, static_cast<uint32_t>(padded(1 + s.size())));
        out.push_back(static_cast<uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        pad();
    };
    prop("kind", 4);
    out.insert(out.end(), {'T', 'K', 'F', 'e'});
    text("name", pl.name);
    text("catg", pl.category);
    prop("8664", static_cast<uint32_t>(padded(pl.entryPoint.size() + 1)));
    out.insert(out.end(), pl.entryPoint.begin(), pl.entryPoint.end());
    out.push_back(0);
    pad();
    prop("ePVR", 4);
    put32(pl.pluginVersion);
    prop("eSVR", 4);
    put32(pl.specVersion);
    prop("eVER", 4);
    put32(pl.version);
    // Declared as length 2 but followed by 4 bytes, matching the parser's span for eINF.
    prop("eINF", 2);
    put16(pl.info);
    put16(0);
    prop("eGLO", 4);
    put32(pl.outFlags);
    prop("eGL2", 4);
    put32(pl.outFlags2);
    text("eMNA", pl.matchName);
    prop("aeFL", 4);
    put32(pl.aeFlags);
    return out;
}

}  // namespace lumora::host
