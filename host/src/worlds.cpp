// Worlds and their memory: the world table, views that share another world's
// pixels, the cache of pixel memory of disposed worlds, the RAII World, and
// the format and clip helpers the pixel utilities share.
#include "host_private.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumora::host {

namespace {
constexpr A_long kMaxWorldSide = 1 << 15;
constexpr std::size_t kRowAlign = 16;
// A cached block serves a world that needs at least 1 / kReuseSlack of it.
constexpr std::size_t kReuseSlack = 2;
// The cache holds at most this many times the largest world in use.
constexpr std::size_t kCacheMultiple = 2;
// Pixel memory from this size up starts on a huge-page boundary.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The memory a block of pixel memory takes from the system: large ones in
// whole huge pages.
std::size_t pixelBlockSize(std::size_t bytes) {
    if (bytes < kHugePage) return bytes;
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Fresh pixel memory costs the system a page fault per page, taken while the
// world is filled: a UHD float frame is 32,000 small pages, and a turned
// render makes worlds whose size follows the direction, so the cache cannot
// always hold them. Large worlds are offered to the kernel's transparent huge
// pages, one fault per 2 MB instead of per 4 KB. Freed with std::free.
void* allocatePixels(std::size_t bytes) {
    if (bytes < kHugePage) return std::malloc(bytes);
    std::size_t const rounded = pixelBlockSize(bytes);
    void* storage = std::aligned_alloc(kHugePage, rounded);
    if (storage != nullptr)
        ::madvise(storage, rounded, MADV_HUGEPAGE);  // a hint: refused, it changes nothing
    return storage;
}
}  // namespace

std::size_t pixelSize(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return sizeof(PF_Pixel);
        case PF_PixelFormat_ARGB64: return sizeof(PF_Pixel16);
        case PF_PixelFormat_ARGB128: return sizeof(PF_PixelFloat);
        default: return 0;
    }
}

PF_PixelFormat formatOf(const HostTables& h, const PF_EffectWorld* w) {
    if (const WorldRecord* r = h.worldRecord(w)) return r->format;
    return (w->world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

PF_Rect clipTo(PF_Rect r, const PF_EffectWorld* w) {
    r.left = std::max<A_long>(r.left, 0);
    r.top = std::max<A_long>(r.top, 0);
    r.right = std::min<A_long>(r.right, w->width);
    r.bottom = std::min<A_long>(r.bottom, w->height);
    return r;
}

// ---- world table ---------------------------------------------------------------

PF_Err HostTables::newWorld(A_long width, A_long height, PF_PixelFormat format, bool clear, const void* owner,
                            PF_EffectWorld* world) {
    if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::size_t ps = pixelSize(format);
    if (ps == 0 || width < 0 || height < 0 || width > kMaxWorldSide || height > kMaxWorldSide) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Two pixels of padding per row, then rounded up to the row alignment.
    std::size_t rowbytes =
        ((static_cast<std::size_t>(width) + 2) * ps + kRowAlign - 1) / kRowAlign * kRowAlign;
    std::size_t bytes = (width == 0 || height == 0) ? 0 : rowbytes * static_cast<std::size_t>(height);
    void* storage = nullptr;
    std::size_t capacity = bytes;
    SettleOnExit settle(*this);
    if (bytes > 0) {
        storage = takeCachedStorage(bytes, capacity);
        if (storage == nullptr) {
            // Fresh memory only where the process can still get it: Linux
            // would hand it out and end the process when it is filled.
            std::size_t const fresh = pixelBlockSize(bytes);
            if (!admitMemory(fresh, MemoryRefusal::Kind::World, width, height, format))
                return PF_Err_OUT_OF_MEMORY;
            settle.add(fresh);
            storage = allocatePixels(bytes);
        }
        if (storage == nullptr) return PF_Err_OUT_OF_MEMORY;
        int const value = clear ? 0 : kUninitialised;
        try {
            forRowRanges(*this, height, bytes, [&](long long first, long long last) {
                std::memset(static_cast<char*>(storage) + first * static_cast<long long>(rowbytes), value,
                            static_cast<std::size_t>((last - first) * static_cast<long long>(rowbytes)));
            });
        } catch (...) {  // the pool could not start its workers
            std::free(storage);
            throw;
        }
    }
    auto* rec = new (std::nothrow) WorldRecord{format, owner, storage, bytes, capacity};
    if (rec == nullptr) {
        std::free(storage);
        return PF_Err_OUT_OF_MEMORY;
    }
    {
        std::unique_lock lock(worldMutex_);
        worlds_.insert(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
        liveWorldBytes_ += bytes;
        peakWorldBytes_ = std::max(peakWorldBytes_, liveWorldBytes_);
    }
    *world = PF_EffectWorld{};
    world->reserved0 = rec;
    world->world_flags = PF_WorldFlag_WRITEABLE | (format == PF_PixelFormat_ARGB64 ? PF_WorldFlag_DEEP : 0);
    world->data = static_cast<PF_PixelPtr>(storage);
    world->rowbytes = static_cast<A_long>(rowbytes);
    world->width = width;
    world->height = height;
    world->extent_hint = PF_Rect{0, 0, width, height};
    world->pix_aspect_ratio = PF_RationalScale{1, 1};
    return PF_Err_NONE;
}

PF_Err HostTables::disposeWorld(PF_EffectWorld* world) {
    if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto* rec = static_cast<WorldRecord*>(world->reserved0);
    std::size_t needed = rec == nullptr ? 0 : rec->bytes;  // the largest world in use, this one included
    {
        std::unique_lock lock(worldMutex_);
        if (!worlds_.count(rec) || rec->view) return PF_Err_BAD_CALLBACK_PARAM;
        worlds_.erase(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
        liveWorldBytes_ -= rec->bytes;
        for (const WorldRecord* r : worlds_) needed = std::max(needed, r->bytes);
    }
    cacheStorage(rec->storage, rec->capacity, needed);
    delete rec;
    *world = PF_EffectWorld{};
    return PF_Err_NONE;
}

const WorldRecord* HostTables::worldRecord(const PF_EffectWorld* world) const {
    if (world == nullptr) return nullptr;
    auto* rec = static_cast<WorldRecord*>(world->reserved0);
    std::shared_lock lock(worldMutex_);
    return worlds_.count(rec) ? rec : nullptr;
}

std::size_t HostTables::peakWorldBytes() const {
    std::shared_lock lock(worldMutex_);
    return peakWorldBytes_;
}

long HostTables::liveWorlds() const {
    std::shared_lock lock(worldMutex_);
    return static_cast<long>(worlds_.size());
}

void HostTables::releaseWorlds() {
    std::unique_lock lock(worldMutex_);
    for (WorldRecord* r : worlds_) {
        std::free(r->storage);
        delete r;
    }
    worlds_.clear();
    liveWorldBytes_ = 0;
}

// ---- views ------------------------------------------------------------------------

PF_Err HostTables::newView(const PF_EffectWorld& parent, PF_Rect rect, PF_EffectWorld* view) {
    if (view == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    PF_PixelFormat format = formatOf(*this, &parent);
    rect = clipTo(rect, &parent);
    bool empty = rect.right <= rect.left || rect.bottom <= rect.top || parent.data == nullptr;
    auto* rec = new (std::nothrow) WorldRecord{format, nullptr, nullptr, 0, 0, true};
    if (rec == nullptr) return PF_Err_OUT_OF_MEMORY;
    {
        std::unique_lock lock(worldMutex_);
        worlds_.insert(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
    }
    *view = parent;
    view->reserved0 = rec;
    if (empty) {
        view->data = nullptr;
        view->width = 0;
        view->height = 0;
        rect.right = rect.left;
        rect.bottom = rect.top;
    } else {
        view->data = reinterpret_cast<PF_PixelPtr>(
            reinterpret_cast<char*>(parent.data) + static_cast<std::ptrdiff_t>(rect.top) * parent.rowbytes +
            static_cast<std::ptrdiff_t>(rect.left) * static_cast<std::ptrdiff_t>(pixelSize(format)));
        view->width = rect.right - rect.left;
        view->height = rect.bottom - rect.top;
    }
    view->extent_hint = PF_Rect{0, 0, view->width, view->height};
    view->origin_x = parent.origin_x + rect.left;
    view->origin_y = parent.origin_y + rect.top;
    return PF_Err_NONE;
}

PF_Err HostTables::disposeView(PF_EffectWorld* view) {
    if (view == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto* rec = static_cast<WorldRecord*>(view->reserved0);
    {
        std::unique_lock lock(worldMutex_);
        if (!worlds_.count(rec) || !rec->view) return PF_Err_BAD_CALLBACK_PARAM;
        worlds_.erase(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
    }
    delete rec;
    *view = PF_EffectWorld{};
    return PF_Err_NONE;
}

// ---- storage cache -------------------------------------------------------------------

// Pixel memory of disposed worlds is kept for the next worlds, as a host's
// buffer pool does: frame after frame a render asks for the same worlds, and
// fresh memory from the system costs a page fault per page. A world gets the
// smallest cached block that holds it, unless that block is more than
// kReuseSlack times what it needs. The cache is bounded by what the worlds in
// use need: at most kCacheMultiple times the largest of them (counting the
// world being disposed), the oldest blocks given back first. A render whose
// worlds change size from frame to frame (a turned world that follows a
// direction) so keeps what it uses and no more.
void* HostTables::takeCachedStorage(std::size_t bytes, std::size_t& capacity) {
    std::unique_lock lock(worldMutex_);
    auto best = storageCache_.end();
    for (auto it = storageCache_.begin(); it != storageCache_.end(); ++it) {
        if (it->capacity < bytes || it->capacity / kReuseSlack > bytes) continue;
        if (best == storageCache_.end() || it->capacity < best->capacity ||
            (it->capacity == best->capacity && it->age < best->age)) {
            best = it;
        }
    }
    if (best == storageCache_.end()) return nullptr;
    void* storage = best->storage;
    capacity = best->capacity;
    cachedBytes_ -= best->capacity;
    storageCache_.erase(best);
    return storage;
}

void HostTables::cacheStorage(void* storage, std::size_t capacity, std::size_t neededBytes) {
    if (storage == nullptr) return;
    std::vector<void*> freed;
    {
        std::unique_lock lock(worldMutex_);
        const std::size_t limit = kCacheMultiple * neededBytes;
        if (capacity <= limit) {
            storageCache_.push_back({capacity, storage, cacheAge_++});
            cachedBytes_ += capacity;
            storage = nullptr;
        }
        // Oldest first (blocks are appended in age order).
        auto keep = storageCache_.begin();
        while (cachedBytes_ > limit && keep != storageCache_.end()) {
            cachedBytes_ -= keep->capacity;
            freed.push_back(keep->storage);
            ++keep;
        }
        storageCache_.erase(storageCache_.begin(), keep);
    }
    std::free(storage);
    for (void* p : freed) std::free(p);
}

std::size_t HostTables::cachedWorldBytes() const {
    std::shared_lock lock(worldMutex_);
    return cachedBytes_;
}

void HostTables::releaseCachedStorage() {
    std::unique_lock lock(worldMutex_);
    for (const CachedBlock& b : storageCache_) std::free(b.storage);
    storageCache_.clear();
    cachedBytes_ = 0;
}

// ---- World ------------------------------------------------------------------------------

World::World(Host& host, A_long width, A_long height, PF_PixelFormat format, bool clear, const void* owner) {
    HostTables& tables = tablesOf(host);
    std::uint64_t const refusals = tables.refusalCount();
    PF_Err err = tables.newWorld(width, height, format, clear, owner, &world_);
    tables.throwIfRefused(err, refusals);
    if (err != PF_Err_NONE) {
        throw HostError("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                        " world (error " + std::to_string(err) + ")");
    }
    host_ = &host;
}

World::~World() { reset(); }

World::World(World&& o) noexcept : host_(o.host_), world_(o.world_) {
    o.host_ = nullptr;
    o.world_ = PF_EffectWorld{};
}

World& World::operator=(World&& o) noexcept {
    if (this != &o) {
        reset();
        host_ = o.host_;
        world_ = o.world_;
        o.host_ = nullptr;
        o.world_ = PF_EffectWorld{};
    }
    return *this;
}

void World::reset() {
    if (host_ != nullptr) tablesOf(*host_).disposeWorld(&world_);
    host_ = nullptr;
}

PF_PixelFormat World::format() const {
    const WorldRecord* r = host_ ? tablesOf(*host_).worldRecord(&world_) : nullptr;
    return r ? r->format : PF_PixelFormat_INVALID;
}

}  // namespace lumora::host
