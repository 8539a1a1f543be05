// The plug-in property list: the record by which the host identifies a module
// before it calls it (kind, names, category, entry point, versions and the
// capability flags). A module exports it as the data symbol LuPropertyList,
// {uint32 size; bytes[size]}, built at compile time from the module's name and
// flag words.
#pragma once

#include "lumora/plugin/default.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Lumora::Plugin {

inline constexpr int PROPERTY_COUNT = 12;
inline constexpr char const* PROPERTY_CATEGORY = "Lumora";
inline constexpr char const* PROPERTY_ENTRY_POINT = "EntryPointFunc";
inline constexpr std::uint32_t PROPERTY_LIST_VERSION = 0x00000002;  // 2.0
inline constexpr std::uint32_t PROPERTY_SPEC_VERSION = 0x0001000D;  // 13.1
inline constexpr std::uint32_t PROPERTY_AE_FLAGS = 8;
inline constexpr Default::Version MODULE_VERSION{1, 0, 0, 3, 1};

constexpr std::size_t padded4(std::size_t n) { return (n + 3) / 4 * 4; }

// Size of the whole list for a module name of `nameLength` characters.
constexpr std::size_t propertyListSize(std::size_t nameLength) {
    constexpr std::size_t header = 10;
    constexpr std::size_t perProperty = 16;
    std::size_t const text = padded4(1 + nameLength);
    std::size_t const data = 4 /*kind*/ + text /*name*/ + padded4(1 + 6) /*catg*/ + padded4(15) /*8664*/ +
                             4 * 3 /*ePVR eSVR eVER*/ + 4 /*eINF*/ + 4 * 2 /*eGLO eGL2*/ + text /*eMNA*/ +
                             4 /*aeFL*/;
    return header + PROPERTY_COUNT * perProperty + data;
}

namespace detail {

template <std::size_t N>
struct Writer {
    std::array<std::uint8_t, N> bytes{};
    std::size_t at = 0;
    std::size_t dataStart = 0;  // where the current property's data begins

    constexpr void u8(std::uint8_t v) { bytes[at++] = v; }
    constexpr void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    constexpr void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
    // A four-character code stored byte-reversed (the little-endian word).
    constexpr void code(char const* c) {
        for (int i = 3; i >= 0; --i) u8(static_cast<std::uint8_t>(c[i]));
    }
    // Pads the current property's data to a multiple of 4 bytes.
    constexpr void pad() {
        while ((at - dataStart) % 4 != 0) u8(0);
    }
    constexpr void property(char const* key, std::uint32_t length) {
        code("8BIM");
        code(key);
        u32(0);
        u32(length);
        dataStart = at;
    }
    constexpr void word(char const* key, std::uint32_t v) {
        property(key, 4);
        u32(v);
    }
    constexpr void pascal(char const* key, char const* text, std::size_t length) {
        property(key, static_cast<std::uint32_t>(padded4(1 + length)));
        u8(static_cast<std::uint8_t>(length));
        for (std::size_t i = 0; i < length; ++i) u8(static_cast<std::uint8_t>(text[i]));
        pad();
    }
};

constexpr std::size_t length(char const* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

}  // namespace detail

template <std::size_t NameSize>
constexpr auto makePropertyList(char const (&name)[NameSize], std::uint32_t outFlags,
                                std::uint32_t outFlags2) {
    constexpr std::size_t nameLength = NameSize - 1;
    static_assert(nameLength <= 255, "module name too long for the property list");
    detail::Writer<propertyListSize(nameLength)> w;
    w.u16(1);
    w.u32(0);
    w.u32(PROPERTY_COUNT);
    w.property("kind", 4);
    w.code("eFKT");
    w.pascal("name", name, nameLength);
    w.pascal("catg", PROPERTY_CATEGORY, detail::length(PROPERTY_CATEGORY));
    std::size_t const entryLength = detail::length(PROPERTY_ENTRY_POINT) + 1;
    w.property("8664", static_cast<std::uint32_t>(padded4(entryLength)));
    for (std::size_t i = 0; i < entryLength; ++i) {
        w.u8(static_cast<std::uint8_t>(PROPERTY_ENTRY_POINT[i]));
    }
    w.pad();
    w.word("ePVR", PROPERTY_LIST_VERSION);
    w.word("eSVR", PROPERTY_SPEC_VERSION);
    w.word("eVER", Default::versionWord(MODULE_VERSION));
    w.property("eINF", 2);
    w.u16(0);
    w.pad();
    w.word("eGLO", outFlags);
    w.word("eGL2", outFlags2);
    w.pascal("eMNA", name, nameLength);
    w.word("aeFL", PROPERTY_AE_FLAGS);
    return w.bytes;
}

template <std::size_t N>
struct PropertyListBlock {
    std::uint32_t size;
    std::uint8_t bytes[N];
};

}  // namespace Lumora::Plugin

// Defines the module's exported property list.
#define LUMORA_PROPERTY_LIST(NAME, OUT_FLAGS, OUT_FLAGS2)                                               \
    namespace {                                                                                         \
    constexpr auto kLumoraPropertyListBytes =                                                           \
        ::Lumora::Plugin::makePropertyList(NAME, OUT_FLAGS, OUT_FLAGS2);                                \
    constexpr auto makeLumoraPropertyListBlock() {                                                      \
        ::Lumora::Plugin::PropertyListBlock<kLumoraPropertyListBytes.size()> block{};                   \
        block.size = static_cast<std::uint32_t>(kLumoraPropertyListBytes.size());                       \
        for (std::size_t i = 0; i < kLumoraPropertyListBytes.size(); ++i)                               \
            block.bytes[i] = kLumoraPropertyListBytes[i];                                               \
        return block;                                                                                   \
    }                                                                                                   \
    }                                                                                                   \
    extern "C" LUMORA_EXPORT const ::Lumora::Plugin::PropertyListBlock<kLumoraPropertyListBytes.size()> \
        LuPropertyList = makeLumoraPropertyListBlock();
