#include "lumora/string/string.h"
#include "support/escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lumora::convertUTF8toUTF16;
using Lumora::escapeString;
using Lumora::UTF16String;
using Lumora::utf8Prefix;
using Lumora::zfill;

namespace {

UTF16String units(std::initializer_list<unsigned short> u) { return UTF16String(u); }

// UTF-8 of a code point by the textbook rule (shortest form).
std::string utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// UTF-16 of a code point by the textbook rule.
UTF16String utf16Of(char32_t cp) {
    if (cp < 0x10000) return UTF16String(1, static_cast<unsigned short>(cp));
    char32_t const v = cp - 0x10000;
    return units(
        {static_cast<unsigned short>(0xD800 + (v >> 10)), static_cast<unsigned short>(0xDC00 + (v & 0x3FF))});
}

}  // namespace

TEST(TextConversion, DecodesEveryCodePointLikeTheTextbook) {
    // Every plane, the ends of each sequence length, and around the surrogates.
    std::vector<char32_t> points = {0,        0x41,   0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,
                                    0xE000,   0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0xFFFFF, 0x100000,
                                    0x10FFFF, 0x2028, 0x2029, 0xA0,    0xFEFF};
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += 0x1357) {
        if (cp < 0xD800 || cp > 0xDFFF) points.push_back(cp);
    }
    std::string all;
    UTF16String expected;
    for (char32_t cp : points) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        EXPECT_EQ(convertUTF8toUTF16<unsigned short>(utf8Of(cp)), utf16Of(cp));
        all += utf8Of(cp);
        expected += utf16Of(cp);
    }
    EXPECT_EQ(convertUTF8toUTF16<unsigned short>(all), expected);
    EXPECT_EQ(convertUTF8toUTF16<unsigned short>(""), UTF16String());
}

TEST(TextConversion, RefusesWhatIsNotUTF8) {
    std::string const bad[] = {
        "\xA9",              // a continuation byte where a character starts
        "ab\xC3",            // the text ends inside a character
        "\xC3\x41",          // a continuation byte that is not one
        "\xF8\x88\x80\x80",  // a lead byte of 0xF8 and above
        "\xFF",              //
        "\xED\xA0\x80",      // a surrogate
        "\xED\xBF\xBF",      //
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF7\xBF\xBF\xBF",  //
        "\xE2\x82",          // cut short at the end: nothing partial comes back
        "ok\xE2\x82",        //
    };
    for (std::string const& text : bad) {
        SCOPED_TRACE(text);
        try {
            convertUTF8toUTF16<unsigned short>(text);
            ADD_FAILURE() << "accepted";
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "not a utf8 string");
        }
    }
}

TEST(TextConversion, OverLongFormsDecodeToTheirValue) {
    EXPECT_EQ(convertUTF8toUTF16<unsigned short>(std::string("\xC0\x80", 2)), units({0x0000}));
    EXPECT_EQ(convertUTF8toUTF16<unsigned short>("\xC0\xA2"), units({0x0022}));  // a quote
    EXPECT_EQ(convertUTF8toUTF16<unsigned short>("\xE0\x80\xAF"), units({0x002F}));
}

TEST(Escaping, EveryUnitBecomesASixCharacterEscape) {
    EXPECT_EQ(escapeString(std::string("A")), "\\u0041");
    EXPECT_EQ(escapeString(std::string("\xC3\xA9")), "\\u00e9");
    EXPECT_EQ(escapeString(std::string("\xF0\x9F\x98\x80")), "\\ud83d\\ude00");
    EXPECT_EQ(escapeString(std::string()), "");
    EXPECT_EQ(escapeString(units({0xFFFF, 0x0000, 0x00AB})), "\\uffff\\u0000\\u00ab");

    // Whatever the text, nothing of it survives raw.
    std::string const texts[] = {"\"",
                                 "'",
                                 "\\",
                                 "\n\r",
                                 "\xE2\x80\xA8\xE2\x80\xA9",  // line and paragraph separators
                                 "');x('",
                                 "\");app.quit();(\"",
                                 "*/ </script> //",
                                 std::string("a\0b", 3),
                                 "\xC0\xA2",  // an over-long quote
                                 "a * r * s"};
    for (std::string const& text : texts) {
        SCOPED_TRACE(text);
        std::string const escaped = escapeString(text);
        EXPECT_TRUE(lumora::test::onlyEscapes(escaped));
        EXPECT_EQ(escaped.size(), 6 * convertUTF8toUTF16<unsigned short>(text).size());
    }
    EXPECT_THROW(escapeString(std::string("\xC3")), std::logic_error);
}

TEST(Zfill, PadsOnTheLeftToTheWidth) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    } const cases[] = {
        {"7", 4, "0007"}, {"12345", 4, "12345"}, {"ab", 0, "ab"},
        {"ab", -3, "ab"}, {"-5", 4, "00-5"},     {"", 2, "00"},
    };
    for (Case const& c : cases) EXPECT_EQ(zfill(c.text, c.width), c.expected) << c.text << " " << c.width;
}

TEST(Utf8Prefix, NeverCutsACharacterInTwo) {
    std::string const e = "\xC3\xA9";              // 2 bytes
    std::string const euro = "\xE2\x82\xAC";       // 3 bytes
    std::string const smile = "\xF0\x9F\x98\x80";  // 4 bytes
    struct Case {
        std::string text;
        std::size_t limit;
        std::size_t expected;
    } const cases[] = {
        {std::string(254, 'x') + e, 255, 254},      // the lead fits, its tail does not
        {std::string(253, 'x') + e, 255, 255},      // it fits whole
        {std::string(253, 'x') + smile, 255, 253},  //
        {std::string(252, 'x') + smile, 255, 252},  // one byte short
        {std::string(251, 'x') + smile, 255, 255},  //
        {std::string(254, 'x') + euro + "y", 255, 254},
        {std::string(300, 'x'), 255, 255},               // plain text is cut at the limit
        {"short", 255, 5},                               // nothing to cut
        {std::string(255, 'x') + "\x80\x80", 256, 256},  // stray bytes of no character stay where they are
        {"\x80\x80\x80\x80\x80", 3, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::size_t const n = utf8Prefix(c.text.data(), c.text.size(), c.limit);
        EXPECT_EQ(n, c.expected);
    }
}
