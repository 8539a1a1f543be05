// Property list parsing: a good list round-trips; each kind of damage is
// rejected with a message that says what is wrong.
#include "lumora_host/property_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace lumora::host;

namespace {

// The lengths of these strings set where kName, kCatg and kEntry fall and the 290-byte size
// checked below, so changing any of them moves every offset the damage cases use.
PropertyList stretchLike() {
    PropertyList pl;
    pl.name = "LumoraStretch";
    pl.category = "Lumora";
    pl.entryPoint = "EntryPointFunc";
    pl.matchName = "LumoraStretch";
    pl.pluginVersion = 2;
    pl.specVersion = 0x0001000D;
    pl.version = 0x00080601;
    pl.outFlags = 0x06008000;
    pl.outFlags2 = 0x00001400;
    pl.aeFlags = 8;
    return pl;
}

// Offsets in the stretch-like list.
constexpr std::size_t kName = 10 + 16 + 4 + 16;  // data of 'name'
// With kName = 46 these give kCatg = 78, kEntry = 102 and kEntryLen = 98; the damage cases treat
// the 16 bytes before each data start as holding the vendor code at -16, the key at -12 and the
// length word at -4.
constexpr std::size_t kCatg = kName + 16 + 16;   // data of 'catg'
constexpr std::size_t kEntry = kCatg + 8 + 16;   // data of '8664'
constexpr std::size_t kEntryLen = kEntry - 4;    // its length word

TEST(PropertyList, StretchLayoutRoundTrips) {
    std::vector<uint8_t> b = buildPropertyList(stretchLike());
    // A fixed total of 290 bytes pins the whole layout, so any change to the builder's padding
    // shows here before the offset-based cases fail.
    ASSERT_EQ(b.size(), 290u);
    EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 18), "MIB8dnik");
    EXPECT_EQ(std::string(b.begin() + 26, b.begin() + 30), "TKFe");
    PropertyList pl = parsePropertyList(b.data(), b.size());
    EXPECT_EQ(pl.name, "LumoraStretch");
    EXPECT_EQ(pl.matchName, "LumoraStretch");
    EXPECT_EQ(pl.category, "Lumora");
    EXPECT_EQ(pl.entryPoint, "EntryPointFunc");
    EXPECT_EQ(pl.outFlags, 0x06008000u);
    EXPECT_EQ(pl.outFlags2, 0x00001400u);
    EXPECT_EQ(versionText(pl.version), "1.0.0 (release, build 1)");
}

TEST(PropertyList, DamageIsRejectedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Each case damages one spot of a fresh copy of the good list; message only has to appear
    // somewhere inside the error text.
    const Case cases[] = {
        {"truncated", [](auto& b) { b.resize(200); }, "truncated"},
        {"header only", [](auto& b) { b.resize(9); }, "shorter than its 10-byte header"},
        {"trailing bytes", [](auto& b) { b.push_back(0); }, "after its last property"},
        {"version", [](auto& b) { b[0] = 2; }, "version is 2"},
        {"count", [](auto& b) { b[6] = 11; }, "11 properties"},
        {"vendor", [](auto& b) { b[kCatg - 16] = 'X'; }, "vendor code"},
        {"key order", [](auto& b) { b[kCatg - 12] = 'x'; }, "expected 'catg'"},
        {"kind", [](auto& b) { b[26] = 'X'; }, "'eFKT'"},
        {"name length", [](auto& b) { b[kName] = 20; }, "does not fit a text"},
        {"name padding", [](auto& b) { b[kName + 15] = 1; }, "padding byte"},
        {"entry unterminated",
         [](auto& b) {
             // "EntryPointFunc" is 14 characters, so its NUL sits at byte 14; overwriting bytes 14
             // and 15 leaves the 16-byte field with no terminator.
             for (int i = 14; i < 16; ++i) b[kEntry + i] = 'x';
         },
         "not NUL-terminated"},
        {"entry length", [](auto& b) { b[kEntryLen] = 20; }, "length 20"},
        {"odd length", [](auto& b) { b[kEntryLen] = 15; }, "not a multiple of 4"},
        {"spec version", [](auto& b) { b[kEntry + 16 + 16 + 4 + 16] = 0x0E; }, "eSVR"},
    };
    const std::vector<uint8_t> good = buildPropertyList(stretchLike());
    for (const Case& c : cases) {
        // A copy per case keeps one case's damage from leaking into the next.
        std::vector<uint8_t> b = good;
        c.damage(b);
        try {
            parsePropertyList(b.data(), b.size());
            // Reaching here means no exception was thrown; an exception that is not a
            // runtime_error escapes the loop and fails the whole test.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(PropertyList, VersionWordDecodes) {
    // The shifts put build at bit 0, stage at 9, bugfix at 11, minor at 15 and major at 19; values
    // this small stay clear of the neighbouring field.
    VersionWord v = decodeVersion((2u << 19) | (3u << 15) | (4u << 11) | (1u << 9) | 17u);
    EXPECT_EQ(v.major, 2u);
    EXPECT_EQ(v.minor, 3u);
    EXPECT_EQ(v.bugfix, 4u);
    EXPECT_EQ(v.stage, 1u);
    EXPECT_EQ(v.build, 17u);
}

}  // namespace
