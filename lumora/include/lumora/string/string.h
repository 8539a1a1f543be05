// Text helpers: UTF-8 to UTF-16 for the host's drawing and names, the "\u"
// escaping that makes any text safe inside a host script's string literal,
// zero padding, and cutting UTF-8 text to a byte limit between characters.
#pragma once

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Lumora {

// 16-bit code units, the unit type of the host's drawing suite.
using UTF16String = std::basic_string<unsigned short>;

// Decodes the whole text first and encodes only when all of it is valid, so a
// failure returns nothing partial. Throws std::logic_error("not a utf8
// string") for a stray continuation byte, a lead byte of 0xF8 or above, a
// sequence cut short or with a byte outside 0x80..0xBF, a surrogate, or a
// value above U+10FFFF. Over-long forms decode to their value.
template <class Unit>
std::basic_string<Unit> convertUTF8toUTF16(std::string const& utf8);

template <>
UTF16String convertUTF8toUTF16<unsigned short>(std::string const& utf8);

// Every code unit as "\u" and four lower-case hex digits; six characters per
// unit, empty for the empty text. No character of the input survives raw, so
// the result can sit inside any quoted string literal of a script.
std::string escapeString(UTF16String const& text);
// The UTF-8 text converted first; the decoder's std::logic_error passes.
std::string escapeString(std::string const& utf8);

// `text` right-aligned in a field of `width` characters, padded on the left
// with '0'; a text as long as the width or longer, or a width of 0 or less,
// gives the text unchanged.
template <class S>
S zfill(S const& text, int width) {
    std::basic_ostringstream<typename S::value_type> out;
    out.width(width);
    out.fill('0');
    out << text;
    return out.str();
}

// How many of the `size` bytes of `text` to keep under `limit` bytes: all of
// them when they fit, else the limit moved back to the start of a UTF-8
// sequence that the limit would cut, so that no character is cut in two. A
// cut that falls on a stray byte of text that is not UTF-8 stays where it is.
std::size_t utf8Prefix(char const* text, std::size_t size, std::size_t limit);

}  // namespace Lumora
