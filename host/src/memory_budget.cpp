// The host's memory budget, the refusals it records, and the words for them.
#include "memory_budget.h"

#include "host_private.h"

#include <string>

namespace lumora::host {

// ---- the budget ------------------------------------------------------------------

void MemoryBudget::setFigure(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    figure_ = bytes;
    read_ = false;
}

MemoryBudget::Answer MemoryBudget::take(std::uint64_t bytes, std::uint64_t held, bool fresh) {
    std::lock_guard lock(mutex_);
    if (figure_) {
        MemoryRoom const room{*figure_ > held ? *figure_ - held : 0, MemoryBound::Figure};
        return {bytes <= room.bytes, room};
    }
    Clock::time_point const now = Clock::now();
    if (fresh || !read_ || now - readAt_ > kReadingLifetime) {
        reading_ = spareMemory();
        readAt_ = now;
        read_ = true;
        takenSince_ = 0;
    }
    if (!reading_) return {true, std::nullopt};  // the system does not say: nothing to go by
    MemoryRoom room = *reading_;
    room.bytes = room.bytes > takenSince_ ? room.bytes - takenSince_ : 0;
    if (bytes > room.bytes) return {false, room};
    takenSince_ += bytes;
    return {true, room};
}

// ---- the host's asks ----------------------------------------------------------------

std::uint64_t HostTables::heldBytes() const {
    std::shared_lock lock(worldMutex_);
    return liveWorldBytes_ + cachedBytes_;
}

bool HostTables::admitMemory(std::uint64_t bytes, MemoryRefusal::Kind kind, A_long width, A_long height,
                             PF_PixelFormat format) {
    if (bytes == 0) return true;
    MemoryBudget::Answer a = memory_.take(bytes, heldBytes(), false);
    if (a.granted) return true;
    // A reading may be old: read again, and give the kept blocks of disposed
    // worlds back to the system before saying no.
    a = memory_.take(bytes, heldBytes(), true);
    if (a.granted) return true;
    releaseCachedStorage();
    a = memory_.take(bytes, heldBytes(), true);
    if (a.granted) return true;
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
    std::lock_guard lock(refusalMutex_);
    lastRefusal_ = r;
    ++refusals_;
    return false;
}

std::uint64_t HostTables::refusalCount() const {
    std::lock_guard lock(refusalMutex_);
    return refusals_;
}

std::optional<MemoryRefusal> HostTables::lastRefusal() const {
    std::lock_guard lock(refusalMutex_);
    return lastRefusal_;
}

// ---- words -------------------------------------------------------------------------------

std::string describeRefusal(const MemoryRefusal& r, const char* boundWords) {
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
