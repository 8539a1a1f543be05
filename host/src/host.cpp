// The host's lifetime: the one live host, what its constructor installs and
// its destructor gives back, and the entry every host function records through.
#include "host_private.h"
#include "lumora_host/script_engine.h"
#include "references.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumora::host {

// HostTables' constructor throws HostError when another host is live, so making a second Host
// throws.
Host::Host() : tables_(std::make_unique<HostTables>(*this)) {}
Host::~Host() = default;

void Host::setThreads(int n) { tables_->setThreads(n); }
int Host::threads() const { return tables_->threads(); }
// pool() starts the workers on first use; calling it here starts them now.
void Host::startThreads() { (void)tables_->pool(); }
void Host::setMemoryFigure(std::optional<std::uint64_t> bytes) { tables_->memory().setFigure(bytes); }
ScriptEngine& Host::scripts() { return tables_->scripts(); }

HostTables& tablesOf(Host& host) { return *host.tables_; }

HostTables::HostTables(Host& face) : face_(face) {
    HostTables* expected = nullptr;
    // Claiming the single slot atomically means two hosts built at once cannot both succeed.
    if (!current_.compare_exchange_strong(expected, this)) {
        throw HostError("a Host is already live in this process");
    }
    // hardware_concurrency may answer 0; max keeps at least one thread.
    threads_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    scripts_ = std::make_unique<ScriptEngine>();
    references_ = std::make_unique<ReferenceTable>();
    basic_ = makeBasicSuite();
    installUtilCallbacks(utils_);
    installSuites(*this);
}

HostTables::~HostTables() {
    // The workers are joined first, so none still touches the handles or worlds released next.
    pool_.reset();  // joins the workers
    releaseCachedStorage();
    releaseHandles();
    releaseWorlds();
    // Cleared last: guard wrappers called during teardown still find the tables, and afterwards a
    // new host can be made.
    current_.store(nullptr);
}

PF_Err HostTables::enter(const char* name, std::vector<long long> args, std::string text) {
    // Every call is logged, even one a fault then fails. A Throw fault surfaces as InjectedFault,
    // which callErr rethrows to the module as std::bad_alloc.
    log_.record(name, std::move(args), std::move(text));
    Faults::Outcome o = faults_.hit(name);
    if (o.action == Faults::Action::Throw) throw InjectedFault{};
    return o.action == Faults::Action::Fail ? o.err : PF_Err_NONE;
}

}  // namespace lumora::host
