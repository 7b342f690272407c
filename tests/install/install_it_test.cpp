// `cmake --install` into a temporary DESTDIR, then the installed player run as a user would: from an
// unrelated working folder, with an empty data folder, offscreen; and with its resources missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Shell.h"

namespace {

namespace fs = std::filesystem;
using install_test::Quote;
using install_test::Shell;
using install_test::TempFolder;

// Installs the build into a temporary root for each test and starts the installed binary through a
// shell, judging it by exit status, printed lines and the files it leaves. SetUp does the install,
// RunPlayer fixes the environment and the number of frames, and the tests search the combined
// output with Contains. The resources test then rebuilds the resource folders itself for every
// case.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InstalledPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(data);
    // DESTDIR is put in front of the prefix, so files land in root/usr/..., where `player` and
    // `resources` point.
    const auto r = Shell("DESTDIR=" + Quote(root) + " cmake --install " + Quote(install_test::BuildTree()) +
                       " --prefix /usr");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // half-made install.
    ASSERT_EQ(r.status, 0) << r.output;
  }

  // Runs the installed player for `frames` frames from the unrelated folder; `environment` is put
  // before the command (NAME=value ...).
  install_test::Result RunPlayer(const std::string& environment, int frames = 120) {
    // The two resource variables are removed first, so that values from the developer's own shell
    // cannot leak in; `environment` comes after and can set one again. It is pasted in as it is,
    // so the caller must quote its values. The frame limit makes the player end by itself.
    return Shell("cd " + Quote(work) + " && env -u MORVEL_RESOURCES_DIR -u MORVEL_RESOURCES XDG_DATA_HOME=" +
               Quote(data) + " SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null MORVEL_FRAMES=" +
               std::to_string(frames) + " " + environment + " " + Quote(player));
  }

  // Must stay the first member: the paths below are built from it, and members are initialized in
  // the order of declaration. Its destructor removes everything under it after each test.
  TempFolder tmp{"install-it"};
  fs::path root = tmp / "root";
  fs::path work = tmp / "elsewhere";
  fs::path data = tmp / "data";
  fs::path player = root / "usr/bin/morvel-player";
  fs::path resources = root / "usr/share/morvel-player";
};

TEST_F(InstalledPlayer, LayoutHoldsBinaryResourcesDesktopEntryAndIcon) {
  for (const char* file : {"usr/bin/morvel-player", "usr/share/morvel-player/localization/en.json",
                           "usr/share/morvel-player/db/ExperienceDb.sqlite3",
                           "usr/share/morvel-player/db/TelemetryDb.sqlite3",
                           "usr/share/applications/morvel-player.desktop",
                           "usr/share/icons/hicolor/256x256/apps/morvel-player.png"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  EXPECT_TRUE((fs::status(player).permissions() & fs::perms::owner_exec) != fs::perms::none);
  // The schemas that make the database images stay in the source tree.
  EXPECT_FALSE(fs::exists(resources / "db/ExperienceDb.sql"));
  const std::string entry = install_test::ReadAll(root / "usr/share/applications/morvel-player.desktop");
  // The leading line break ties the match to the start of a line, so a TryExec= entry would not
  // pass for Exec=.
  EXPECT_TRUE(Contains(entry, "\nExec=morvel-player")) << entry;
  EXPECT_TRUE(Contains(entry, "\nIcon=morvel-player")) << entry;
  // Needs desktop-file-validate on the machine; without it the shell's non-zero status fails the
  // check.
  const auto valid = Shell("desktop-file-validate " + Quote(root / "usr/share/applications/morvel-player.desktop"));
  EXPECT_EQ(valid.status, 0) << valid.output;
}

TEST_F(InstalledPlayer, ReachesTheLandingPageFromAnUnrelatedFolderWithAnEmptyDataFolder) {
  const auto r = RunPlayer("");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "Resources: " + resources.string() + " (beside the executable)")) << r.output;
  EXPECT_FALSE(Contains(r.output, "source tree")) << r.output;
  const auto loading = r.output.find("Page shown: Loading Page");
  const auto landing = r.output.find("Page shown: Landing Page");
  ASSERT_NE(loading, std::string::npos) << r.output;
  ASSERT_NE(landing, std::string::npos) << r.output;
  // Both are first occurrences, so this compares when each page was first shown.
  EXPECT_LT(loading, landing);
  EXPECT_TRUE(Contains(r.output, "Window closed")) << r.output;
  EXPECT_FALSE(Contains(r.output, " error ")) << r.output;
  // The data folder was filled from the installed resources; the working folder was left alone.
  EXPECT_TRUE(fs::is_regular_file(data / "morvel-player/ExperienceDb.sqlite3"));
  EXPECT_TRUE(fs::is_empty(work));
}

// Each case states which resource folders exist and what the environment names, then what the
// player must say. Together they show the order of the search: the folder from the environment is
// tried first, the one beside the executable next, and if neither is complete the player stops
// with a message.
TEST_F(InstalledPlayer, ResourcesMissingOrMoved) {
  struct Case {
    const char* name;
    bool removeInstalled;        // take share/morvel-player away
    bool removeDatabases;        // leave share/morvel-player without its db/ folder
    const char* environment;     // MORVEL_RESOURCES_DIR: "" not set, "empty" an empty folder, "moved" the resources
    int status;                  // 0, or any non-zero (1)
    // Every one of these texts must appear in the output, in any order.
    std::vector<std::string> said;
  };
  const std::string installed = resources.string();
  const std::string empty = (tmp / "empty").string();
  const std::string moved = (tmp / "moved").string();
  const std::vector<Case> cases = {
      {"installed resources removed", true, false, "", 1,
       {"cannot find the resources folder", installed + " (beside the executable)", "MORVEL_RESOURCES_DIR is not set"}},
      {"installed resources incomplete", false, true, "", 1,
       {"cannot find the resources folder", "db/ExperienceDb.sqlite3", installed}},
      {"environment names an empty folder, none installed", true, false, "empty", 1,
       {"cannot find the resources folder", empty + " ($MORVEL_RESOURCES_DIR)", installed}},
      {"environment names an empty folder, installed ones used", false, false, "empty", 0,
       {empty + " ($MORVEL_RESOURCES_DIR) does not hold them", "Resources: " + installed + " (beside the executable)"}},
      {"resources moved and named in the environment", true, false, "moved", 0,
       {"Resources: " + moved + " ($MORVEL_RESOURCES_DIR)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three folders are made afresh, so what one case removed cannot affect the next. `moved`
    // is filled from the source resources, and the installed folder is then copied from it unless
    // the case wants it gone.
    fs::remove_all(tmp / "empty");
    fs::remove_all(tmp / "moved");
    fs::remove_all(resources);
    fs::copy(fs::path(MORVEL_SOURCE_DIR) / "resources", tmp / "moved", fs::copy_options::recursive);
    fs::create_directories(tmp / "empty");
    if (!c.removeInstalled) fs::copy(tmp / "moved", resources, fs::copy_options::recursive);
    // Leaves a folder that exists but is incomplete, so finding the folder alone must not be
    // enough.
    if (c.removeDatabases) fs::remove_all(resources / "db");
    std::string environment;
    if (std::string(c.environment) == "empty") environment = "MORVEL_RESOURCES_DIR=" + Quote(empty);
    if (std::string(c.environment) == "moved") environment = "MORVEL_RESOURCES_DIR=" + Quote(moved);

    // Two frames suffice, as only the loading page is expected here and not the landing page.
    const auto r = RunPlayer(environment, 2);
    if (c.status == 0) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(Contains(r.output, "Page shown: Loading Page")) << r.output;
    } else {
      // Only a non-zero status is asked for, so the 1 in the table stands for any failure.
      EXPECT_NE(r.status, 0) << r.output;
      EXPECT_FALSE(Contains(r.output, "Page shown")) << r.output;  // it stops before opening anything
      EXPECT_TRUE(Contains(r.output, "Set MORVEL_RESOURCES_DIR")) << r.output;
    }
    for (const auto& s : c.said) EXPECT_TRUE(Contains(r.output, s)) << s << "\n" << r.output;
    // An installed copy never reads the source tree.
    EXPECT_FALSE(Contains(r.output, "source tree")) << r.output;
  }
}

}  // namespace
