// Any bytes through the UTF-8 decoder and the escaping: what decodes escapes
// to "\u" and four hex digits per unit, nothing else, and reads back to the
// same units; a cut to a byte limit never ends inside a character.
#include "lumora/string/string.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace Lumora;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string const text(reinterpret_cast<const char*>(data), size);
    UTF16String units;
    bool valid = true;
    try {
        units = convertUTF8toUTF16<unsigned short>(text);
    } catch (std::logic_error const&) {
        valid = false;
    }

    if (valid) {
        std::string const escaped = escapeString(units);
        check(escaped.size() == 6 * units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            check(escaped[6 * i] == '\\' && escaped[6 * i + 1] == 'u');
            unsigned value = 0;
            for (std::size_t k = 2; k < 6; ++k) {
                char const c = escaped[6 * i + k];
                check(isHex(c));
                value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            check(value == units[i]);
        }
        check(escapeString(text) == escaped);
    } else {
        bool threw = false;
        try {
            escapeString(text);
        } catch (std::logic_error const&) {
            threw = true;
        }
        check(threw);
    }

    // Cuts of valid text stay valid text.
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, size / 2, std::size_t{255}}) {
        std::size_t const n = utf8Prefix(text.data(), text.size(), limit);
        check(n <= text.size() && (n <= limit || n == text.size()) && n + 3 >= std::min(limit, text.size()));
        if (!valid) continue;
        try {
            convertUTF8toUTF16<unsigned short>(text.substr(0, n));
        } catch (std::logic_error const&) {
            check(false);
        }
    }

    check(zfill(text, static_cast<int>(size % 300)).size() >= text.size());
    return 0;
}
