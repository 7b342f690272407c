// The README against the tree it describes: the commands it shows run, the paths it names exist,
// every top folder and engine module has its line, and its settings table matches the keys and
// first-run values the player writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Shell.h"
#include "common/PlayerSettings.h"

namespace {

namespace fs = std::filesystem;
using install_test::Quote;
using install_test::Shell;

const fs::path kSource = MORVEL_SOURCE_DIR;

std::string Readme() { return install_test::ReadAll(kSource / "README.md"); }

// The text under a heading, up to the next heading of any level.
std::string Section(const std::string& text, const std::string& heading) {
  const auto start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const auto body = start + heading.size() + 2;
  const auto end = text.find("\n#", body);
  return text.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

// The first two cells of each table row whose first cell is `code`: {code, second cell}.
std::vector<std::pair<std::string, std::string>> TableRows(const std::string& section) {
  std::vector<std::pair<std::string, std::string>> rows;
  static const std::regex row(R"(^\| `([^`]+)` \| ([^|]*?) \|)");
  std::istringstream in(section);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) rows.emplace_back(m[1], m[2]);
  }
  return rows;
}

TEST(Readme, ShownCommandsRunAndTheEnvironmentTableMatchesTheUsage) {
  const std::string readme = Readme();
  // Shown and safe to run: the usage here; scripts/bench --quick in the bench test.
  for (const char* command : {"morvel-player --help", "scripts/bench --quick", "scripts/run", "scripts/test"})
    EXPECT_NE(readme.find(command), std::string::npos) << command;

  const fs::path player = install_test::BuildTree() / "src" / "morvel-player";
  const auto help = Shell(Quote(player) + " --help");
  ASSERT_EQ(help.status, 0) << help.output;
  ASSERT_EQ(help.output.rfind("Usage: morvel-player", 0), 0u) << help.output;

  std::set<std::string> documented;
  for (const auto& [name, _] : TableRows(Section(readme, "## Command line and links"))) documented.insert(name);
  std::set<std::string> shown;
  static const std::regex variable(R"(\b([A-Z][A-Z0-9]*_[A-Z0-9_]+)\b)");
  const std::string environment = help.output.substr(help.output.find("Environment:"));
  for (std::sregex_iterator it(environment.begin(), environment.end(), variable), end; it != end; ++it)
    shown.insert((*it)[1]);
  EXPECT_EQ(documented, shown) << help.output;
}

TEST(Readme, NamedPathsExistAndEveryFolderAndModuleHasItsLine) {
  const std::string readme = Readme();
  // Every `path` under one of the tree's top folders exists (placeholders aside).
  static const std::regex code(R"(`((?:src|tests|bench|scripts|resources|cmake|fuzz|packaging)/[^` ]*)`)");
  int named = 0;
  for (std::sregex_iterator it(readme.begin(), readme.end(), code), end; it != end; ++it) {
    const std::string path = (*it)[1];
    if (path.find_first_of("<*") != std::string::npos) continue;
    ++named;
    EXPECT_TRUE(fs::exists(kSource / path)) << path;
  }
  EXPECT_GT(named, 0);

  auto folders = [](const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_directory() && e.path().filename().string()[0] != '.' && e.path().filename() != "build")
        out.push_back(e.path().filename().string());
    return out;
  };
  const std::string tree = Section(readme, "## Source tree");
  ASSERT_FALSE(tree.empty());
  for (const auto& f : folders(kSource)) EXPECT_NE(tree.find("`" + f + "/`"), std::string::npos) << f;
  for (const auto& f : folders(kSource / "src")) EXPECT_NE(tree.find("`src/" + f + "/`"), std::string::npos) << f;
  for (const auto& f : folders(kSource / "src" / "engine"))
    EXPECT_NE(tree.find("`src/engine/" + f + "/`"), std::string::npos) << f;
}

TEST(Readme, SettingsTableListsTheKeysAndFirstRunValuesThePlayerWrites) {
  const auto rows = TableRows(Section(Readme(), "### settings.json"));
  ASSERT_FALSE(rows.empty());
  std::map<std::string, std::string> documented;
  for (const auto& [key, value] : rows) {
    EXPECT_TRUE(documented.emplace(key, value).second) << "listed twice: " << key;
  }

  // Every key the player can write: the members left out at their default show once set.
  app::PlayerSettings full = app::PlayerSettings::Defaults();
  full.ProxyInput = "http://proxy:3128";
  full.LocaleCode = "fr";
  full.CaBundlePath = "/etc/ca.pem";
  full.PlainHttpConfirmedHost = "http://classroom.lan:8080";
  full.InsightsEndpoint = "https://collector.example/v2/track";
  full.PreloadImages = true;
  full.CheckForUpdate = false;
  std::set<std::string> written;
  const auto fullJson = nlohmann::ordered_json::parse(full.ToJson());
  for (const auto& [key, _] : fullJson.items()) written.insert(key);
  std::set<std::string> listed;
  for (const auto& [key, _] : documented) listed.insert(key);
  EXPECT_EQ(listed, written);

  // The first-run values, as JSON: those written, then those a first run leaves out.
  const app::PlayerSettings defaults = app::PlayerSettings::Defaults();
  nlohmann::ordered_json values = nlohmann::ordered_json::parse(defaults.ToJson());
  values["PreloadImages"] = defaults.PreloadImages;
  values["CheckForUpdate"] = defaults.CheckForUpdate;
  values["CaBundlePath"] = defaults.CaBundlePath ? nlohmann::ordered_json(*defaults.CaBundlePath) : nullptr;
  for (const auto& [key, value] : values.items()) {
    auto it = documented.find(key);
    if (it == documented.end()) continue;  // reported above
    EXPECT_EQ(it->second, "`" + value.dump() + "`") << key;
  }
}

}  // namespace
