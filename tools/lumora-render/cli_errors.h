// The two kinds of failure lumora-render reports, by exit code. They are
// thrown from the image library (a shared library of its own) into the
// command line, so their type information is visible across the two.
#pragma once

#include <stdexcept>

namespace lumora::render {

// A bad command line, control value, input image or output path: exit code 2.
class __attribute__((visibility("default"))) UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A module, host, render or output failure: exit code 1.
class __attribute__((visibility("default"))) RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumora::render
