// scripts/install-desktop-entry: the per-user desktop entry that makes the desktop hand the
// player's links to it, and the default-handler lines it keeps in mimeapps.list.
#include <gtest/gtest.h>

#include "install/Shell.h"

namespace {

using install_test::Quote;
using install_test::ReadAll;
using install_test::Shell;
namespace fs = std::filesystem;

// Counts matches so that the test can tell a line written once from one written twice, which a
// plain find cannot. The search resumes one character after each match, so overlapping matches
// count as well: "aa" in "aaa" gives 2.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DesktopEntry, InstallsOncePerUserAsTheSchemesHandlerAndUninstalls) {
  install_test::TempFolder tmp("desktop-entry");
  const fs::path player = install_test::BuildTree() / "src" / "morvel-player";
  ASSERT_TRUE(fs::exists(player)) << "build the morvel-player target first";
  const fs::path script = fs::path(MORVEL_SOURCE_DIR) / "scripts" / "install-desktop-entry";
  // Set as a prefix of the shell command, so both variables hold for that one run of the script
  // and point it at the temporary folder. The trailing space separates them from the script's
  // path.
  const std::string env = "XDG_DATA_HOME=" + Quote(tmp.path() / "data") + " XDG_CONFIG_HOME=" + Quote(tmp.path() / "config") + " ";
  fs::create_directories(tmp.path() / "config");
  std::ofstream(tmp.path() / "config" / "mimeapps.list") << "[Default Applications]\ntext/html=firefox.desktop;\n";

  // The second run meets the entry and the lines left by the first, so the counts of 1 below show
  // that installing again repeats nothing.
  for (int run = 0; run < 2; ++run) {
    const auto r = Shell(env + Quote(script) + " --player " + Quote(player));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  const fs::path entry = tmp.path() / "data" / "applications" / "morvel-player.desktop";
  const std::string text = ReadAll(entry);
  // The line breaks on both sides pin the whole line. The expected path is the canonical one, with
  // symbolic links resolved, and %u is the field that the desktop replaces with the clicked link.
  EXPECT_NE(text.find("\nExec=" + fs::canonical(player).string() + " %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/zeruradorero;x-scheme-handler/morvelplayer;\n"), std::string::npos) << text;
  const auto valid = Shell("desktop-file-validate " + Quote(entry));
  EXPECT_EQ(valid.status, 0) << valid.output;

  const std::string mime = ReadAll(tmp.path() / "config" / "mimeapps.list");
  EXPECT_EQ(Occurrences(mime, "x-scheme-handler/zeruradorero=morvel-player.desktop;"), 1u) << mime;
  EXPECT_EQ(Occurrences(mime, "x-scheme-handler/morvelplayer=morvel-player.desktop;"), 1u) << mime;
  EXPECT_EQ(Occurrences(mime, "[Default Applications]"), 1u) << mime;
  EXPECT_NE(mime.find("text/html=firefox.desktop;"), std::string::npos) << "other lines stay";

  const auto removed = Shell(env + Quote(script) + " --uninstall");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(fs::exists(entry));
  const std::string after = ReadAll(tmp.path() / "config" / "mimeapps.list");
  // Searching for the bare entry name covers the lines of both schemes at once.
  EXPECT_EQ(after.find("morvel-player.desktop"), std::string::npos) << after;
  EXPECT_NE(after.find("text/html=firefox.desktop;"), std::string::npos);
}

TEST(DesktopEntry, RefusesAMissingPlayerOrAPathTheEntryCannotHold) {
  install_test::TempFolder tmp("desktop-entry-bad");
  const fs::path script = fs::path(MORVEL_SOURCE_DIR) / "scripts" / "install-desktop-entry";
  const std::string env = "XDG_DATA_HOME=" + Quote(tmp.path() / "data") + " XDG_CONFIG_HOME=" + Quote(tmp.path() / "config") + " ";
  fs::create_directories(tmp.path() / "odd dir");
  const fs::path odd = tmp.path() / "odd dir" / "morvel-player";
  // This player exists and is made executable, which leaves the space in its folder's name as the
  // reason to refuse it.
  std::ofstream(odd) << "#!/bin/sh\n";
  fs::permissions(odd, fs::perms::owner_all);
  for (const std::string& path : {(tmp.path() / "none").string(), odd.string()}) {
    SCOPED_TRACE(path);
    const auto r = Shell(env + Quote(script) + " --player " + Quote(path));
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(tmp.path() / "data" / "applications" / "morvel-player.desktop"));
  }
}

}  // namespace
