// The host's memory budget, the refusals it records, and the words for them.
#include "memory_budget.h"

#include "host_private.h"

#include <algorithm>
#include <string>
#include <utility>

namespace lumora::host {

// ---- the budget ------------------------------------------------------------------

MemoryBudget::MemoryBudget(Reader read, std::function<Clock::time_point()> now)
    : read_(std::move(read)), now_(std::move(now)) {}

// Clearing readYet_ makes the first ask after the figure is dropped read the system again, instead
// of going by a reading taken before the figure was set.
void MemoryBudget::setFigure(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    figure_ = bytes;
    readYet_ = false;
}

MemoryBudget::Answer MemoryBudget::take(std::uint64_t bytes, std::uint64_t held, bool fresh) {
    return ask(bytes, held, fresh, true);
}

MemoryBudget::Answer MemoryBudget::fits(std::uint64_t bytes, std::uint64_t held, bool fresh) {
    return ask(bytes, held, fresh, false);
}

// Subtracts at most what is in flight, so settling more than was granted leaves zero instead of
// wrapping. takenSince_ is left alone, so the bytes stay counted off the current reading until a
// new reading replaces it.
void MemoryBudget::settle(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    inFlight_ -= std::min(inFlight_, bytes);
}

MemoryBudget::Answer MemoryBudget::ask(std::uint64_t bytes, std::uint64_t held, bool fresh, bool take) {
    auto less = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
    std::lock_guard lock(mutex_);
    std::optional<MemoryRoom> room;
    if (figure_) {
        // With a figure no reading is made. A figure of 1000, with 300 held and 200 in flight,
        // leaves 500: an ask of 500 is granted and one of 501 is refused.
        room = MemoryRoom{less(*figure_, held + inFlight_), MemoryBound::Figure};
    } else {
        Clock::time_point const now = now_();
        // Reads again when asked fresh, when nothing has been read since construction or
        // setFigure, or when the reading is older than kReadingLifetime.
        if (fresh || !readYet_ || now - readAt_ > kReadingLifetime) {
            reading_ = read_();
            readAt_ = now;
            readYet_ = true;
            takenSince_ = inFlight_;  // what is not filled yet the reading cannot see
        }
        // The default Answer is granted with no room, so every ask passes, and a take adds nothing
        // to takenSince_ or inFlight_.
        if (!reading_) return {};  // the system does not say: nothing to go by
        room = MemoryRoom{less(reading_->bytes, takenSince_), reading_->bound};
    }
    if (bytes > room->bytes) return {false, room};
    // Only a take counts the bytes: off the current reading through takenSince_, and off later
    // readings through inFlight_ until settle().
    if (take) {
        takenSince_ += bytes;
        inFlight_ += bytes;
    }
    return {true, room};
}

// ---- the host's asks ----------------------------------------------------------------

std::uint64_t HostTables::heldBytes() const {
    // The world and cache sums are guarded by worldMutex_. The handle sum is an atomic that handle
    // code changes under handleMutex_, so it is loaded on its own.
    std::shared_lock lock(worldMutex_);
    return liveWorldBytes_ + cachedBytes_ + liveHandleBytes_.load(std::memory_order_relaxed);
}

namespace {

// The refusals made on a thread: the world a caller was refused is the last
// one refused on its own thread.
struct ThreadRefusals {
    // The host member ties the thread's record to one HostTables, so a thread that last recorded
    // for another host starts again from a count of zero.
    const HostTables* host = nullptr;
    std::uint64_t count = 0;
    MemoryRefusal last;
};
thread_local ThreadRefusals threadRefusals;

}  // namespace

// Gives nothing when granted and the refusal when not. Zero bytes are granted without asking the
// budget.
std::optional<MemoryRefusal> HostTables::askMemory(std::uint64_t bytes, bool take, MemoryRefusal::Kind kind,
                                                   A_long width, A_long height, PF_PixelFormat format) {
    if (bytes == 0) return std::nullopt;
    auto ask = [&](bool fresh) {
        return take ? memory_.take(bytes, heldBytes(), fresh) : memory_.fits(bytes, heldBytes(), fresh);
    };
    MemoryBudget::Answer a = ask(false);
    // A reading may be old: read again, and give the kept blocks of disposed
    // worlds back to the system before saying no.
    if (!a.granted) a = ask(true);
    if (!a.granted) {
        releaseCachedStorage();
        a = ask(true);
    }
    if (a.granted) return std::nullopt;
    MemoryRefusal r;
    r.kind = kind;
    r.width = width;
    r.height = height;
    r.format = format;
    r.bytes = bytes;
    r.room = a.room.value_or(MemoryRoom{});
    {
        std::shared_lock lock(worldMutex_);
        r.worldBytes = liveWorldBytes_;
    }
    // The refusal is recorded on the calling thread, where refusalCount() and lastRefusal() find
    // it. iterate_generic compares the count before and after each band.
    recordRefusal(r);
    return r;
}

void HostTables::recordRefusal(const MemoryRefusal& refusal) {
    if (threadRefusals.host != this) threadRefusals = ThreadRefusals{this, 0, {}};
    ++threadRefusals.count;
    threadRefusals.last = refusal;
}

void HostTables::throwIfRefused(PF_Err err, std::uint64_t before) const {
    // Throws only when the call failed and this thread recorded a refusal after `before`, a
    // refusalCount() taken before the call. Any other error is left for the caller to return.
    if (err == PF_Err_NONE || refusalCount() == before) return;
    if (std::optional<MemoryRefusal> r = lastRefusal()) throw OutOfMemoryError(*r);
}

bool HostTables::admitMemory(std::uint64_t bytes, MemoryRefusal::Kind kind, A_long width, A_long height,
                             PF_PixelFormat format) {
    // A grant here is a take: the caller owes settleMemory() for these bytes once they are filled,
    // or if they are never allocated.
    return !askMemory(bytes, true, kind, width, height, format).has_value();
}

void HostTables::settleMemory(std::uint64_t bytes) { memory_.settle(bytes); }

std::uint64_t HostTables::refusalCount() const {
    return threadRefusals.host == this ? threadRefusals.count : 0;
}

std::optional<MemoryRefusal> HostTables::lastRefusal() const {
    if (threadRefusals.host != this || threadRefusals.count == 0) return std::nullopt;
    return threadRefusals.last;
}

// Only asks whether the bytes fit and takes nothing, but a refusal is still recorded on the
// calling thread.
std::optional<MemoryRefusal> Host::askMemory(std::uint64_t bytes) {
    return tables_->askMemory(bytes, false, MemoryRefusal::Kind::Block);
}

// ---- words -------------------------------------------------------------------------------

std::string describeRefusal(const MemoryRefusal& r, const char* boundWords) {
    // Any format other than ARGB32 and ARGB64 is told as 32 bits.
    auto bits = [](PF_PixelFormat f) {
        return f == PF_PixelFormat_ARGB32 ? "8" : f == PF_PixelFormat_ARGB64 ? "16" : "32";
    };
    const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
    std::string what;
    switch (r.kind) {
        case MemoryRefusal::Kind::World: what = "a " + size + " world at " + bits(r.format) + " bits"; break;
        case MemoryRefusal::Kind::Copy:
            what = "a copy of " + size + " pixels at " + bits(r.format) + " bits";
            break;
        case MemoryRefusal::Kind::Block: what = "a memory block"; break;
    }
    return "not enough memory for " + what + " (" + memoryText(r.bytes) + "): " + memoryText(r.room.bytes) +
           " more could be taken (" + (boundWords != nullptr ? boundWords : memoryBoundText(r.room.bound)) +
           ")";
}

}  // namespace lumora::host
