#include "lumora/string/string.h"

#include <vector>

namespace Lumora {

namespace {

constexpr char UTF8_ERR_STRING[] = "not a utf8 string";

constexpr unsigned CONTINUATION_MASK = 0xC0;
constexpr unsigned CONTINUATION_TAG = 0x80;
constexpr unsigned CONTINUATION_BITS = 0x3F;
constexpr unsigned CONTINUATION_SHIFT = 6;
constexpr char32_t SURROGATE_FIRST = 0xD800;
constexpr char32_t SURROGATE_LAST = 0xDFFF;
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char32_t MAX_ONE_UNIT = 0xFFFF;
constexpr char32_t HIGH_SURROGATE_OFFSET = 0xD7C0;
constexpr char32_t LOW_SURROGATE_BASE = 0xDC00;
constexpr unsigned SURROGATE_SHIFT = 10;
constexpr char32_t SURROGATE_BITS = 0x3FF;
constexpr int HEX_DIGITS = 4;

// Continuation bytes have the form 10xxxxxx: 0xA9 passes, 0xC3 does not.
bool isContinuation(unsigned char c) { return (c & CONTINUATION_MASK) == CONTINUATION_TAG; }

// The number of continuation bytes a lead byte announces and its start
// value; -1 for a byte that cannot start a sequence.
int sequenceTail(unsigned char c, char32_t& value) {
    if (c < 0x80) {
        value = c;
        return 0;
    }
    // Bytes 0x80..0xBF are continuation bytes and cannot start a sequence; 0xF8 and above are
    // refused as well.
    if (c <= 0xBF) return -1;
    if (c <= 0xDF) {
        value = c & 0x1Fu;
        return 1;
    }
    if (c <= 0xEF) {
        value = c & 0x0Fu;
        return 2;
    }
    if (c <= 0xF7) {
        value = c & 0x07u;
        return 3;
    }
    return -1;
}

std::vector<char32_t> decodeUTF8(std::string const& utf8) {
    std::vector<char32_t> points;
    points.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t value = 0;
        int const tail = sequenceTail(static_cast<unsigned char>(utf8[i]), value);
        if (tail < 0) throw std::logic_error(UTF8_ERR_STRING);
        ++i;
        for (int k = 0; k < tail; ++k, ++i) {
            if (i >= utf8.size()) throw std::logic_error(UTF8_ERR_STRING);
            auto const c = static_cast<unsigned char>(utf8[i]);
            if (!isContinuation(c)) throw std::logic_error(UTF8_ERR_STRING);
            // Each continuation byte adds six bits. For C3 A9 the value starts at 0x03 and becomes
            // (0x03 << 6) | 0x29 = 0xE9.
            value = (value << CONTINUATION_SHIFT) | (c & CONTINUATION_BITS);
        }
        if ((value >= SURROGATE_FIRST && value <= SURROGATE_LAST) || value > MAX_CODE_POINT) {
            throw std::logic_error(UTF8_ERR_STRING);
        }
        points.push_back(value);
    }
    return points;
}

}  // namespace

template <>
UTF16String convertUTF8toUTF16<unsigned short>(std::string const& utf8) {
    std::vector<char32_t> const points = decodeUTF8(utf8);
    UTF16String out;
    // The reserve allows one unit per point; points above U+FFFF need two, and the string grows as
    // needed.
    out.reserve(points.size());
    for (char32_t cp : points) {
        if (cp <= MAX_ONE_UNIT) {
            out.push_back(static_cast<unsigned short>(cp));
        } else {
            // For U+1F600, 0x1F600 >> 10 is 0x7D, and adding 0xD7C0 gives 0xD83D; the low unit is
            // 0xDC00 | 0x200 = 0xDE00. The offset 0xD7C0 is 0xD800 minus 0x40, which folds in the
            // subtraction of 0x10000.
            out.push_back(static_cast<unsigned short>((cp >> SURROGATE_SHIFT) + HIGH_SURROGATE_OFFSET));
            out.push_back(static_cast<unsigned short>(LOW_SURROGATE_BASE | (cp & SURROGATE_BITS)));
        }
    }
    return out;
}

std::string escapeString(UTF16String const& text) {
    std::string out;
    out.reserve(text.size() * (2 + HEX_DIGITS));
    for (unsigned short unit : text) {
        std::ostringstream hex;
        // A unit such as 0x41 prints as "41" and is then passed through zfill with width
        // HEX_DIGITS.
        hex << std::hex << unit;
        out += "\\u";
        out += zfill(hex.str(), HEX_DIGITS);
    }
    return out;
}

std::string escapeString(std::string const& utf8) {
    return escapeString(convertUTF8toUTF16<unsigned short>(utf8));
}

// Returns size when the text fits, otherwise a length no greater than limit that ends before any
// sequence the limit would cut. For bytes 61 C3 A9 and limit 2, byte 2 continues the lead C3 at 1,
// whose sequence ends at 3 > 2, so 1 is returned.
std::size_t utf8Prefix(char const* text, std::size_t size, std::size_t limit) {
    if (size <= limit) return size;
    // The first byte left out continues a sequence: find its lead, at most
    // three bytes back, and keep nothing of that sequence.
    if (!isContinuation(static_cast<unsigned char>(text[limit]))) return limit;
    constexpr std::size_t MAX_TAIL = 3;
    std::size_t lead = limit;
    while (lead > 0 && limit - lead < MAX_TAIL &&
           isContinuation(static_cast<unsigned char>(text[lead - 1]))) {
        --lead;
    }
    // Only continuation bytes lie back to the start, so there is no lead to cut at and limit
    // stands.
    if (lead == 0) return limit;
    --lead;
    char32_t value = 0;
    int const tail = sequenceTail(static_cast<unsigned char>(text[lead]), value);
    // Only a lead whose sequence reaches past the limit is cut.
    if (tail > 0 && lead + 1 + static_cast<std::size_t>(tail) > limit) return lead;
    return limit;
}

}  // namespace Lumora
