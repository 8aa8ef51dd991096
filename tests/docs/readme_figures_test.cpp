// The figures are the benchmark's output: the part of docs/figures.md between
// its two bench/run.sh markers is the report.md that "bench/run.sh
// --refresh-readme" wrote to bench/results/ with it, the headline of
// README.md between its markers is that report's first line and first table,
// and every picture the two show exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/docs.h"

namespace {

// The lines between the line that starts with begin and the one that starts
// with end; markers counts the two marker lines found.
std::vector<std::string> between(const std::string& text, const std::string& begin, const std::string& end,
                                 int* markers)
{
    std::vector<std::string> lines;
    *markers = 0;
    for (const std::string& line : split_lines(text)) {
        if (line.rfind(begin, 0) == 0) {
            ++*markers;
            continue;
        }
        if (line.rfind(end, 0) == 0) {
            ++*markers;
            break;
        }
        if (*markers == 1) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> report_lines()
{
    return split_lines(read_source_file("bench/results/report.md"));
}

TEST(Figures, DocsFiguresAreTheBenchmarksReport)
{
    int markers = 0;
    const std::vector<std::string> part =
        between(read_source_file("docs/figures.md"), "<!-- bench/run.sh --refresh-readme: begin",
                "<!-- bench/run.sh --refresh-readme: end", &markers);
    ASSERT_EQ(markers, 2) << "docs/figures.md needs the two bench/run.sh --refresh-readme markers";
    const std::vector<std::string> report = report_lines();
    ASSERT_FALSE(report.empty()) << "no bench/results/report.md: run bench/run.sh --refresh-readme";
    EXPECT_EQ(part, report) << "docs/figures.md's figures are not bench/results/report.md: run bench/run.sh --refresh-readme";
    // The report names the command that printed it (with the other builds
    // it timed and a FLINT 3 of the user's, if any).
    EXPECT_TRUE(std::regex_search(
        report[0], std::regex(R"(^Printed by `(BUILDS="[a-z0-9 ]*" )?(FLINT3_PREFIX=\.\.\. )?bench/run\.sh --refresh-readme`)")))
        << report[0];
}

TEST(Figures, ReadmeHeadlineIsTheReportsFirstTable)
{
    int markers = 0;
    const std::vector<std::string> headline =
        between(read_source_file("README.md"), "<!-- bench/run.sh --refresh-readme: headline begin",
                "<!-- bench/run.sh --refresh-readme: headline end", &markers);
    ASSERT_EQ(markers, 2) << "README.md needs the two bench/run.sh --refresh-readme headline markers";
    const std::vector<std::string> report = report_lines();
    ASSERT_FALSE(report.empty());
    std::vector<std::string> expected = {report[0], ""};
    bool inside = false;
    for (const std::string& line : report) {
        if (line.rfind("|", 0) == 0) {
            inside = true;
            expected.push_back(line);
        } else if (inside) {
            break;
        }
    }
    ASSERT_GT(expected.size(), 4u) << "no table in bench/results/report.md";
    EXPECT_EQ(headline, expected) << "README.md's headline is not bench/results/report.md's first table: run bench/run.sh "
                                     "--refresh-readme (or --rewrite-docs)";
}

TEST(Figures, EveryPictureExists)
{
    for (const std::string doc : {"README.md", "docs/figures.md"}) {
        const std::string text = read_source_file(doc);
        const std::filesystem::path folder = std::filesystem::path(source_path(doc)).parent_path();
        const std::regex picture(R"(!\[[^\]]*\]\(([^)]+)\))");
        int count = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), picture); it != std::sregex_iterator(); ++it) {
            ++count;
            const std::string path = (*it)[1];
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / path)) << doc << ": " << path;
        }
        EXPECT_GE(count, 2) << doc << " shows no chart of time and of memory";
    }
}

}  // namespace
