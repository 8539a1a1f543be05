/*
 * Builds the ordered list of module folders, scans each folder for regular .so files, and resolves
 * an effect name to one of them. searchDirs sets the folder order. findModules keeps only the
 * first module of each file stem in that order, so a module in an earlier folder hides a
 * same-named one in a later folder. lookup searches findModules' result.
 */
#include "module_search.h"

#include "cli_errors.h"
#include "controls.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace lumora::render {

std::vector<std::string> searchDirs(const std::vector<std::string>& given) {
    std::vector<std::string> dirs = given;
    if (const char* env = std::getenv("LUMORA_MODULE_PATH")) {
        std::stringstream ss(env);
        std::string d;
        // Splits on ':' and drops empty pieces, so "a::b:" adds only a and b.
        while (std::getline(ss, d, ':')) {
            if (!d.empty()) dirs.push_back(d);
        }
    }
    dirs.push_back(LUMORA_BUILD_MODULE_DIR);
    dirs.push_back(LUMORA_INSTALLED_MODULE_DIR);
    return dirs;
}

std::vector<Found> findModules(const std::vector<std::string>& dirs) {
    std::vector<Found> found;
    for (const std::string& d : dirs) {
        std::error_code ec;
        std::vector<fs::path> files;
        // A missing or unreadable folder sets ec and is skipped without an error. If iteration
        // fails partway, the loop ends and the files read before the failure are kept.
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            if (it->path().extension() == ".so" && it->is_regular_file(ec2)) files.push_back(it->path());
        }
        // Sorting by path makes the order of one folder's modules the same on every run, whatever
        // order the directory lists them in.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string stem = f.stem().string();
            bool seen =
                std::any_of(found.begin(), found.end(), [&](const Found& x) { return x.name == stem; });
            if (!seen) found.push_back({stem, f.string()});
        }
    }
    return found;
}

const Found& lookup(const std::vector<Found>& found, const std::string& name) {
    for (const Found& f : found) {
        if (f.name == name) return f;
    }
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    std::string msg = "unknown effect '" + name + "'";
    // closestName may return an empty string; only a non-empty guess adds the "did you mean" part.
    std::string guess = closestName(name, names);
    if (!guess.empty()) msg += "; did you mean '" + guess + "'?";
    msg += " Modules found:";
    if (found.empty()) msg += " none";
    for (const Found& f : found) msg += " " + f.name;
    throw UsageError(msg);
}

}  // namespace lumora::render
