// The two kinds of failure lumora-render reports, by exit code.
#pragma once

#include <stdexcept>

namespace lumora::render {

// A bad command line, control value or input image: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A module, host, render or output failure: exit code 1.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lumora::render
