// The charts in bench/results/ say what the report says: each chart's data
// (NAME.dat) is a table of bench/results/report.md (the medians, the peak
// memory), with the same programs in the same order, and its gnuplot script
// (NAME.gp, which drew NAME.png) draws every column of the data once, under
// the name the data's header gives that column: other builds of drmpi
// dashed, drmpi and the peers solid, across every N of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/docs.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The data: its header's names (after "#") and its rows, each cut into words.
struct Data {
    std::vector<std::string> header;
    Table rows;
};

Data read_data(const std::string& path)
{
    Data data;
    for (const std::string& line : split_lines(read_source_file(path))) {
        if (line.rfind("#", 0) == 0) {
            if (data.header.empty()) data.header = words(line.substr(1));
        } else if (!line.empty()) {
            data.rows.push_back(words(line));
        }
    }
    return data;
}

// A table of the report, after the first line that starts with heading, with
// its header row first (which readme_table_after leaves out), each row cut at
// the column that the header names stop (if any).
Table report_table(const std::string& heading, const std::string& stop)
{
    const std::string report = read_source_file("bench/results/report.md");
    Table rows;
    bool header = true;
    size_t width = 0;
    bool after = false;
    for (const std::string& line : split_lines(report)) {
        if (!after) {
            after = line.rfind(heading, 0) == 0;
            continue;
        }
        if (line.rfind("|", 0) != 0) {
            if (!rows.empty()) break;
            continue;
        }
        if (std::regex_match(line, std::regex(R"(\|(-+\|)+)"))) continue;
        std::vector<std::string> cells;
        std::string cell;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '|') {
                const size_t a = cell.find_first_not_of(' ');
                cells.push_back(a == std::string::npos ? "" : cell.substr(a, cell.find_last_not_of(' ') - a + 1));
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        if (header) {
            width = cells.size();
            for (size_t i = 0; i < cells.size(); ++i) {
                if (cells[i] == stop) width = i;
            }
            header = false;
        }
        cells.resize(std::min(cells.size(), width));
        rows.push_back(cells);
    }
    return rows;
}

struct Series {
    int column = 0;
    std::string title;
    bool dashed = false;
};

// The series of a gnuplot script's plot command: "'NAME.dat' using 1:K ...
// title 'T'", one per line.
std::vector<Series> plotted(const std::string& script, const std::string& data_name)
{
    std::vector<Series> series;
    const std::regex one("'" + data_name + R"(' using 1:([0-9]+) with linespoints (.*) title '([^']*)')");
    for (const std::string& line : split_lines(script)) {
        std::smatch m;
        if (!std::regex_search(line, m, one)) continue;
        series.push_back({std::stoi(m[1]), m[3], std::regex_search(m[2].str(), std::regex(R"((^| )dt [0-9])"))});
    }
    return series;
}

struct Chart {
    const char* name;
    const char* heading;   // the report's line before its table
    const char* stop;      // the report's first column after the programs
};

void PrintTo(const Chart& chart, std::ostream* os) { *os << chart.name; }

const Chart kCharts[] = {
    {"time_vs_digits", "Pi to N decimal digits", "fastest peer"},
    {"memory_vs_digits", "Peak memory of each program", ""},
};

class FiguresChart : public testing::TestWithParam<Chart> {};

TEST_P(FiguresChart, DataIsTheReportsTable)
{
    const Chart chart = GetParam();
    const Data data = read_data(std::string("bench/results/") + chart.name + ".dat");
    ASSERT_GE(data.header.size(), 2u) << "no header in " << chart.name << ".dat";
    EXPECT_EQ(data.header[0], "digits");
    const Table table = report_table(chart.heading, chart.stop);
    ASSERT_GE(table.size(), 2u) << "no table after \"" << chart.heading << "\" in report.md";
    std::vector<std::string> programs(table[0].begin() + 1, table[0].end());
    EXPECT_EQ(std::vector<std::string>(data.header.begin() + 1, data.header.end()), programs);
    EXPECT_EQ(data.rows, Table(table.begin() + 1, table.end()));
}

TEST_P(FiguresChart, EveryColumnIsDrawnUnderItsOwnName)
{
    const Chart chart = GetParam();
    const std::string name = chart.name;
    const Data data = read_data("bench/results/" + name + ".dat");
    ASSERT_GE(data.header.size(), 2u);
    const std::string script = read_source_file("bench/results/" + name + ".gp");
    ASSERT_FALSE(script.empty()) << "no bench/results/" << name << ".gp";
    EXPECT_NE(script.find("set output '" + name + ".png'"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(source_path("bench/results/" + name + ".png")));

    const std::vector<Series> series = plotted(script, name + ".dat");
    std::vector<int> times_drawn(data.header.size(), 0);
    for (const Series& s : series) {
        ASSERT_GE(s.column, 2);
        ASSERT_LE(s.column, static_cast<int>(data.header.size())) << s.title;
        ++times_drawn[s.column - 1];
        EXPECT_EQ(s.title, data.header[s.column - 1]) << "column " << s.column;
        EXPECT_EQ(s.dashed, s.title.rfind("drmpi-", 0) == 0) << s.title << ": builds of drmpi dashed, the rest solid";
    }
    for (size_t k = 1; k < data.header.size(); ++k) EXPECT_EQ(times_drawn[k], 1) << data.header[k];
}

TEST_P(FiguresChart, SpansEveryN)
{
    const std::string name = GetParam().name;
    const Data data = read_data("bench/results/" + name + ".dat");
    ASSERT_FALSE(data.rows.empty());
    std::smatch m;
    const std::string script = read_source_file("bench/results/" + name + ".gp");
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(set xrange \[([0-9.]+):([0-9.]+)\])"))) << "no xrange";
    const double lo = std::stod(m[1]), hi = std::stod(m[2]);
    for (const std::vector<std::string>& row : data.rows) {
        const double n = std::stod(row.at(0));
        EXPECT_LT(lo, n);
        EXPECT_GT(hi, n);
    }
}

// The reading of a plot line, on a line of each style.
TEST(FiguresChartScript, ReadsColumnTitleAndDash)
{
    const std::vector<Series> s = plotted(
        "plot 'x.dat' using 1:2 with linespoints lw 3 lc rgb 'black' title 'drmpi' noenhanced, \\\n"
        "     'x.dat' using 1:3 with linespoints lw 2 dt 2 lc rgb 'gray30' title 'drmpi-native' noenhanced, \\\n"
        "     'y.dat' using 1:4 with linespoints lw 1 title 'other' noenhanced\n",
        "x.dat");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].column, 2);
    EXPECT_EQ(s[0].title, "drmpi");
    EXPECT_FALSE(s[0].dashed);
    EXPECT_EQ(s[1].column, 3);
    EXPECT_EQ(s[1].title, "drmpi-native");
    EXPECT_TRUE(s[1].dashed);
}

INSTANTIATE_TEST_SUITE_P(Charts, FiguresChart, testing::ValuesIn(kCharts),
                         [](const testing::TestParamInfo<Chart>& info) {
                             return std::string(info.param.name) == "time_vs_digits" ? "Time" : "Memory";
                         });

}  // namespace
