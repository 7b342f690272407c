// The Debian package, made by CPack from the player already built (nothing is compiled again):
// what it holds, what it depends on, and that the packed player starts.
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

TEST(DebianPackage, BuildsWithBinaryResourcesDesktopEntryIconAndComputedDependencies) {
  TempFolder tmp("package-it");
  const fs::path config = install_test::BuildTree() / "CPackConfig.cmake";
  ASSERT_TRUE(fs::exists(config)) << config;
  const auto packed = Shell("cpack --config " + Quote(config) + " -B " + Quote(tmp.path()));
  ASSERT_EQ(packed.status, 0) << packed.output;

  std::vector<fs::path> debs;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().extension() == ".deb") debs.push_back(e.path());
  ASSERT_EQ(debs.size(), 1u) << packed.output;
  const fs::path deb = debs[0];
  EXPECT_EQ(deb.filename().string().rfind("morvel-player_", 0), 0u) << deb;

  const auto contents = Shell("dpkg-deb --contents " + Quote(deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* path : {"./usr/bin/morvel-player", "./usr/share/morvel-player/localization/en.json",
                           "./usr/share/morvel-player/db/ExperienceDb.sqlite3",
                           "./usr/share/morvel-player/db/TelemetryDb.sqlite3",
                           "./usr/share/applications/morvel-player.desktop",
                           "./usr/share/icons/hicolor/256x256/apps/morvel-player.png"})
    EXPECT_NE(contents.output.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << contents.output;

  // shlibdeps found the libraries the binary links; the fonts read by path are declared by hand.
  const auto depends = Shell("dpkg-deb --field " + Quote(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  for (const char* package : {"libc6", "libsdl2-2.0-0", "libepoxy0", "libopenal1", "libsqlite3-0", "fonts-open-sans"})
    EXPECT_NE(depends.output.find(package), std::string::npos) << package << "\n" << depends.output;

  // The packed (stripped) player runs.
  const auto extracted = Shell("dpkg-deb -x " + Quote(deb) + " " + Quote(tmp / "x"));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  const auto help = Shell(Quote(tmp / "x/usr/bin/morvel-player") + " --help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_EQ(help.output.rfind("Usage: morvel-player", 0), 0u) << help.output;
}

}  // namespace
