// Block order: how a transition's global completion becomes each block's own
// linear progress, with a delay between neighbouring blocks, in index order,
// reversed, or in a seeded random order.
#pragma once

#include <memory>
#include <vector>

namespace Lumora {

class LinearOrder {
public:
    // wrapMode: how the completion is brought into 0..1 (1 repeat, 2 back and
    // forth, anything else clamp); delay: between consecutive blocks, as a
    // fraction of one block's own duration; count: blocks.
    LinearOrder(int wrapMode, double completion, double delay, int count);
    virtual ~LinearOrder() = default;

    // Progress 0..1 of block position x (0..count - 1).
    virtual double value(double x) const;

    int wrapMode;
    double completion;  // after wrapping
    double delay;
    int count;
    double slope;
    double offset;
    bool reverse = false;

protected:
    double valueAt(double x) const;
};

// The blocks take their places in a seeded random permutation.
class RandomOrder : public LinearOrder {
public:
    RandomOrder(int wrapMode, double completion, double delay, int count, int seed);
    double value(double x) const override;

    std::vector<int> permutation;
};

std::shared_ptr<LinearOrder> makeLinearOrder(int wrapMode, double completion, double delay, int count);
std::shared_ptr<LinearOrder> makeRandomOrder(int wrapMode, double completion, double delay, int count,
                                             int seed);

}  // namespace Lumora
