// The call log every host function records into, and the fault rules that
// make chosen calls fail or throw.
#include "lumora_host/probes.h"

#include <algorithm>

namespace lumora::host {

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
    // When logging is disabled the call is dropped outright, not kept for later, so turning the
    // log back on never brings it back.
    if (enabled_) calls_.push_back(Call{name, std::move(args), std::move(text)});
}

// ---- faults --------------------------------------------------------------------

void Faults::fail(const std::string& name, int nth, PF_Err err) {
    std::lock_guard lock(mutex_);
    // A negative nth is stored as 0, which fires on every call. Rules of one name pile up side by
    // side in the multimap.
    rules_.emplace(name, Rule{nth < 0 ? 0 : nth, Action::Fail, err});
    // This release store pairs with the acquire in active(), so a thread that sees true also sees
    // the rule just added.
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
    // Dropping the rules also drops their counts: a rule set later counts only from its own
    // moment.
    active_.store(false, std::memory_order_release);
}

Faults::Outcome Faults::hit(const std::string& name) {
    std::lock_guard lock(mutex_);
    Outcome out;
    auto [b, e] = rules_.equal_range(name);
    for (auto it = b; it != e; ++it) {
        Rule& r = it->second;
        // A spent nth rule no longer counts calls.
        if (r.spent) continue;
        ++r.seen;
        // With nth 3, calls 1 and 2 only count; call 3 fires and spends the rule.
        bool fires = r.nth == 0 || r.seen == r.nth;
        if (r.nth != 0 && r.seen >= r.nth) r.spent = true;
        // Every matching rule counts this call, but only the first that fires, in insertion order,
        // decides the outcome.
        if (fires && out.action == Action::None) {
            out.action = r.action;
            out.err = r.err;
        }
    }
    return out;
}

}  // namespace lumora::host
