// The packages README.md's quick start names are the ones the two commands
// install: for scripts/run.sh and scripts/test.sh, the row of the table under
// "## Quick start" names exactly the Debian packages of the script's
// need_packages line, the compiler's being g++ (the default c++). The times
// that the check of both commands on a fresh Debian took, in CONTRIBUTING.md,
// are the line that scripts/test-fresh-debian.sh --record wrote there.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/docs.h"

namespace {

using Names = std::set<std::string>;

// The packages of a script's need_packages line (continued lines joined):
// the words after the quoted first argument, $(compiler_packages) standing
// for the default compiler's, g++.
Names script_packages(const std::string& script)
{
    std::string line;
    bool inside = false;
    for (const std::string& l : split_lines(read_source_file(script))) {
        if (!inside && l.rfind("need_packages \"", 0) != 0) continue;
        inside = true;
        line += l;
        if (line.empty() || line.back() != '\\') break;
        line.pop_back();
    }
    Names names;
    const size_t close = line.find('"', line.find('"') + 1);
    if (close == std::string::npos) return names;
    // Up to a redirection, if any.
    const std::regex word(R"([^ \t]+)");
    const std::string rest = line.substr(close + 1);
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string w = (*it)[0];
        if (w[0] == '>') break;
        names.insert(w == "$(compiler_packages)" ? "g++" : w);
    }
    return names;
}

// The names in backticks of a table cell.
Names backticked(const std::string& cell)
{
    Names names;
    const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(InstallSteps, QuickStartNamesWhatEachCommandInstalls)
{
    const std::vector<std::vector<std::string>> rows =
        readme_table_after(read_source_file("README.md"), "## Quick start");
    ASSERT_FALSE(rows.empty()) << "no table under \"## Quick start\" in README.md";
    for (const std::string script : {"scripts/run.sh", "scripts/test.sh"}) {
        SCOPED_TRACE(script);
        const Names packages = script_packages(script);
        ASSERT_TRUE(packages.count("g++") && packages.count("cmake") && packages.count("make"))
            << "no need_packages line naming cmake, make and the compiler";
        bool found = false;
        for (const std::vector<std::string>& row : rows) {
            if (row.size() != 2 || row[0] != "`" + script + "`") continue;
            found = true;
            EXPECT_EQ(backticked(row[1]), packages);
        }
        EXPECT_TRUE(found) << "no row for " << script;
    }
}

TEST(InstallSteps, FreshDebianTimesAreTheScriptsLine)
{
    std::vector<std::string> block;
    int markers = 0;
    for (const std::string& line : split_lines(read_source_file("CONTRIBUTING.md"))) {
        if (line.rfind("<!-- scripts/test-fresh-debian.sh --record: ", 0) == 0) {
            ++markers;
        } else if (markers == 1) {
            block.push_back(line);
        }
    }
    ASSERT_EQ(markers, 2) << "CONTRIBUTING.md needs the two scripts/test-fresh-debian.sh --record markers";
    ASSERT_LE(block.size(), 1u);
    for (const std::string& line : block) {
        EXPECT_TRUE(std::regex_match(
            line, std::regex(R"(Printed by `scripts/test-fresh-debian\.sh --record` on [0-9]{4}-[0-9]{2}-[0-9]{2}: .*, [0-9]+ cores, )"
                             R"(commit [0-9a-f]+, from \S+\. debootstrap [0-9]+ s; scripts/run\.sh, .* [0-9]+ s; scripts/test\.sh, .* [0-9]+ s )"
                             R"(\([0-9]+ passed, 0 failed, [0-9]+ skipped\); scripts/package\.sh, .* [0-9]+ s; in all [0-9]+ min [0-9]+ s\.)")))
            << line;
    }
}

}  // namespace
