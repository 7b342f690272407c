// The include order of src/ against its one layer table (src/Layers.txt).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace architecture_test {
namespace {

namespace fs = std::filesystem;

using Layers = std::vector<std::vector<std::string>>;

// Each line of the table is one layer, lowest first, holding one or more path prefixes separated
// by blanks. Empty lines and lines starting with # are skipped and do not count as layers. A file
// that cannot be opened gives an empty table, not an error.
Layers ReadLayers(const fs::path& file) {
  Layers layers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> prefixes;
    for (std::string p; words >> p;) prefixes.push_back(p);
    if (!prefixes.empty()) layers.push_back(prefixes);
  }
  return layers;
}

// The layer of a path under src/ (longest prefix), or none.
std::optional<size_t> LayerOf(const Layers& layers, const std::string& path) {
  // A path can match several prefixes: content/db/Table.h starts with both content/ (8 characters)
  // and content/db/ (11), and the longer one wins wherever it stands in the table. For the same
  // prefix listed twice, the first line wins.
  std::optional<size_t> layer;
  size_t best = 0;
  for (size_t i = 0; i < layers.size(); ++i)
    for (const auto& p : layers[i])
      if (path.rfind(p, 0) == 0 && p.size() > best) {
        best = p.size();
        layer = i;
      }
  return layer;
}

bool IsSource(const fs::path& p) {
  const auto ext = p.extension();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

struct Findings {
  std::vector<std::string> upward;    // "file:line: includes target (layer b above a)"
  std::vector<std::string> unplaced;  // files of no layer
};

// Every quoted include of a file under root that names a file under root.
Findings Check(const fs::path& root, const Layers& layers) {
  // Blanks are allowed around the #, and only names in double quotes match, so includes in angle
  // brackets are passed over.
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  Findings out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
    // The generic form uses forward slashes on every platform, as the prefixes of the table do.
    const std::string file = fs::relative(entry.path(), root).generic_string();
    const auto from = LayerOf(layers, file);
    // Without a layer of its own a file has nothing to be compared with, so it is reported once
    // and its includes are not read.
    if (!from) {
      out.unplaced.push_back(file);
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1];
      // The target is looked up from the root and not from the including file's folder, which is
      // also the form LayerOf needs to match its prefixes.
      if (!fs::exists(root / target)) continue;  // a library's header
      const auto to = LayerOf(layers, target);
      // Includes within the same layer are allowed. The layers are indexed from 0 but reported
      // from 1, so the message gives the position in the table.
      if (to && *to > *from)
        out.upward.push_back(file + ":" + std::to_string(n) + ": includes " + target + " (layer " +
                             std::to_string(*to + 1) + " above " + std::to_string(*from + 1) + ")");
    }
  }
  return out;
}

std::string Lines(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& i : items) text += i + "\n";
  return text;
}

const fs::path kSource = fs::path(MORVEL_SOURCE_DIR) / "src";

TEST(Layers, NoFileOfSrcIncludesALayerAboveItsOwn) {
  const Layers layers = ReadLayers(kSource / "Layers.txt");
  // With an empty table no file has a layer and so no upward include is found. This check keeps
  // the test from passing because the table could not be read.
  ASSERT_FALSE(layers.empty()) << "src/Layers.txt holds no layer";
  const Findings found = Check(kSource, layers);
  EXPECT_TRUE(found.upward.empty()) << "upward includes:\n" << Lines(found.upward);
}

TEST(Layers, EveryFileOfSrcBelongsToALayer) {
  const Findings found = Check(kSource, ReadLayers(kSource / "Layers.txt"));
  EXPECT_TRUE(found.unplaced.empty()) << "files of no layer (add their folder to src/Layers.txt):\n"
                                      << Lines(found.unplaced);
}

class LayerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after itself, so tests of this fixture do not share files. It
    // is removed first in case an earlier run ended before TearDown.
    root_ = fs::temp_directory_path() /
            ("morvel-layers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The comment line is not counted, so the layers are engine/ 1, common/ 2, content/db/ 3,
    // identity/ 4, content/ 5 and app/ 6. The messages expected below use these numbers.
    layers_ = ReadLayers(Write("Layers.txt", "# bottom first\nengine/\ncommon/\ncontent/db/\nidentity/\ncontent/\napp/\n"));
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path Write(const std::string& file, const std::string& text) {
    fs::create_directories((root_ / file).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the path is returned to a reader.
    std::ofstream(root_ / file) << text;
    return root_ / file;
  }
  fs::path root_;
  Layers layers_;
};

TEST_F(LayerCheck, FindsAServiceThatIncludesTheShell) {
  Write("app/Shell.h", "#pragma once\n");
  Write("identity/Login.cpp", "#include \"engine/Log.h\"\n  #  include \"app/Shell.h\"\n");
  Write("engine/Log.h", "#pragma once\n");
  const Findings found = Check(root_, layers_);
  ASSERT_EQ(found.upward.size(), 1u) << Lines(found.upward);
  EXPECT_EQ(found.upward[0], "identity/Login.cpp:2: includes app/Shell.h (layer 6 above 4)");
}

TEST_F(LayerCheck, TheLongestPrefixDecides) {
  // content/db/ sits under identity/, the rest of content/ above it.
  Write("identity/User.h", "#pragma once\n");
  Write("content/db/Table.cpp", "#include \"identity/User.h\"\n");
  // Queue.cpp falls under content/, layer 5, so both of its includes go down. Table.cpp falls
  // under content/db/, layer 3, and only its include of layer 4 is reported.
  Write("content/download/Queue.cpp", "#include \"identity/User.h\"\n#include \"content/db/Table.h\"\n");
  Write("content/db/Table.h", "#pragma once\n");
  const Findings found = Check(root_, layers_);
  ASSERT_EQ(found.upward.size(), 1u) << Lines(found.upward);
  EXPECT_EQ(found.upward[0], "content/db/Table.cpp:1: includes identity/User.h (layer 4 above 3)");
}

TEST_F(LayerCheck, AllowsItsOwnLayerAndBelowAndIgnoresLibraryHeaders) {
  // The three includes cover a lower layer, the same layer, and a quoted header that does not
  // exist under the root.
  Write("common/Config.h", "#pragma once\n#include \"engine/Log.h\"\n#include \"common/Keys.h\"\n#include \"stb_image.h\"\n");
  Write("common/Keys.h", "#pragma once\n");
  Write("engine/Log.h", "#pragma once\n#include <string>\n");
  const Findings found = Check(root_, layers_);
  EXPECT_TRUE(found.upward.empty()) << Lines(found.upward);
  EXPECT_TRUE(found.unplaced.empty()) << Lines(found.unplaced);
}

TEST_F(LayerCheck, NamesAFileOfNoLayer) {
  // The included header is never written, since the file is set aside before its includes are
  // read.
  Write("scratch/Tool.cpp", "#include \"app/Shell.h\"\n");
  const Findings found = Check(root_, layers_);
  ASSERT_EQ(found.unplaced.size(), 1u);
  EXPECT_EQ(found.unplaced[0], "scratch/Tool.cpp");
}

}  // namespace
}  // namespace architecture_test
