// The checks of a file shown in README.md ("Checking a file") and in
// docs/drmpi.1 (EXAMPLES) are what the programs print: each block's commands
// run again, in order, in a fresh folder, with drmpi and drmpi_verify (for
// scripts/verify.sh) as built beside the tests, and what each prints is
// compared with the lines that follow it in the block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/docs.h"
#include "support/fixtures.h"
#include "support/run_drmpi.h"
#include "support/run_verify.h"

namespace {

// A command of a block with the programs' names replaced by the executables
// under test: word by word, "build/drmpi" and "drmpi" by drmpi,
// "scripts/verify.sh" and "drmpi_verify" by drmpi_verify running that drmpi.
std::string with_executables(const std::string& command)
{
    std::istringstream words(command);
    std::string out;
    for (std::string w; words >> w;) {
        if (w == "build/drmpi" || w == "drmpi") w = "'" + drmpi_exe() + "'";
        else if (w == "scripts/verify.sh" || w == "drmpi_verify")
            w = "'" + drmpi_verify_exe() + "' --drmpi '" + drmpi_exe() + "'";
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// Runs a block of "$ command" lines, each followed by what it prints, and
// compares.
void expect_block_is_what_runs(const std::vector<std::string>& block)
{
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(block[0].rfind("$ ", 0), 0u) << block[0];
    const TempDir dir;
    for (size_t i = 0; i < block.size();) {
        const std::string command = block[i].substr(2);
        std::string wanted;
        for (++i; i < block.size() && block[i].rfind("$ ", 0) != 0; ++i) wanted += block[i] + "\n";
        const std::string cmd = "cd '" + dir.path() + "' && (" + with_executables(command) + ") > printed.out";
        std::system(cmd.c_str());
        EXPECT_EQ(read_file(dir.path() + "/printed.out"), wanted) << "$ " << command;
    }
}

TEST(VerifyExample, ReadmeChecksAreWhatTheProgramsPrint)
{
    const std::vector<std::string> block = readme_block_after(read_source_file("README.md"), "### Checking a file");
    ASSERT_FALSE(block.empty()) << "no fenced block after \"### Checking a file\" in README.md";
    expect_block_is_what_runs(block);
}

TEST(VerifyExample, ManPageCheckIsWhatTheProgramsPrint)
{
    const std::vector<std::vector<std::string>> blocks =
        man_unfilled_blocks(man_section(read_source_file("docs/drmpi.1"), "EXAMPLES"));
    ASSERT_FALSE(blocks.empty()) << "no .nf block under .SH EXAMPLES in docs/drmpi.1";
    expect_block_is_what_runs(blocks[0]);
}

}  // namespace
