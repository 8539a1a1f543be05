// The host's side of memory: before it takes fresh memory for a world, a copy
// of one or a handle block, it asks its budget whether the process can still
// get it. The system is read when the last reading is older than
// kReadingLifetime; between readings what the host took since the last one is
// counted off it. Memory granted but not yet filled is in flight: a reading
// cannot see it yet, so it is counted off every reading until it settles.
#pragma once

#include "lumora_host/memory.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace lumora::host {

class MemoryBudget {
public:
    using Clock = std::chrono::steady_clock;
    using Reader = std::function<std::optional<MemoryRoom>()>;
    static constexpr Clock::duration kReadingLifetime = std::chrono::milliseconds(100);

    // `read` says what the process can still take (the system's reading less
    // the reserve); `now` tells the time. Tests put in their own.
    explicit MemoryBudget(
        Reader read = [] { return spareMemory(); }, std::function<Clock::time_point()> now = Clock::now);

    // A figure in place of the system's readings: the process has `bytes`
    // for what the host holds (nothing: read the system again).
    void setFigure(std::optional<std::uint64_t> bytes);

    struct Answer {
        bool granted = true;
        std::optional<MemoryRoom> room;  // what could be taken before the ask; nothing when unknown
    };
    // Takes `bytes` when they fit: against the figure less `held` (the bytes
    // the host holds now), else against the reading less what was taken since
    // it. `fresh` reads the system now instead of trusting a recent reading.
    // Granted bytes are in flight until settle().
    Answer take(std::uint64_t bytes, std::uint64_t held, bool fresh);
    // Whether `bytes` fit now, taking nothing.
    Answer fits(std::uint64_t bytes, std::uint64_t held, bool fresh);
    // Granted bytes are filled (or were never allocated): readings from now
    // on see them as they are.
    void settle(std::uint64_t bytes);

private:
    Answer ask(std::uint64_t bytes, std::uint64_t held, bool fresh, bool take);

    Reader read_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::optional<std::uint64_t> figure_;
    bool readYet_ = false;
    std::optional<MemoryRoom> reading_;
    Clock::time_point readAt_{};
    std::uint64_t takenSince_ = 0;  // granted since the reading
    std::uint64_t inFlight_ = 0;    // granted and not yet settled
};

}  // namespace lumora::host
