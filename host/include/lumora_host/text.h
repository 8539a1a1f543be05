// Text between the host's two encodings: UTF-8 (names, scripts, files) and
// UTF-16 (the script engine's strings, Drawbot text, stream names). Neither
// direction fails: what cannot be decoded becomes U+FFFD.
#pragma once

#include <string>

namespace lumora::host {

// Each byte that does not start a well-formed, shortest-form sequence of a
// code point outside the surrogates becomes one U+FFFD.
std::u16string utf16FromUtf8(const std::string& utf8);
// Surrogate pairs join; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(const std::u16string& utf16);

}  // namespace lumora::host
