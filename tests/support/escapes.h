// Whether a text is nothing but "\u" escapes of four lower-case hex digits:
// the form in which a script may carry outside text.
#pragma once

#include <string>

namespace lumora::test {

inline bool onlyEscapes(std::string const& s) {
    constexpr std::size_t ESCAPE = 6;
    if (s.size() % ESCAPE != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += ESCAPE) {
        if (s[i] != '\\' || s[i + 1] != 'u') return false;
        for (std::size_t k = 2; k < ESCAPE; ++k) {
            char const c = s[i + k];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        }
    }
    return true;
}

}  // namespace lumora::test
