// The maths callbacks the handles run on, from the C library as the host's
// are, for tests of the handles' geometry without a host.
#pragma once

#include "AE_Effect.h"

#include <cmath>

namespace lumora::test {

inline PF_ANSICallbacks libraryMaths() {
    PF_ANSICallbacks m{};
    m.atan2 = [](double y, double x) { return std::atan2(y, x); };
    m.cos = [](double x) { return std::cos(x); };
    m.sin = [](double x) { return std::sin(x); };
    m.sqrt = [](double x) { return std::sqrt(x); };
    m.fabs = [](double x) { return std::fabs(x); };
    m.floor = [](double x) { return std::floor(x); };
    m.fmod = [](double x, double y) { return std::fmod(x, y); };
    return m;
}

}  // namespace lumora::test
