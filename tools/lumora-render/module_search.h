// Where lumora-render finds effect modules, and an effect by its name.
#pragma once

#include <string>
#include <vector>

namespace lumora::render {

struct Found {
    std::string name;  // file stem
    std::string path;
};

// The folders searched, in order: those given, LUMORA_MODULE_PATH's, the
// build's module folder, the installed one.
std::vector<std::string> searchDirs(const std::vector<std::string>& given);

// The modules (*.so) in the folders, the first of a name winning.
std::vector<Found> findModules(const std::vector<std::string>& dirs);

// The module of effect `name`; throws UsageError naming the closest name and
// every module found.
const Found& lookup(const std::vector<Found>& found, const std::string& name);

}  // namespace lumora::render
