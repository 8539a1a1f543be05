// The three depth entries of a band filter as one pixel template: a filter
// derives from DepthFilter<Itself, Base> (Base a Filter<P> or a class derived
// from it) and defines
//     template <class Pixel> PF_Err filter(Rect<int> const& band, bool first);
// which filter8, filter16 and filter32 call with PF_Pixel, PF_Pixel16 and
// PF_PixelFloat.
#pragma once

#include "AE_Effect.h"
#include "lumora/filter/filter.h"

namespace Lumora::Filter {

template <class Derived, class Base>
class DepthFilter : public Base {
public:
    using Base::Base;

    int filter8(Rect<int> const& band, bool first) override {
        return static_cast<Derived*>(this)->template filter<PF_Pixel>(band, first);
    }
    int filter16(Rect<int> const& band, bool first) override {
        return static_cast<Derived*>(this)->template filter<PF_Pixel16>(band, first);
    }
    int filter32(Rect<int> const& band, bool first) override {
        return static_cast<Derived*>(this)->template filter<PF_PixelFloat>(band, first);
    }
};

}  // namespace Lumora::Filter
