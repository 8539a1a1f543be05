#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace lumora::host {

namespace {
std::atomic<Host*> g_current{nullptr};
}  // namespace

void installSuites(Host& host);            // suites.cpp
void installUtilCallbacks(PF_UtilCallbacks& utils);  // callbacks.cpp
SPBasicSuite makeBasicSuite();             // suites.cpp

// ---- conversions -----------------------------------------------------------



std::size_t pixelSize(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return sizeof(PF_Pixel);
        case PF_PixelFormat_ARGB64: return sizeof(PF_Pixel16);
        case PF_PixelFormat_ARGB128: return sizeof(PF_PixelFloat);
        default: return 0;
    }
}

// ---- call log ----------------------------------------------------------------

std::vector<CallLog::Call> CallLog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t CallLog::count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; }));
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void CallLog::setEnabled(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
}

bool CallLog::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void CallLog::record(const char* name, std::vector<long long> args, std::string text) {
    std::lock_guard lock(mutex_);
    if (enabled_) calls_.push_back(Call{name, std::move(args), std::move(text)});
}

// ---- faults --------------------------------------------------------------------

void Faults::fail(const std::string& name, int nth, PF_Err err) {
    std::lock_guard lock(mutex_);
    rules_.emplace(name, Rule{nth < 0 ? 0 : nth, Action::Fail, err});
    active_.store(true, std::memory_order_release);
}

void Faults::throwBadAlloc(const std::string& name, int nth) {
    std::lock_guard lock(mutex_);
    rules_.emplace(name, Rule{nth < 0 ? 0 : nth, Action::Throw, PF_Err_OUT_OF_MEMORY});
    active_.store(true, std::memory_order_release);
}

void Faults::clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
    active_.store(false, std::memory_order_release);
}

Faults::Outcome Faults::hit(const std::string& name) {
    std::lock_guard lock(mutex_);
    Outcome out;
    auto [b, e] = rules_.equal_range(name);
    for (auto it = b; it != e; ++it) {
        Rule& r = it->second;
        if (r.spent) continue;
        ++r.seen;
        bool fires = r.nth == 0 || r.seen == r.nth;
        if (r.nth != 0 && r.seen >= r.nth) r.spent = true;
        if (fires && out.action == Action::None) {
            out.action = r.action;
            out.err = r.err;
        }
    }
    return out;
}

// ---- host -----------------------------------------------------------------------

Host::Host() {
    Host* expected = nullptr;
    if (!g_current.compare_exchange_strong(expected, this)) {
        throw HostError("a Host is already live in this process");
    }
    threads_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    basic_ = makeBasicSuite();
    installUtilCallbacks(utils_);
    installSuites(*this);
}

Host::~Host() {
    pool_.reset();  // joins the workers
    releaseCachedStorage();
    {
        std::lock_guard lock(handleMutex_);
        for (HandleRecord* r : handles_) {
            std::free(r->block);
            delete r;
        }
        handles_.clear();
    }
    {
        std::unique_lock lock(worldMutex_);
        for (WorldRecord* r : worlds_) {
            std::free(r->storage);
            delete r;
        }
        worlds_.clear();
    }
    g_current.store(nullptr);
}

Host* Host::current() { return g_current.load(); }

PF_Err Host::enter(const char* name, std::vector<long long> args, std::string text) {
    log_.record(name, std::move(args), std::move(text));
    Faults::Outcome o = faults_.hit(name);
    if (o.action == Faults::Action::Throw) throw InjectedFault{};
    return o.action == Faults::Action::Fail ? o.err : PF_Err_NONE;
}

void Host::registerSuite(const std::string& name, int32_t version, const void* table) {
    std::lock_guard lock(suiteMutex_);
    suites_[{name, version}] = table;
}

void Host::hideSuite(const std::string& name, int32_t version) {
    std::lock_guard lock(suiteMutex_);
    hidden_.insert({name, version});
}

void Host::restoreSuite(const std::string& name, int32_t version) {
    std::lock_guard lock(suiteMutex_);
    hidden_.erase({name, version});
}

const void* Host::findSuite(const std::string& name, int32_t version) const {
    std::lock_guard lock(suiteMutex_);
    if (hidden_.count({name, version})) return nullptr;
    auto it = suites_.find({name, version});
    return it == suites_.end() ? nullptr : it->second;
}

long Host::liveAcquisitions() const {
    std::lock_guard lock(suiteMutex_);
    long n = 0;
    for (auto& [k, v] : acquired_) n += v;
    return n;
}

long Host::liveAcquisitions(const std::string& name, int32_t version) const {
    std::lock_guard lock(suiteMutex_);
    auto it = acquired_.find({name, version});
    return it == acquired_.end() ? 0 : it->second;
}

// ---- handles ----------------------------------------------------------------------

namespace {
constexpr unsigned char kUninitialised = 0xCD;
constexpr std::size_t kMaxHandleSize = std::size_t{1} << 40;
}  // namespace

PF_Handle Host::newHandle(std::size_t size) {
    if (size > kMaxHandleSize) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    std::memset(block, kUninitialised, size == 0 ? 1 : size);
    auto* rec = new (std::nothrow) HandleRecord{block, size, 0};
    if (rec == nullptr) {
        std::free(block);
        return nullptr;
    }
    std::lock_guard lock(handleMutex_);
    handles_.insert(rec);
    return reinterpret_cast<PF_Handle>(rec);
}

void* Host::lockHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return nullptr;
    }
    ++rec->locks;
    return rec->block;
}

void Host::unlockHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return;
    }
    if (rec->locks > 0) --rec->locks;
}

void Host::disposeHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (h == nullptr) return;  // disposing null is a no-op
    if (!handles_.erase(rec)) {
        unknownHandles_.push_back(h);
        return;
    }
    std::free(rec->block);
    delete rec;
}

std::size_t Host::handleSize(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return 0;
    }
    return rec->size;
}

PF_Err Host::resizeHandle(std::size_t size, PF_Handle* hp) {
    if (hp == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(*hp);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(*hp);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (rec->locks > 0) return PF_Err_BAD_CALLBACK_PARAM;  // a locked block must not move
    if (size > kMaxHandleSize) return PF_Err_OUT_OF_MEMORY;
    void* block = std::realloc(rec->block, size == 0 ? 1 : size);
    if (block == nullptr) return PF_Err_OUT_OF_MEMORY;
    if (size > rec->size) std::memset(static_cast<char*>(block) + rec->size, kUninitialised, size - rec->size);
    rec->block = block;
    rec->size = size;
    return PF_Err_NONE;
}

bool Host::isLiveHandle(PF_Handle h) const {
    std::lock_guard lock(handleMutex_);
    return handles_.count(reinterpret_cast<HandleRecord*>(h)) != 0;
}

int Host::lockCount(PF_Handle h) const {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    return handles_.count(rec) ? rec->locks : -1;
}

long Host::liveHandles() const {
    std::lock_guard lock(handleMutex_);
    return static_cast<long>(handles_.size());
}

std::vector<const void*> Host::unknownHandles() const {
    std::lock_guard lock(handleMutex_);
    return unknownHandles_;
}

std::size_t Host::bytesLeftInHandleBlock(const void* p) const {
    std::lock_guard lock(handleMutex_);
    auto a = reinterpret_cast<std::uintptr_t>(p);
    for (const HandleRecord* r : handles_) {
        auto b = reinterpret_cast<std::uintptr_t>(r->block);
        if (a >= b && a < b + r->size) return r->size - (a - b);
    }
    return 0;
}

// ---- worlds --------------------------------------------------------------------------

namespace {
constexpr A_long kMaxWorldSide = 1 << 15;
constexpr std::size_t kRowAlign = 16;
}  // namespace

PF_Err Host::newWorld(A_long width, A_long height, PF_PixelFormat format, bool clear,
                      const void* owner, PF_EffectWorld* world) {
    if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::size_t ps = pixelSize(format);
    if (ps == 0 || width < 0 || height < 0 || width > kMaxWorldSide || height > kMaxWorldSide) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Two pixels of padding per row, then rounded up to the row alignment.
    std::size_t rowbytes = ((static_cast<std::size_t>(width) + 2) * ps + kRowAlign - 1) / kRowAlign * kRowAlign;
    std::size_t bytes = (width == 0 || height == 0) ? 0 : rowbytes * static_cast<std::size_t>(height);
    void* storage = nullptr;
    if (bytes > 0) {
        storage = takeCachedStorage(bytes);
        if (storage == nullptr) storage = std::malloc(bytes);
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
    auto* rec = new (std::nothrow) WorldRecord{format, owner, storage, bytes};
    if (rec == nullptr) {
        std::free(storage);
        return PF_Err_OUT_OF_MEMORY;
    }
    {
        std::unique_lock lock(worldMutex_);
        worlds_.insert(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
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

// Pixel memory of disposed worlds is kept for the next world of the same
// size, as a host's buffer pool does: frame after frame a render asks for the
// same worlds, and fresh memory from the system costs a page fault per page.
void* Host::takeCachedStorage(std::size_t bytes) {
    std::unique_lock lock(worldMutex_);
    auto it = storageCache_.find(bytes);
    if (it == storageCache_.end()) return nullptr;
    void* storage = it->second;
    storageCache_.erase(it);
    cachedBytes_ -= bytes;
    return storage;
}

void Host::cacheStorage(void* storage, std::size_t bytes) {
    if (storage == nullptr) return;
    {
        std::unique_lock lock(worldMutex_);
        if (cachedBytes_ + bytes <= kStorageCacheBytes) {
            storageCache_.emplace(bytes, storage);
            cachedBytes_ += bytes;
            return;
        }
    }
    std::free(storage);
}

void Host::releaseCachedStorage() {
    std::unique_lock lock(worldMutex_);
    for (auto& [bytes, storage] : storageCache_) std::free(storage);
    storageCache_.clear();
    cachedBytes_ = 0;
}

PF_Err Host::disposeWorld(PF_EffectWorld* world) {
    if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto* rec = static_cast<WorldRecord*>(world->reserved0);
    {
        std::unique_lock lock(worldMutex_);
        if (!worlds_.count(rec) || rec->view) return PF_Err_BAD_CALLBACK_PARAM;
        worlds_.erase(rec);
        worldGeneration_.fetch_add(1, std::memory_order_release);
    }
    cacheStorage(rec->storage, rec->bytes);
    delete rec;
    *world = PF_EffectWorld{};
    return PF_Err_NONE;
}

PF_Err Host::newView(const PF_EffectWorld& parent, PF_Rect rect, PF_EffectWorld* view) {
    if (view == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (const WorldRecord* r = worldRecord(&parent)) {
        format = r->format;
    } else {
        format = (parent.world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
    }
    rect.left = std::max<A_long>(rect.left, 0);
    rect.top = std::max<A_long>(rect.top, 0);
    rect.right = std::min<A_long>(rect.right, parent.width);
    rect.bottom = std::min<A_long>(rect.bottom, parent.height);
    bool empty = rect.right <= rect.left || rect.bottom <= rect.top || parent.data == nullptr;
    auto* rec = new (std::nothrow) WorldRecord{format, nullptr, nullptr, 0, true};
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
        view->data = reinterpret_cast<PF_PixelPtr>(reinterpret_cast<char*>(parent.data) +
                                                   static_cast<std::ptrdiff_t>(rect.top) * parent.rowbytes +
                                                   static_cast<std::ptrdiff_t>(rect.left) *
                                                       static_cast<std::ptrdiff_t>(pixelSize(format)));
        view->width = rect.right - rect.left;
        view->height = rect.bottom - rect.top;
    }
    view->extent_hint = PF_Rect{0, 0, view->width, view->height};
    view->origin_x = parent.origin_x + rect.left;
    view->origin_y = parent.origin_y + rect.top;
    return PF_Err_NONE;
}

PF_Err Host::disposeView(PF_EffectWorld* view) {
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

const WorldRecord* Host::worldRecord(const PF_EffectWorld* world) const {
    if (world == nullptr) return nullptr;
    auto* rec = static_cast<WorldRecord*>(world->reserved0);
    std::shared_lock lock(worldMutex_);
    return worlds_.count(rec) ? rec : nullptr;
}

long Host::liveWorlds() const {
    std::shared_lock lock(worldMutex_);
    return static_cast<long>(worlds_.size());
}

// ---- plug-ins and instances ------------------------------------------------------

AEGP_PluginID Host::registerPlugin(const std::string& name) {
    std::lock_guard lock(pluginMutex_);
    plugins_.push_back(name);
    return static_cast<AEGP_PluginID>(plugins_.size());
}

std::vector<std::string> Host::registeredPlugins() const {
    std::lock_guard lock(pluginMutex_);
    return plugins_;
}

void Host::attach(EffectInstance* inst) { instances_.insert(inst); }
void Host::detach(EffectInstance* inst) { instances_.erase(inst); }

EffectInstance* Host::instanceFor(PF_ProgPtr effect_ref) const {
    auto* inst = reinterpret_cast<EffectInstance*>(effect_ref);
    return instances_.count(inst) ? inst : nullptr;
}

EffectInstance* Host::instanceForLayer(AEGP_LayerH layer) const {
    for (EffectInstance* i : instances_) {
        if (i->layerHandle() == layer) return i;
    }
    return nullptr;
}

// ---- World --------------------------------------------------------------------------

World::World(Host& host, A_long width, A_long height, PF_PixelFormat format, bool clear,
             const void* owner) {
    PF_Err err = host.newWorld(width, height, format, clear, owner, &world_);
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
    if (host_ != nullptr) host_->disposeWorld(&world_);
    host_ = nullptr;
}

PF_PixelFormat World::format() const {
    const WorldRecord* r = host_ ? host_->worldRecord(&world_) : nullptr;
    return r ? r->format : PF_PixelFormat_INVALID;
}

}  // namespace lumora::host
