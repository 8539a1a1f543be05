/*
 * Answers the commands that render nothing, each in a host whose probe log is silenced. The list
 * command loads every module found on the search path. The about and params commands look up one
 * module by the second argument: about prints its about text, and params sets up an effect
 * instance, applies the --set values and prints each control. Failures caught here go to standard
 * error with exit code 1.
 */
#include "info_commands.h"

#include "control_sets.h"
#include "host_text.h"
#include "module_search.h"
#include "params_print.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace lumora::render {

using namespace lumora::host;

namespace {

// A module that fails to load or set up is reported and skipped; the exit code is 1 only when none
// loaded.
int cmdList(Host& host, const std::vector<Found>& found) {
    int loaded = 0;
    for (const Found& f : found) {
        try {
            auto m = Module::load(host, f.path);
            m->globalSetup();
            const PropertyList& pl = m->properties();
            std::cout << f.name << "\n"
                      << "  file:        " << f.path << "\n"
                      << "  name:        " << pl.name << "\n"
                      << "  match name:  " << pl.matchName << "\n"
                      << "  category:    " << pl.category << "\n"
                      << "  version:     " << versionText(pl.version) << "\n"
                      << "  out flags:   " << hex(pl.outFlags) << "\n"
                      << "  out flags 2: " << hex(pl.outFlags2) << "\n";
            ++loaded;
        } catch (const std::exception& e) {
            std::cerr << "lumora-render: " << e.what() << "\n";
        }
    }
    if (loaded == 0) {
        std::cerr << "lumora-render: no module could be loaded\n";
        return 1;
    }
    return 0;
}

}  // namespace

int runInfoCommand(const std::vector<std::string>& args, const std::vector<std::string>& sets,
                   const std::vector<std::string>& search) {
    // Every command but list also reads args[1], so the caller must supply it.
    const std::string& cmd = args[0];
    std::vector<Found> found = findModules(search);
    Host host;
    host.probes().log().setEnabled(false);
    if (cmd == "list") {
        if (found.empty()) {
            std::cerr << "lumora-render: no modules found in:";
            for (auto& d : search) std::cerr << " " << d;
            std::cerr << "\n";
            return 1;
        }
        return cmdList(host, found);
    }
    const Found* f = &lookup(found, args[1]);
    auto m = Module::load(host, f->path);
    m->globalSetup();
    if (cmd == "about") {
        std::string text = m->about();
        // Carriage returns in the about text become newlines for the terminal.
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::cout << text << "\n";
        return 0;
    }
    // Any command other than list and about is treated as params, with a 1920x1080 AV layer.
    EffectInstance inst(*m, LayerSpec{1920, 1080, AEGP_ObjectType_AV});
    PF_Err err = inst.paramsSetup();
    if (err != PF_Err_NONE) {
        std::cerr << "lumora-render: " << f->path << ": parameter setup failed with " << errText(err) << "\n";
        return 1;
    }
    applySets(inst, sets);
    // The --set values are applied before the UI update's result is checked and the controls are
    // printed.
    if (PF_Err uiErr = inst.lastUIUpdate(); uiErr != PF_Err_NONE) {
        std::cerr << "lumora-render: " << f->path << ": the parameter-UI update failed with "
                  << errText(uiErr) << "\n";
        return 1;
    }
    // Parameter 0 is the input layer, printed by hand below, so the count leaves it out.
    std::cout << f->name << ": " << inst.paramCount() - 1 << " controls\n";
    std::cout << "[0] Layer  (Layer, the input layer)\n";
    for (int i = 1; i < inst.paramCount(); ++i) {
        printParam(i, inst.definition(i), inst.ui(i));
        printShown(inst, i);
    }
    return 0;
}

}  // namespace lumora::render
