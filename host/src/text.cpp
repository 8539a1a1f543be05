// UTF-8 and UTF-16, both ways, with U+FFFD for what is not text.
#include "lumora_host/text.h"

namespace lumora::host {

namespace {

// Emitted for every byte or unit that does not form valid text.
constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// A code point in either range is not a character on its own; UTF-16 uses them only as
// high-then-low pairs.
bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Callers pass neither surrogates nor values above 0x10FFFF. Example: U+1F600 minus 0x10000 is
// 0xF600, which gives 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Uses the shortest form for each range, e.g. U+00E9 gives 0xC3 (0xC0 | 0x3) then 0xA9 (0x80 |
// 0x29).
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::u16string utf16FromUtf8(const std::string& utf8) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, so the input size is an upper bound.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto const c = static_cast<unsigned char>(utf8[i]);
        int tail = 0;
        char32_t cp = 0;
        char32_t lowest = 0;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            tail = 1;
            cp = c & 0x1F;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            tail = 2;
            cp = c & 0x0F;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            tail = 3;
            cp = c & 0x07;
            lowest = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= static_cast<std::size_t>(tail); ++k) {
            // Stops at the end of input or at the first byte that is not a continuation byte,
            // leaving k short of tail + 1.
            if (i + k >= utf8.size()) break;
            auto const b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        bool const complete = k == static_cast<std::size_t>(tail) + 1;
        // Any bad sequence gives one U+FFFD and advances a single byte, so the following bytes are
        // read again as new sequences; e.g. E2 82 'A' gives FFFD, FFFD, 'A'. The lowest check
        // rejects overlong forms, e.g. E0 80 80 decodes to 0, which is below 0x800.
        if (!complete || cp < lowest || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        appendUtf16(out, cp);
        i += k;
    }
    return out;
}

std::string utf8FromUtf16(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t const u = utf16[i];
        if (isHighSurrogate(u) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            // A high unit followed by a low one becomes a single code point, e.g. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            // A lone surrogate of either kind becomes U+FFFD, written as EF BF BD.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace lumora::host
