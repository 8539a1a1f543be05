// The effect and stream references and stream-value handles the host hands
// to modules.
#include "references.h"

#include "host_tables.h"

namespace lumora::host {

// The handle is the record's own address: it stays unique while the record lives and keys the map.
// The address is taken before the unique_ptr is moved into the map.
AEGP_EffectRefH ReferenceTable::newEffect(EffectInstance* instance) {
    auto rec = std::make_unique<EffectRef>(EffectRef{instance});
    auto h = reinterpret_cast<AEGP_EffectRefH>(rec.get());
    std::lock_guard lock(mutex_);
    effects_.emplace(rec.get(), std::move(rec));
    return h;
}

// Copies the record under the lock, so the caller holds a snapshot. An unknown or already disposed
// handle answers false.
bool ReferenceTable::effect(AEGP_EffectRefH h, EffectRef& out) const {
    std::lock_guard lock(mutex_);
    auto it = effects_.find(h);
    if (it == effects_.end()) return false;
    out = *it->second;
    return true;
}

// Erasing frees the record, so a second dispose of the same handle answers false.
bool ReferenceTable::disposeEffect(AEGP_EffectRefH h) {
    std::lock_guard lock(mutex_);
    return effects_.erase(h) != 0;
}

AEGP_StreamRefH ReferenceTable::newStream(const StreamRef& s) {
    auto rec = std::make_unique<StreamRef>(s);
    auto h = reinterpret_cast<AEGP_StreamRefH>(rec.get());
    std::lock_guard lock(mutex_);
    streams_.emplace(rec.get(), std::move(rec));
    return h;
}

bool ReferenceTable::stream(AEGP_StreamRefH h, StreamRef& out) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(h);
    if (it == streams_.end()) return false;
    out = *it->second;
    return true;
}

bool ReferenceTable::disposeStream(AEGP_StreamRefH h) {
    std::lock_guard lock(mutex_);
    return streams_.erase(h) != 0;
}

// Registering a handle again replaces its earlier owner.
void ReferenceTable::addValue(PF_Handle h, ValueOwner owner) {
    std::lock_guard lock(mutex_);
    values_[h] = owner;
}

// An unknown handle gives a default owner (null instance, index 0). An entry whose instance was
// forgotten is not erased, so it stays in liveValues.
ReferenceTable::ValueOwner ReferenceTable::takeValue(PF_Handle h) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(h);
    if (it == values_.end()) return {};
    ValueOwner const owner = it->second;
    if (owner.instance != nullptr) values_.erase(it);
    return owner;
}

// Only clears instance pointers and removes nothing, so the live counts do not change.
void ReferenceTable::forget(EffectInstance* instance) {
    std::lock_guard lock(mutex_);
    for (auto& [key, rec] : effects_) {
        if (rec->instance == instance) rec->instance = nullptr;
    }
    for (auto& [key, rec] : streams_) {
        if (rec->instance == instance) rec->instance = nullptr;
    }
    for (auto& [key, owner] : values_) {
        if (owner.instance == instance) owner.instance = nullptr;
    }
}

long ReferenceTable::liveEffects() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(effects_.size());
}

long ReferenceTable::liveStreams() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(streams_.size());
}

long ReferenceTable::liveValues() const {
    std::lock_guard lock(mutex_);
    return static_cast<long>(values_.size());
}

// The tables' reference counts read straight from the ReferenceTable, each count taken under its
// lock.
long HostTables::liveEffectRefs() const { return references_->liveEffects(); }
long HostTables::liveStreamRefs() const { return references_->liveStreams(); }
long HostTables::liveStreamValues() const { return references_->liveValues(); }

}  // namespace lumora::host
