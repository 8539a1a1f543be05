// The host's side of memory: before it takes fresh memory for a world, a copy
// of one or a handle block, it asks its budget whether the process can still
// get it. The system is read at most every kReadingLifetime; between readings
// what the host took since the last one is counted off it.
#pragma once

#include "lumora_host/memory.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace lumora::host {

class MemoryBudget {
public:
    // A figure in place of the system's readings: the process has `bytes`
    // for what the host holds (nothing: read the system again).
    void setFigure(std::optional<std::uint64_t> bytes);

    struct Answer {
        bool granted = true;
        std::optional<MemoryRoom> room;  // what could be taken before the ask; nothing when unknown
    };
    // Takes `bytes` when they fit: against the figure less `held` (the bytes
    // the host holds now), else against the system's reading less
    // kMemoryReserve and what was taken since it. `fresh` reads the system
    // now instead of trusting a recent reading.
    Answer take(std::uint64_t bytes, std::uint64_t held, bool fresh);

private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kReadingLifetime = std::chrono::milliseconds(100);

    std::mutex mutex_;
    std::optional<std::uint64_t> figure_;
    bool read_ = false;
    std::optional<MemoryRoom> reading_;  // less the reserve
    Clock::time_point readAt_{};
    std::uint64_t takenSince_ = 0;
};

}  // namespace lumora::host
