/*
 * Checks the property-list bytes that makePropertyList builds at compile time against a string
 * built at run time. Each property is the same four-byte tag, a key given reversed, a zero word, a
 * little-endian length word and the data, padded to a multiple of four. The list is a 10-byte
 * preamble followed by twelve properties. The module name appears twice, and the version words
 * differ per module. Only the name and one word change between modules, so the sizes differ only
 * by the padded name lengths.
 */
#include "lumora/plugin/property_list.h"

#include <gtest/gtest.h>

#include <string>

using namespace Lumora::Plugin;

namespace {

// The expected bytes, assembled independently of the compile-time builder.
std::string le32(std::uint32_t v) {
    // Little-endian: 0x00001400 becomes the bytes 00 14 00 00.
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
// The header is 16 bytes. The declared length is passed apart from the data: the two data bytes of
// "FNIe" declare 2 and are padded to 4, and the 15 entry-point bytes declare 16.
std::string prop(std::string const& reversedKey, std::string const& data, std::uint32_t length) {
    std::string out = "MIB8" + reversedKey + le32(0) + le32(length) + data;
    while (out.size() % 4 != 0) out.push_back('\0');
    return out;
}
std::string pascal(std::string const& reversedKey, std::string const& text) {
    // A single length byte, then the text, with the declared length rounded up to four: 13
    // characters make 14 bytes, declared as 16.
    std::string data = std::string(1, static_cast<char>(text.size())) + text;
    std::uint32_t length = static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
    return prop(reversedKey, data, length);
}
std::string expected(std::string const& name, std::uint32_t glo) {
    std::string out("\x01\x00\x00\x00\x00\x00\x0c\x00\x00\x00", 10);
    out += prop("dnik", "TKFe", 4);
    out += pascal("eman", name);
    out += pascal("gtac", "Lumora");
    out += prop("4668", std::string("EntryPointFunc\0", 15), 16);
    out += prop("RVPe", le32(2), 4);
    out += prop("RVSe", std::string("\x0d\x00\x01\x00", 4), 4);
    out += prop("REVe", le32(0x00080601), 4);
    out += prop("FNIe", std::string("\0\0", 2), 2);
    out += prop("OLGe", le32(glo), 4);
    out += prop("2LGe", le32(0x00001400), 4);
    out += pascal("ANMe", name);
    out += prop("LFea", le32(8), 4);
    return out;
}

template <std::size_t N>
std::string asString(std::array<std::uint8_t, N> const& bytes) {
    return std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(PropertyList, BytesOfEveryModule) {
    constexpr auto stretch = makePropertyList("LumoraStretch", 0x06008000, 0x00001400);
    constexpr auto vorla = makePropertyList("LumoraVorla", 0x06008000, 0x00001400);
    constexpr auto fitting = makePropertyList("LumoraLinearFitting", 0x06000000, 0x00001400);
    constexpr auto fittingTransition =
        makePropertyList("LumoraLinearFittingTransition", 0x06000000, 0x00001400);
    constexpr auto stretchTransition = makePropertyList("LumoraStretchTransition", 0x06000000, 0x00001400);
    // Names of 13, 11 and 19 characters pad to 16, 12 and 20 bytes. Each name appears twice, so
    // the lists differ by 8: 282, 290, 298.
    static_assert(stretch.size() == 290);
    static_assert(vorla.size() == 282);
    static_assert(fitting.size() == 298);
    static_assert(stretchTransition.size() == 306);
    static_assert(fittingTransition.size() == 322);

    EXPECT_EQ(asString(stretch), expected("LumoraStretch", 0x06008000));
    EXPECT_EQ(asString(vorla), expected("LumoraVorla", 0x06008000));
    EXPECT_EQ(asString(fitting), expected("LumoraLinearFitting", 0x06000000));
    EXPECT_EQ(asString(fittingTransition), expected("LumoraLinearFittingTransition", 0x06000000));
    EXPECT_EQ(asString(stretchTransition), expected("LumoraStretchTransition", 0x06000000));

    // The longest name property: a length byte, 29 characters, two padding bytes.
    std::string const longest = asString(fittingTransition);
    // 10 preamble bytes, 20 for the first property (16 header plus 4 data), then 12 bytes into the
    // name property's header reach its length word: 29 characters plus the length byte make 30,
    // padded to 32.
    EXPECT_EQ(longest.substr(10 + 20 + 12, 4), le32(32));
}

TEST(PropertyList, VersionWordMatchesGlobalSetup) {
    // The version word built from MODULE_VERSION must equal the word expected() writes into every
    // list.
    EXPECT_EQ(Lumora::Default::versionWord(MODULE_VERSION), 0x00080601u);
}
