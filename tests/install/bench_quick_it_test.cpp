// scripts/bench --quick on the benchmarks of this build, one program per test (so a parallel run
// spreads them): every row declared for the program gets a figure, a reference and a ratio.
// Speeds are not judged here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Shell.h"

namespace {

namespace fs = std::filesystem;
using install_test::Quote;
using install_test::Shell;

// Runs the benchmark script once for each program named in the rows file and checks the table it
// prints. DeclaredRows reads the file through Cells, and Programs reduces it to distinct sorted
// names, which become the parameters of BenchScript; the file is therefore read when tests are
// registered, before one runs. Cells also splits the printed table, so its length can be compared
// with the rows declared. A separate test looks from the other side, from the built programs to
// their rows.
std::vector<std::string> Cells(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, separator);) {
    const auto b = cell.find_first_not_of(" \t");
    const auto e = cell.find_last_not_of(" \t");
    // A blank cell is kept as an empty string, so later columns do not shift.
    cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
  }
  return cells;
}

// The rows of bench/rows.txt, each as its fields.
std::vector<std::vector<std::string>> DeclaredRows() {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(install_test::ReadAll(fs::path(MORVEL_SOURCE_DIR) / "bench" / "rows.txt"));
  for (std::string line; std::getline(in, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    rows.push_back(Cells(line, '|'));
  }
  return rows;
}

std::vector<std::string> Programs() {
  std::set<std::string> names;
  for (const auto& row : DeclaredRows())
    if (!row.empty()) names.insert(row[0]);
  return {names.begin(), names.end()};
}

class BenchScript : public testing::TestWithParam<std::string> {};

TEST_P(BenchScript, QuickRunGivesEveryRowAFigureAndARatio) {
  const std::string program = GetParam();
  const fs::path source = MORVEL_SOURCE_DIR;
  // The program's name in the folder keeps parallel runs apart.
  install_test::TempFolder results("bench-quick-" + program);
  const auto r = Shell("cd " + Quote(source) + " && scripts/bench --quick --build-dir " +
                       Quote(install_test::BuildTree()) + " --results " + Quote(results.path()) + " --only " +
                       Quote(program));
  EXPECT_EQ(r.status, 0) << r.output;

  int declared = 0;
  for (const auto& row : DeclaredRows()) {
    ASSERT_EQ(row.size(), 6u) << "a row of bench/rows.txt has not 6 fields";
    if (row[0] == program) ++declared;
  }
  ASSERT_GT(declared, 0);

  std::vector<std::vector<std::string>> table;
  std::istringstream out(r.output);
  // Table rows start with a bar and a space, which leaves out a rule such as |---|. The outer bars
  // are cut off first: "| a |  |" becomes " a |  " and gives "a" and "", without an extra empty
  // cell in front.
  for (std::string line; std::getline(out, line);)
    if (line.rfind("| ", 0) == 0) table.push_back(Cells(line.substr(1, line.size() - 2), '|'));
  ASSERT_FALSE(table.empty()) << r.output;
  const std::vector<std::string> header = {"measured", "figure", "reference (same run)", "ratio", "goal", "met"};
  EXPECT_EQ(table[0], header) << r.output;
  // One line is taken off for the header.
  EXPECT_EQ(static_cast<int>(table.size()) - 1, declared) << r.output;
  for (size_t i = 1; i < table.size(); ++i) {
    const auto& row = table[i];
    ASSERT_EQ(row.size(), header.size()) << r.output;
    SCOPED_TRACE(row[0]);
    EXPECT_FALSE(row[1].empty() || row[1].rfind("missing", 0) == 0) << row[1];
    EXPECT_FALSE(row[2].empty());
    char* end = nullptr;
    const double ratio = std::strtod(row[3].c_str(), &end);
    // The whole cell must be a number: "1.2x" leaves `end` on the x, and an empty cell leaves it
    // at the start.
    EXPECT_TRUE(end != row[3].c_str() && *end == '\0' && ratio > 0) << row[3];
    EXPECT_TRUE(row[5].empty() || row[5] == "yes" || row[5] == "no") << row[5];
  }
  // The program's JSON output is kept.
  EXPECT_TRUE(fs::exists(results.path() / (program + ".json")));
}

// The program name becomes part of the test name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EachProgram, BenchScript, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Every benchmark program of the build declares its rows: one without is never measured by the
// tests above.
TEST(BenchScriptRows, EveryBuiltProgramHasRows) {
  const std::vector<std::string> programs = Programs();
  const std::set<std::string> declared(programs.begin(), programs.end());
  const fs::path bench = install_test::BuildTree() / "bench";
  ASSERT_TRUE(fs::is_directory(bench));
  for (const auto& entry : fs::directory_iterator(bench)) {
    const std::string name = entry.path().filename().string();
    // The folder also holds other build products; the suffix picks out the programs.
    if (entry.is_regular_file() && name.ends_with("_bench")) {
      EXPECT_TRUE(declared.count(name)) << name;
    }
  }
}

}  // namespace
