// The version and the license that the docs give: the man page's .TH line
// (its footer) and README.md name the project's version (CMakeLists.txt's
// project(), passed in as DRMPI_VERSION), and the license README.md names is
// the one in LICENSE.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/docs.h"

namespace {

// The arguments of a roff request line, double-quoted ones as one.
std::vector<std::string> roff_arguments(const std::string& line)
{
    std::vector<std::string> args;
    // Arguments start after the first space, past the request name. A line with no space gives
    // none, since i is npos and the loop never runs.
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        // Trailing spaces end the scan here instead of adding an empty argument.
        if (i == line.size()) break;
        if (line[i] == '"') {
            // An unclosed quote takes the rest of the line as one argument and ends the loop,
            // because i becomes npos.
            const size_t close = line.find('"', i + 1);
            args.push_back(line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
            i = close == std::string::npos ? close : close + 1;
        } else {
            const size_t space = line.find(' ', i);
            args.push_back(line.substr(i, space == std::string::npos ? std::string::npos : space - i));
            // i stays at the space, or becomes npos after the last word. For example, ".TH X 1"
            // pushes X with i = 5, then 1 with i = npos, and stops.
            i = space;
        }
    }
    return args;
}

TEST(Version, ManPageFooterNamesTheProjectVersion)
{
    std::string th;
    for (const std::string& line : split_lines(read_source_file("docs/drmpi.1"))) {
        // Keeps the last .TH line if the page has several.
        if (line.rfind(".TH ", 0) == 0) th = line;
    }
    ASSERT_FALSE(th.empty()) << "no .TH line in docs/drmpi.1";
    const std::vector<std::string> args = roff_arguments(th);
    // args[2], the date, is not checked; args[3] must be the footer "drmpi " followed by the
    // version.
    ASSERT_GE(args.size(), 4u) << th;
    EXPECT_EQ(args[0], "DRMPI");
    EXPECT_EQ(args[1], "1");
    EXPECT_EQ(args[3], std::string("drmpi ") + DRMPI_VERSION) << th;
}

TEST(Version, ManPageNamesNoOtherVersion)
{
    const std::string page = read_source_file("docs/drmpi.1");
    const std::regex versioned(R"(drmpi ([0-9]+\.[0-9]+\.[0-9]+))");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), versioned); it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[1].str(), DRMPI_VERSION) << (*it)[0].str();
}

TEST(Version, ReadmeNamesTheProjectVersionAndNoOther)
{
    const std::string readme = read_source_file("README.md");
    // Unlike the man page check, an underscore may join the name and the version, as well as a
    // space.
    const std::regex versioned(R"(drmpi[ _]([0-9]+\.[0-9]+\.[0-9]+))");
    int count = 0;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), versioned); it != std::sregex_iterator(); ++it) {
        ++count;
        EXPECT_EQ((*it)[1].str(), DRMPI_VERSION) << (*it)[0].str();
    }
    // At least one match is required, so a README that names no version fails instead of passing
    // with nothing checked.
    EXPECT_GT(count, 0) << "README.md names no version (\"drmpi " << DRMPI_VERSION << "\")";
}

TEST(Version, ReadmeNamesTheLicenseOfLicenseFile)
{
    const std::vector<std::string> license = split_lines(read_source_file("LICENSE"));
    ASSERT_FALSE(license.empty()) << "no LICENSE";
    EXPECT_EQ(license[0], "MIT License");
    // The README must both name the license given by LICENSE's first line and link to that file.
    const std::string readme = read_source_file("README.md");
    EXPECT_NE(readme.find("MIT License"), std::string::npos);
    EXPECT_NE(readme.find("[LICENSE](LICENSE)"), std::string::npos) << "README.md does not link LICENSE";
}

TEST(Version, RoffArgumentsKeepQuotedWordsTogether)
{
    // The quoted date and footer each come back as one argument, without their quotes.
    EXPECT_EQ(roff_arguments(R"(.TH DRMPI 1 "December 2026" "drmpi 1.0.0" "User Commands")"),
              (std::vector<std::string>{"DRMPI", "1", "December 2026", "drmpi 1.0.0", "User Commands"}));
    EXPECT_EQ(roff_arguments(".TH X 1"), (std::vector<std::string>{"X", "1"}));
}

}  // namespace
