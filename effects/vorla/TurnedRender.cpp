/*
 * Renders an effect in a turned frame: each given source is rotated into a fresh world of the
 * turned size, a row filter works on those worlds, and a callback turns the result back.
 * renderTurnedIn keeps the whole order: make the worlds, compute the back transform, clamp the
 * optional area with it, rotate the sources, filter, then turn back. A guard releases every world
 * it made on each return, error or not. turnBackInFront is one such callback, clearing the output
 * and compositing the result over it.
 */
#include "vorla/TurnedRender.h"

#include "lumora/color/blend.h"
#include "lumora/filter/area_bands.h"

#include <algorithm>

namespace Filter {

namespace {

// Releases the turned worlds in the reverse of the order they were made.
struct ReleaseInReverse {
    TurnedWorlds& worlds;
    ~ReleaseInReverse() {
        // The result is released first, as it is made after the sources; when it shares the first
        // source's world, this drops one reference only.
        worlds.result.reset();
        while (!worlds.sources.empty()) worlds.sources.pop_back();
    }
};

// Turns `source` into `turned`, only within `area` when there is one.
PF_Err turnInto(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* source,
                PF_LayerDef* turned, double angle, Lumora::Rect<int> const* area) {
    // Without an area the whole turned world is filled; with one, the same rotation runs only over
    // the clamped part.
    if (area == nullptr) return rotateWorld(in_data, suites, bpc, source, turned, angle);
    RotateParameters rotation{angle};
    Rotate rotate(in_data, suites, bpc, source, turned, &rotation);
    return Lumora::Filter::iterateArea(in_data, suites, rotate, *area);
}

PF_Err renderTurnedIn(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                      Turn const& turn, std::initializer_list<std::shared_ptr<Lumora::World>> sources,
                      bool clear, TurnedArea const* area, TurnedResult result,
                      TurnedRowFilter const& filterRows, TurnBack const& turnBack) {
    int const W = turn.turned.width;
    int const V = turn.turned.height;
    TurnedWorlds worlds;
    ReleaseInReverse const release{worlds};
    worlds.sources.reserve(sources.size());

    PF_Err err = PF_Err_NONE;
    // Every source gets a slot, empty for a null source, so the slots stay in step with sources;
    // once a creation fails the remaining slots stay empty and the error is returned after the
    // loop.
    for (auto const& source : sources) {
        std::shared_ptr<Lumora::World> turned;
        if (source && err == PF_Err_NONE)
            err = Lumora::createWorld(in_data, out_data, suites, bpc, W, V, clear, turned);
        worlds.sources.push_back(std::move(turned));
    }
    if (err != PF_Err_NONE) return err;
    if (result == TurnedResult::OWN_WORLD) {
        err = Lumora::createWorld(in_data, out_data, suites, bpc, W, V, clear, worlds.result);
        if (err != PF_Err_NONE) return err;
    } else {
        // Otherwise the row filter writes into the first source's turned world, which the result
        // then shares.
        worlds.result = worlds.sources.front();
    }
    // Computed here, before the area, because the area callback takes it.
    worlds.back = backTransform(turn.width, turn.height, W, V, turn.angle);

    // The part the row filter reads, within the turned worlds.
    Lumora::Rect<int> part;
    if (area != nullptr) {
        Lumora::Rect<int> const a = (*area)(worlds.back);
        // Each edge is clamped into the turned world: {-5, 10, W + 3, 20} becomes {0, 10, W, 20}.
        part = {std::clamp(a.left, 0, W), std::clamp(a.top, 0, V), std::clamp(a.right, 0, W),
                std::clamp(a.bottom, 0, V)};
    }

    // The source iterator advances with every slot, empty ones included, so each turned world is
    // rotated from its own source.
    auto source = sources.begin();
    for (auto const& turned : worlds.sources) {
        if (turned) {
            err = turnInto(in_data, suites, bpc, (*source)->world, turned->world, turn.angle,
                           area != nullptr ? &part : nullptr);
        }
        if (err != PF_Err_NONE) return err;
        ++source;
    }

    err = filterRows(worlds);
    if (err != PF_Err_NONE) return err;
    return turnBack(worlds.result, worlds.back);
}

}  // namespace

PF_Err renderTurned(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                    Turn const& turn, std::initializer_list<std::shared_ptr<Lumora::World>> sources,
                    bool clear, TurnedResult result, TurnedRowFilter const& filterRows,
                    TurnBack const& turnBack) {
    return renderTurnedIn(in_data, out_data, suites, bpc, turn, sources, clear, nullptr, result, filterRows,
                          turnBack);
}

PF_Err renderTurned(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                    Turn const& turn, std::initializer_list<std::shared_ptr<Lumora::World>> sources,
                    TurnedArea const& area, TurnedResult result, TurnedRowFilter const& filterRows,
                    TurnBack const& turnBack) {
    return renderTurnedIn(in_data, out_data, suites, bpc, turn, sources, true, &area, result, filterRows,
                          turnBack);
}

PF_Err turnBackInFront(PF_InData* in_data, AEGP_SuiteHandler& suites,
                       std::shared_ptr<Lumora::World> const& result, Lumora::Matrix3 const& back,
                       std::shared_ptr<Lumora::World> const& output) {
    // A transparent clear comes first so only the composited result shows; an opacity of 1.0
    // becomes 255 and 32768 in transformBack.
    PF_Err const err = Lumora::fill(in_data, output, Lumora::Color<float>{0, 0, 0, 0});
    if (err != PF_Err_NONE) return err;
    return transformBack(in_data, suites, result->world, back, PF_Xfer_IN_FRONT, 1.0, output->world);
}

}  // namespace Filter
