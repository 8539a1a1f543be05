// The linear fitting transition filter: the frame cut into blocks of "Block
// Height" rows, each with its own progress; a block's phase rises from 0 to 1
// and falls back, and its rows dissolve into flat runs of similar colour,
// tested on From in the first half and on To in the second, so a block starts
// as From, turns into streaks and resolves into To.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/filter/filter_base.h"
#include "lumora/world/bpc.h"

#include <functional>
#include <vector>

namespace FittingTransition {

// The filter's settings, filled by the render for one render.
struct LinearFittingTransitionParameters {
    PF_LayerDef* to = nullptr;  // the To source (From is the filter's input)
    int blockHeight = 1;        // rows per block, at least 1
    int directionMode = 1;      // "Direction Mode" 1..5
    int directionSeed = 0;
    double start = 0;       // fraction of the width
    double startNoise = 0;  // fraction of the width
    int startSeed = 0;
    double completion = 0;  // 0..1
    double delay = 0;       // between neighbouring blocks, in block durations
    int order = 1;          // "Order" 1..3
    double orderNoise = 0;  // in blocks
    int orderSeed = 0;
    int easingType = 1;  // "Easing Type" popup 1..9
    int easingMode = 3;  // "Easing Mode" popup 1..3
    int channel = 1;     // "Channel" 1..8
    int sampling = 1;    // 1 the centre row, 2 the block's average
    double midColor = 0;
    double transitionLength = 0.1;  // fraction of the width
    bool limitMaximumLength = false;
};

// One block: which half of its progress it is in, its phase (0 at both ends,
// 1 at the middle), its longest run, where its walk starts and which way.
struct BlockState {
    bool forward;
    double phase;
    int length;
    int start;  // 0..width - 1
    bool reverse;
};
static_assert(sizeof(BlockState) == 32);

// Whether a colour lies within a tolerance of a run's first colour (strictly:
// a tolerance of 0 lets nothing join).
using ColorTest = std::function<bool(Lumora::Color<float> const&, float)>;
// Makes the test of a run from the colour of its first column.
using ChannelFactory = std::function<ColorTest(Lumora::Color<float> const&)>;

ChannelFactory createChannelFunction(LinearFittingTransitionParameters const& parameters);

// Computes the blocks at construction; filter(i, n) paints blocks i, i + n,
// i + 2n, ... into the output. Iteration 0 polls the host's abort callback
// after each block and stops with its answer. To and the output must be at
// least as large as From.
class LinearFittingTransition
    : public Lumora::Filter::FilterWithParameters<LinearFittingTransitionParameters> {
public:
    LinearFittingTransition(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* from,
                            PF_LayerDef* output, LinearFittingTransitionParameters* parameters);
    ~LinearFittingTransition() override;

    int filter(int i, int n) override;

    // Block position (0..count - 1) to the block's eased progress 0..1.
    std::function<double(double)> createProgressFunction(int count) const;

    int width = 0;
    int height = 0;
    int blockHeight = 1;
    int sampling = 1;
    float midColor = 0;
    float transitionPixels = 0;
    ChannelFactory channelFactory;
    int blockCount = 0;
    std::vector<BlockState> blocks;

private:
    // The block loop at one depth with the run test `Test`, chosen once per
    // call from "Channel".
    template <class Pixel, class Test>
    int filterBlocks(int i, int n, bool first);
};

}  // namespace FittingTransition
