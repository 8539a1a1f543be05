// lumora-render's usage text lists the options of its options table; the
// README's table of rendering options must name the same options with the
// same values.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "-i IN", "--depth 8|16|32", ... as the usage text's option list starts its lines.
std::vector<std::string> usageOptions(const std::string& usage) {
    std::vector<std::string> options;
    std::istringstream lines(usage.substr(usage.find("render options:\n")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        if (line.rfind("  -", 0) != 0) continue;
        const std::string syntax = line.substr(2, line.find("  ", 2) - 2);
        options.push_back(syntax);
    }
    std::sort(options.begin(), options.end());
    return options;
}

// The first column of the README's "Rendering options" table, its "\|" as "|".
std::vector<std::string> readmeOptions(const std::string& readme) {
    std::vector<std::string> options;
    std::istringstream lines(readme.substr(readme.find("Rendering options:")));
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| `", 0) == 0) {
            inTable = true;
            std::string syntax = line.substr(3, line.find("` |") - 3);
            for (std::size_t at; (at = syntax.find("\\|")) != std::string::npos;) syntax.erase(at, 1);
            options.push_back(syntax);
        } else if (inTable && line.rfind("|", 0) != 0) {
            break;
        }
    }
    std::sort(options.begin(), options.end());
    return options;
}

TEST(Usage, TheReadmeListsTheRenderOptionsOfTheUsageText) {
    clitest::Run const help = clitest::render({"--help"});
    ASSERT_EQ(help.code, 0) << help.err;
    std::vector<std::string> const usage = usageOptions(help.out);
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(readmeOptions(clitest::slurp(LUMORA_README)), usage);
}

TEST(Usage, NoCommandPrintsTheUsageTextAsHelpDoes) {
    clitest::Run const help = clitest::render({"--help"});
    clitest::Run const none = clitest::render({});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, help.out);
    EXPECT_TRUE(none.out.empty());
}

}  // namespace
