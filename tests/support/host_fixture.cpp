/*
 * Builds the fixture's pieces on demand and takes them down. Modules, the bare instance with its
 * in-data, and the suite handler are each made on first request and kept. TearDown drops them, the
 * handler before the instance whose in-data it was built on, and only then reads the host's live
 * counts.
 */
#include "support/host_fixture.h"

namespace lumora::test {

void HostTest::TearDown() {
    release();
    suites_.reset();
    bare_.reset();
    modules_.clear();
    EXPECT_EQ(host.probes().liveHandles(), 0);
    EXPECT_EQ(host.probes().liveWorlds(), 0);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
    EXPECT_EQ(host.probes().liveParamCheckouts(), 0);
    EXPECT_EQ(host.probes().liveLayerCheckouts(), 0);
    EXPECT_EQ(host.probes().liveEffectRefs(), 0);
    EXPECT_EQ(host.probes().liveStreamRefs(), 0);
    EXPECT_EQ(host.probes().liveStreamValues(), 0);
}

host::Module& HostTest::module(std::string const& name, bool setUp) {
    // operator[] adds an empty slot for a new name, so only the first call loads the module, and
    // setUp is honoured only on that call.
    std::unique_ptr<host::Module>& m = modules_[name];
    if (!m) {
        m = host::Module::load(host, std::string(LUMORA_TEST_MODULE_DIR) + "/" + name + ".so");
        if (setUp) m->globalSetup();
    }
    return *m;
}

std::unique_ptr<host::EffectInstance> HostTest::instance(std::string const& name, host::LayerSpec layer) {
    auto inst = std::make_unique<host::EffectInstance>(module(name), layer);
    EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
    return inst;
}

PF_InData& HostTest::inData(host::LayerSpec layer) {
    if (!bare_) {
        // Made once, so later calls return the first in-data whatever layer they pass.
        bare_ = std::make_unique<host::EffectInstance>(host, layer);
        in_ = bare_->probes().makeInData();
    }
    return in_;
}

AEGP_SuiteHandler& HostTest::suites() {
    if (!suites_) suites_ = std::make_unique<AEGP_SuiteHandler>(inData().pica_basicP);
    return *suites_;
}

}  // namespace lumora::test
