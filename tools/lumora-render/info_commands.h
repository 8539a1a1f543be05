// lumora-render's commands that render nothing: list, about, params.
#pragma once

#include <string>
#include <vector>

namespace lumora::render {

// Runs `cmd` ("list", "about" or "params") with its arguments `args` (the
// command first), the --set values `sets` (params), searching `search`.
// Answers the exit code.
int runInfoCommand(const std::vector<std::string>& args, const std::vector<std::string>& sets,
                   const std::vector<std::string>& search);

}  // namespace lumora::render
