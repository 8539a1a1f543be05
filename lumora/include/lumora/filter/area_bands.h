// A band filter run over part of its world: the area's rows are cut into the
// iteration's n bands the way the filter cuts its whole world, and each band,
// the area's columns wide, goes to the filter's pixel routine of the render's
// bit depth. Pixels outside the area are not touched.
#pragma once

#include "lumora/filter/filter.h"
#include "lumora/utility/iterate_generic.h"

namespace Lumora::Filter {

template <class P>
class AreaBands : public FilterBase {
public:
    // `filter` must outlive this object; `area` lies within its world.
    AreaBands(Filter<P>& filter, Rect<int> const& area) : filter_(filter), area_(area) {}

    // Band i of n of the area; 516 (PF_Err_BAD_CALLBACK_PARAM) when i is not
    // in 0..n-1, 0 for an empty area or an unknown bit depth.
    int filter(int i, int n) override {
        if (n <= 0 || i < 0 || i >= n) return PF_Err_BAD_CALLBACK_PARAM;
        if (area_.empty()) return PF_Err_NONE;
        Rect<int> const rows = bandOf(i, n, area_.width(), area_.height(), false);
        return filter_.filterBand({area_.left, area_.top + rows.top, area_.right, area_.top + rows.bottom},
                                  i == 0);
    }

private:
    Filter<P>& filter_;
    Rect<int> area_;
};

// Runs `filter` over `area` of its world once per processor through the
// host's iterate-generic call, and answers the call's result.
template <class P>
PF_Err iterateArea(PF_InData* in_data, AEGP_SuiteHandler& suites, Filter<P>& filter, Rect<int> const& area) {
    AreaBands<P> bands(filter, area);
    return iterate(in_data, suites, bands);
}

}  // namespace Lumora::Filter
