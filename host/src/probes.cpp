// The probes of a host: views of its tables for tests.
#include "lumora_host/probes.h"

#include "host_tables.h"

namespace lumora::host {

// Each probe is built on demand over the tables behind this host, and every call forwards to those
// tables.
HostProbes Host::probes() { return HostProbes(*tables_); }
InstanceProbes EffectInstance::probes() { return InstanceProbes(*this); }

// Static route to whichever host HostTables::current() reports, answering null when none is
// current, so a test can reach the host without holding it.
Host* HostProbes::liveHost() {
    HostTables* t = HostTables::current();
    return t != nullptr ? &t->face() : nullptr;
}

CallLog& HostProbes::log() const { return t_.log(); }
Faults& HostProbes::faults() const { return t_.faults(); }

const SPBasicSuite* HostProbes::basicSuite() const { return t_.basicSuite(); }
PF_UtilCallbacks* HostProbes::utilCallbacks() const { return t_.utilCallbacks(); }
// Suite lookups go by both name and version, so one name can have several entries.
const void* HostProbes::findSuite(const std::string& name, int32_t version) const {
    return t_.findSuite(name, version);
}
// Const in the probe, but the call goes to the tables' registerSuite, as hideSuite and
// restoreSuite go to theirs.
void HostProbes::registerSuite(const std::string& name, int32_t version, const void* table) const {
    t_.registerSuite(name, version, table);
}
void HostProbes::hideSuite(const std::string& name, int32_t version) const { t_.hideSuite(name, version); }
void HostProbes::restoreSuite(const std::string& name, int32_t version) const {
    t_.restoreSuite(name, version);
}
// Two overloads: the count over all suites, and the count for one name and version.
long HostProbes::liveAcquisitions() const { return t_.liveAcquisitions(); }
long HostProbes::liveAcquisitions(const std::string& name, int32_t version) const {
    return t_.liveAcquisitions(name, version);
}
long HostProbes::abortPolls() const { return t_.abortPolls(); }
std::vector<std::string> HostProbes::registeredPlugins() const { return t_.registeredPlugins(); }

// Handle probes let a test make, size, inspect and dispose handles through the same store that
// modules use.
PF_Handle HostProbes::newHandle(std::size_t size) const { return t_.newHandle(size); }
void HostProbes::disposeHandle(PF_Handle h) const { t_.disposeHandle(h); }
std::size_t HostProbes::handleSize(PF_Handle h) const { return t_.handleSize(h); }
bool HostProbes::isLiveHandle(PF_Handle h) const { return t_.isLiveHandle(h); }
int HostProbes::lockCount(PF_Handle h) const { return t_.lockCount(h); }
long HostProbes::liveHandles() const { return t_.liveHandles(); }
std::vector<const void*> HostProbes::unknownHandles() const { return t_.unknownHandles(); }

// World probes reach the tables' world records and views, plus their live count and byte totals.
const WorldRecord* HostProbes::worldRecord(const PF_EffectWorld* world) const {
    return t_.worldRecord(world);
}
PF_Err HostProbes::disposeWorld(PF_EffectWorld* world) const { return t_.disposeWorld(world); }
PF_Err HostProbes::newView(const PF_EffectWorld& parent, PF_Rect rect, PF_EffectWorld* view) const {
    return t_.newView(parent, rect, view);
}
PF_Err HostProbes::disposeView(PF_EffectWorld* view) const { return t_.disposeView(view); }
long HostProbes::liveWorlds() const { return t_.liveWorlds(); }
std::size_t HostProbes::cachedWorldBytes() const { return t_.cachedWorldBytes(); }
std::size_t HostProbes::peakWorldBytes() const { return t_.peakWorldBytes(); }

// The last three counts come from the ReferenceTable (see HostTables::liveEffectRefs and its
// neighbours).
long HostProbes::liveParamCheckouts() const { return t_.liveParamCheckouts(); }
long HostProbes::liveLayerCheckouts() const { return t_.liveLayerCheckouts(); }
long HostProbes::liveEffectRefs() const { return t_.liveEffectRefs(); }
long HostProbes::liveStreamRefs() const { return t_.liveStreamRefs(); }
long HostProbes::liveStreamValues() const { return t_.liveStreamValues(); }

}  // namespace lumora::host
