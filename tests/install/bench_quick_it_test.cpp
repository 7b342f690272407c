// scripts/bench --quick on the benchmarks of this build: every declared row gets a figure, a
// reference and a ratio. Speeds are not judged here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Shell.h"

namespace {

namespace fs = std::filesystem;
using install_test::Quote;
using install_test::Shell;

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  for (std::string cell; std::getline(in, cell, '|');) {
    const auto b = cell.find_first_not_of(' ');
    const auto e = cell.find_last_not_of(' ');
    cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
  }
  return cells;
}

TEST(BenchScript, QuickRunGivesEveryRowAFigureAndARatio) {
  const fs::path source = MORVEL_SOURCE_DIR;
  install_test::TempFolder results("bench-quick");
  const auto r = Shell("cd " + Quote(source) + " && scripts/bench --quick --build-dir " +
                       Quote(install_test::BuildTree()) + " --results " + Quote(results.path()));
  EXPECT_EQ(r.status, 0) << r.output;

  int declared = 0;
  std::istringstream rows(install_test::ReadAll(source / "bench" / "rows.txt"));
  for (std::string line; std::getline(rows, line);)
    if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != '#') ++declared;
  ASSERT_GT(declared, 0);

  std::vector<std::vector<std::string>> table;
  std::istringstream out(r.output);
  for (std::string line; std::getline(out, line);)
    if (line.rfind("| ", 0) == 0) table.push_back(Cells(line));
  ASSERT_FALSE(table.empty()) << r.output;
  const std::vector<std::string> header = {"measured", "figure", "reference (same run)", "ratio", "goal", "met"};
  EXPECT_EQ(table[0], header) << r.output;
  EXPECT_EQ(static_cast<int>(table.size()) - 1, declared) << r.output;
  for (size_t i = 1; i < table.size(); ++i) {
    const auto& row = table[i];
    ASSERT_EQ(row.size(), header.size()) << r.output;
    SCOPED_TRACE(row[0]);
    EXPECT_FALSE(row[1].empty() || row[1].rfind("missing", 0) == 0) << row[1];
    EXPECT_FALSE(row[2].empty());
    char* end = nullptr;
    const double ratio = std::strtod(row[3].c_str(), &end);
    EXPECT_TRUE(end != row[3].c_str() && *end == '\0' && ratio > 0) << row[3];
    EXPECT_TRUE(row[5].empty() || row[5] == "yes" || row[5] == "no") << row[5];
  }
  // Each program's JSON output is kept.
  EXPECT_TRUE(fs::exists(results / "engine_frame_bench.json"));
}

}  // namespace
