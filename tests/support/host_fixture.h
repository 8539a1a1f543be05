// The fixture of every test that drives our host: a host of its own, effect
// modules of the build loaded on demand, and an instance on the host alone
// for calling framework and filter code with the host's callbacks. When the
// test ends nothing may be left: no handle, world, suite acquisition,
// parameter or layer checkout, effect or stream reference or stream value.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace lumora::test {

class HostTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Lets go of what the test made (instances, worlds) before the host
    // counts what is left; called first thing in TearDown.
    virtual void release() {}

    // The effect module `name` of the build, loaded on first use and, when
    // `setUp`, given its global setup.
    host::Module& module(std::string const& name, bool setUp = true);
    // A new instance of module `name` with its parameters added.
    std::unique_ptr<host::EffectInstance> instance(std::string const& name, host::LayerSpec layer = {});

    // In-data with the host's callbacks, from an instance on the host alone
    // (made on first use with `layer`), and a suite handler on it.
    PF_InData& inData(host::LayerSpec layer = {64, 64});
    AEGP_SuiteHandler& suites();
    host::EffectInstance& bareInstance() {
        inData();
        return *bare_;
    }

    host::Host host;

private:
    std::map<std::string, std::unique_ptr<host::Module>> modules_;
    std::unique_ptr<host::EffectInstance> bare_;
    PF_InData in_{};
    std::unique_ptr<AEGP_SuiteHandler> suites_;
};

}  // namespace lumora::test
