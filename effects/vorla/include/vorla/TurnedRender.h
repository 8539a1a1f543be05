// One render along a direction, as the smear's linear path and both fitting
// effects make it: the layer's worlds turned by the rotate filter so that the
// direction runs along rows, a filter over the rows of the turned worlds, and
// its result turned back into the layer's frame.
#pragma once

#include "vorla/Rotate.h"

#include "lumora/matrix/matrix3.h"
#include "lumora/world/bpc.h"
#include "lumora/world/world.h"

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Filter {

// A turn of a layer of width x height by `angle` radians into worlds of the
// size `turned`. Each effect gives its own turned size: the fitting effects
// take turnedSize, the smear a world one pixel larger each way.
struct Turn {
    double width;
    double height;
    double angle;
    TurnedSize turned;
};

// Where the row filter writes: into the first turned world itself, or into a
// world of its own of the turned size.
enum class TurnedResult { IN_PLACE, OWN_WORLD };

// What the row filter works on.
struct TurnedWorlds {
    // Each source turned, in the order given; empty where the source was.
    std::vector<std::shared_ptr<Lumora::World>> sources;
    // The world the filter writes and that goes back into the frame.
    std::shared_ptr<Lumora::World> result;
    // The back transform of the turn (backTransform): also where a point of
    // the layer lies in the turned worlds (turnedPosition).
    Lumora::Matrix3 back;
};

using TurnedRowFilter = std::function<PF_Err(TurnedWorlds const&)>;
// The part of the turned worlds a row filter reads, given the back transform:
// everything else it leaves as the worlds were made.
using TurnedArea = std::function<Lumora::Rect<int>(Lumora::Matrix3 const& back)>;
using TurnBack =
    std::function<PF_Err(std::shared_ptr<Lumora::World> const& result, Lumora::Matrix3 const& back)>;

// Makes a world of the turned size for each source that is not empty, then
// the result's world when it has its own (cleared when `clear`), turns each
// source into its world, runs `filterRows` and hands the result with the
// back transform to `turnBack`. Each step runs only while no error has
// occurred; the first error is the answer. The worlds are released when it
// returns, the result's first, the sources' in reverse order.
PF_Err renderTurned(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                    Turn const& turn, std::initializer_list<std::shared_ptr<Lumora::World>> sources,
                    bool clear, TurnedResult result, TurnedRowFilter const& filterRows,
                    TurnBack const& turnBack);

// The same for a row filter that reads only `area` of the turned worlds:
// each source is turned into that part of its world alone. The rest of every
// world stays as it was made, so the worlds are made cleared.
PF_Err renderTurned(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                    Turn const& turn, std::initializer_list<std::shared_ptr<Lumora::World>> sources,
                    TurnedArea const& area, TurnedResult result, TurnedRowFilter const& filterRows,
                    TurnBack const& turnBack);

// The fitting effects' way back: the output filled with transparent black,
// then the turned result in front of it at full opacity.
PF_Err turnBackInFront(PF_InData* in_data, AEGP_SuiteHandler& suites,
                       std::shared_ptr<Lumora::World> const& result, Lumora::Matrix3 const& back,
                       std::shared_ptr<Lumora::World> const& output);

}  // namespace Filter
