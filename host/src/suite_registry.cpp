// The suite registry and the basic suite that acquires and releases from it.
#include "host_private.h"

#include <cstring>

namespace lumora::host {

using detail::callErr;

void HostTables::registerSuite(const std::string& name, int32_t version, const void* table) {
    std::lock_guard lock(suiteMutex_);
    // Registering a name and version pair again replaces the table stored for it.
    suites_[{name, version}] = table;
}

void HostTables::hideSuite(const std::string& name, int32_t version) {
    std::lock_guard lock(suiteMutex_);
    // Hiding keeps the registration but makes findSuite fail for the pair; it is a set, so hiding
    // twice and restoring once makes the suite visible again.
    hidden_.insert({name, version});
}

void HostTables::restoreSuite(const std::string& name, int32_t version) {
    std::lock_guard lock(suiteMutex_);
    hidden_.erase({name, version});
}

const void* HostTables::findSuite(const std::string& name, int32_t version) const {
    std::lock_guard lock(suiteMutex_);
    // Hidden is checked first, so a hidden pair is not found even though it is still registered.
    if (hidden_.count({name, version})) return nullptr;
    auto it = suites_.find({name, version});
    return it == suites_.end() ? nullptr : it->second;
}

long HostTables::liveAcquisitions() const {
    std::lock_guard lock(suiteMutex_);
    long n = 0;
    // Total outstanding acquisitions over every name and version, i.e. acquires not yet matched by
    // a release.
    for (auto& [k, v] : acquired_) n += v;
    return n;
}

long HostTables::liveAcquisitions(const std::string& name, int32_t version) const {
    std::lock_guard lock(suiteMutex_);
    auto it = acquired_.find({name, version});
    return it == acquired_.end() ? 0 : it->second;
}

// ---- basic suite

struct SuiteFunctions {
    static SPErr acquire(const char* name, int32_t version, const void** suite) {
        // Cleared before anything else, so the caller's pointer is null on every failure path.
        if (suite != nullptr) *suite = nullptr;
        return callErr("AcquireSuite", {version}, name ? name : "", [&](HostTables& h) -> PF_Err {
            if (suite == nullptr) return kSPSuiteNotFoundError;
            *suite = nullptr;
            if (name == nullptr) return kSPSuiteNotFoundError;
            // findSuite takes suiteMutex_ itself, so the lock for the count is only taken after it
            // returns.
            const void* table = h.findSuite(name, version);
            if (table == nullptr) return kSPSuiteNotFoundError;
            std::lock_guard lock(h.suiteMutex_);
            ++h.acquired_[{name, version}];
            *suite = table;
            return kSPNoError;
        });
    }

    static SPErr release(const char* name, int32_t version) {
        return callErr("ReleaseSuite", {version}, name ? name : "", [&](HostTables& h) -> PF_Err {
            if (name == nullptr) return kSPSuiteNotFoundError;
            std::lock_guard lock(h.suiteMutex_);
            auto it = h.acquired_.find({name, version});
            // A release with no matching acquire is reported as not found, so a count never drops
            // below zero.
            if (it == h.acquired_.end() || it->second == 0) return kSPSuiteNotFoundError;
            --it->second;
            return kSPNoError;
        });
    }
};

namespace {

int32_t isEqual(const char* a, const char* b) {
    // A null on either side compares unequal, even when both are null.
    return (a != nullptr && b != nullptr && std::strcmp(a, b) == 0) ? 1 : 0;
}

}  // namespace

SPBasicSuite makeBasicSuite() {
    return SPBasicSuite{SuiteFunctions::acquire, SuiteFunctions::release, isEqual};
}

}  // namespace lumora::host
