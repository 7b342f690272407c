// The platform services behind their interfaces: device information, plain preferences, the URL
// opener, deep links from the command line, the quit notification, free space, packaged assets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/platform/ApplicationQuit.h"
#include "engine/platform/DeepLinkSource.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/platform/FreeSpace.h"
#include "engine/platform/PackagedAssets.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/UrlOpener.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;

// A folder that exists as long as the object does. The destructor also runs when an ASSERT returns
// early from a test, so nothing is left on disk.
class TempDir {
 public:
  TempDir() {
    // The process id and a random number keep test processes that run at the same time, and
    // several folders within one process, from sharing a path.
    path_ = fs::temp_directory_path() /
            ("morvel-platform-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Missing parent folders are created and an existing file is replaced. The unnamed stream closes
// at the end of its statement, so the text is on file before the caller goes on.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(DeviceInfoTest, ReadsProductNameAndOsRelease) {
  TempDir dir;
  Write(dir.path() / "product", "ThinkPad X1 Carbon\n");
  Write(dir.path() / "os", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  LinuxDeviceInfo info(dir.path() / "product", dir.path() / "os");
  EXPECT_EQ(info.deviceModel(), "ThinkPad X1 Carbon");
  // rfind with position 0 can match only at the start, so this is a prefix test. The space that
  // ends the prefix shows that more text follows the pretty name.
  EXPECT_EQ(info.operatingSystem().rfind("Debian GNU/Linux 12 (bookworm) ", 0), 0u) << info.operatingSystem();
  EXPECT_FALSE(info.deviceName().empty());
  // Placeholders and missing files read as a generic PC and plain Linux.
  for (const char* placeholder : {"To Be Filled By O.E.M.", "", "System Product Name"}) {
    // The same info object is asked again after the file has changed, so the model must be read on
    // each call and not kept from the first one.
    Write(dir.path() / "product", placeholder);
    EXPECT_EQ(info.deviceModel(), "PC") << placeholder;
  }
  LinuxDeviceInfo none(dir.path() / "missing", dir.path() / "missing");
  EXPECT_EQ(none.deviceModel(), "PC");
  EXPECT_EQ(none.operatingSystem().rfind("Linux", 0), 0u);
}

TEST(PlayerPrefsTest, ValuesSurviveASaveWithTheirTypes) {
  TempDir dir;
  // The folder "sub" does not exist yet, so Save has to create it.
  fs::path file = dir.path() / "sub" / "prefs.json";
  {
    // The first store lives only in this block. The second one is built from the file alone, so
    // the values checked below have been through the disk.
    FilePlayerPrefs p(file);
    EXPECT_FALSE(p.HasKey("name"));
    p.SetString("name", "Zoë \"quoted\"");
    p.SetInt("volume", 7);
    p.SetFloat("speed", 0.25f);
    p.SetInt("gone", 1);
    p.DeleteKey("gone");
    ASSERT_TRUE(p.Save());
  }
  FilePlayerPrefs q(file);
  EXPECT_EQ(q.GetString("name"), "Zoë \"quoted\"");
  EXPECT_EQ(q.GetInt("volume"), 7);
  EXPECT_FLOAT_EQ(q.GetFloat("speed"), 0.25f);
  EXPECT_FALSE(q.HasKey("gone"));
  // A value read as another type gives the fallback, as a missing key does.
  EXPECT_EQ(q.GetInt("name", -1), -1);
  EXPECT_EQ(q.GetString("volume", "x"), "x");
  EXPECT_EQ(q.GetInt("missing", 3), 3);
  // No temporary file is left beside it.
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(file.parent_path())) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<fs::path>{"prefs.json"});
}

// The text stops before both of its closing braces, so it cannot be parsed. The store must still
// be usable: it moves the bad file aside, starts empty and can save to the original path again.
TEST(PlayerPrefsTest, ABrokenFileIsKeptAsideAndTheStoreStartsEmpty) {
  TempDir dir;
  fs::path file = dir.path() / "prefs.json";
  Write(file, "{\"name\": {\"s\": \"x\"");
  // The capture has to start before the store is built, because the file is read and the warning
  // logged in the constructor.
  Log::Capture log;
  FilePlayerPrefs p(file);
  EXPECT_FALSE(p.HasKey("name"));
  EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
  EXPECT_TRUE(fs::exists(dir.path() / "prefs.json.broken"));
  p.SetInt("a", 1);
  ASSERT_TRUE(p.Save());
  EXPECT_EQ(FilePlayerPrefs(file).GetInt("a"), 1);
}

TEST(PlayerPrefsTest, AnUnwritableFolderFailsTheSaveAndKeepsTheValues) {
  TempDir dir;
  // A regular file stands where the parent folder should be. Unlike removed permissions, this
  // stops the save even when the tests run as root.
  Write(dir.path() / "blocker", "a file, not a folder");
  FilePlayerPrefs p(dir.path() / "blocker" / "prefs.json");
  p.SetInt("a", 1);
  Log::Capture log;
  EXPECT_FALSE(p.Save());
  EXPECT_EQ(p.GetInt("a"), 1);
  EXPECT_EQ(log.Count(Log::Level::Error), 1u);
}

// The fake records the command it would have run, so the test sees both the answer and the
// argument list. Parentheses alone are accepted, as in "/a(b)", while "/$(reboot)" is refused, so
// the dollar sign is enough to reject an address.
TEST(UrlOpenerTest, OpensHttpAndHttpsOnlyAndNeverShellText) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/help?lang=en&page=2#top", true},
      {"HTTP://example.com", true},
      {"http://127.0.0.1:8080/a(b)", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.com/$(reboot)", false},
      {"https://example.com/`id`", false},
      {"https://example.com/;rm -rf ~", false},
      {"https://example.com/a|b", false},
      {"https://example.com/a>b", false},
      {"https://example.com/a'b", false},
      {"https://example.com/a\"b", false},
      {"https://example.com/a\\b", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new opener for each case keeps commands free of earlier entries, so an empty list means
    // that this address started nothing.
    FakeUrlOpener opener;
    EXPECT_EQ(opener.OpenURL(c.url), c.opened);
    if (c.opened)
      EXPECT_EQ(opener.commands, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}}));
    else
      EXPECT_TRUE(opener.commands.empty());
  }
}

TEST(UrlOpenerTest, AFailedStartIsReported) {
  FakeUrlOpener opener;
  opener.startSucceeds = false;
  Log::Capture log;
  EXPECT_FALSE(opener.OpenURL("https://example.com"));
  EXPECT_TRUE(log.Contains("xdg-open"));
}

// The real opener runs the first xdg-open on PATH with the address as its one argument, no shell
// between: a stand-in script records the argument it received.
TEST(UrlOpenerTest, XdgOpenGetsTheAddressAsOneArgument) {
  TempDir dir;
  fs::path script = dir.path() / "xdg-open";
  fs::path out = dir.path() / "args.txt";
  // The script writes to a ".part" file and then renames it. The waiting loop looks only for the
  // final name, so it cannot read a half-written file.
  Write(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out.string() + ".part\" && mv \"" + out.string() +
                    ".part\" \"" + out.string() + "\"\n");
  fs::permissions(script, fs::perms::owner_all);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test's folder goes in front of PATH, so its script is found before an installed xdg-open,
  // while the old entries still serve the script's own call to mv.
  setenv("PATH", (dir.path().string() + ":" + path).c_str(), 1);
  XdgUrlOpener opener;
  // The address holds &, parentheses and #, which a shell would interpret; arriving unchanged
  // shows that none did.
  const std::string url = "https://example.com/a?b=1&c=(2)#x";
  bool started = opener.OpenURL(url);
  // PATH is put back before the ASSERT, which would return early and leave the change in place for
  // later tests.
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(started);
  // The script runs in its own process, so its output may come after OpenURL returns. The loop
  // waits at most 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The script prints its argument count before the first argument, so "1|" proves the address was
  // not split.
  EXPECT_EQ(got, "1|" + url);
}

TEST(DeepLinkSourceTest, TheFirstArgumentIsTheLink) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> link;
  };
  // The program name is skipped and only the argument after it counts. An empty one or an option
  // gives no link, and a second link is ignored.
  const std::vector<Case> cases = {
      {{"morvel-player"}, std::nullopt},
      {{"morvel-player", "morvel://launch?id=42"}, "morvel://launch?id=42"},
      {{"morvel-player", "morvel://a", "morvel://b"}, "morvel://a"},
      {{"morvel-player", ""}, std::nullopt},
      {{"morvel-player", "--verbose"}, std::nullopt},
  };
  for (const auto& c : cases) {
    CommandLineDeepLinkSource s(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(s.initialLink(), c.link);
  }
  FakeDeepLinkSource fake;
  std::vector<std::string> seen;
  ScopedSubscription sub = fake.linkActivated().Subscribe([&](std::string l) { seen.push_back(l); });
  fake.Activate("morvel://x");
  EXPECT_EQ(seen, std::vector<std::string>{"morvel://x"});
}

TEST(ApplicationQuitTest, QuittingIsRaisedOnceOnTheMainThreadsPoll) {
  FakeApplicationQuit quit;
  int raised = 0;
  ScopedSubscription sub = quit.quitting().Subscribe([&] { ++raised; });
  EXPECT_FALSE(quit.Poll());
  // The request comes from another thread, and join makes sure it has been made before the counter
  // is checked.
  std::thread([&] { quit.RequestQuit(); }).join();
  EXPECT_EQ(raised, 0);  // only the poll raises it
  EXPECT_TRUE(quit.Poll());
  // Poll keeps answering true once a quit was requested, but neither a further poll nor a second
  // request raises the notification again.
  EXPECT_TRUE(quit.Poll());
  quit.RequestQuit();
  EXPECT_TRUE(quit.Poll());
  EXPECT_EQ(raised, 1);
}

TEST(ApplicationQuitTest, SigtermBecomesTheQuitNotification) {
  int raised = 0;
  {
    // The object must exist before the signal is raised: by default SIGTERM would end the whole
    // test process.
    LinuxApplicationQuit quit;
    ScopedSubscription sub = quit.quitting().Subscribe([&] { ++raised; });
    EXPECT_FALSE(quit.Poll());
    ::raise(SIGTERM);
    EXPECT_TRUE(quit.Poll());
  }
  EXPECT_EQ(raised, 1);
}

TEST(FreeSpaceTest, StatvfsAnswersForAFolderAndFailsForAMissingOne) {
  TempDir dir;
  StatvfsFreeSpace fs;
  auto bytes = fs.AvailableBytes(dir.path());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(*bytes, 0u);
  EXPECT_FALSE(fs.AvailableBytes(dir.path() / "missing").has_value());
  FakeFreeSpace fake;
  // Sets the fake to the "unknown" answer, so callers can be tested for it without a folder that
  // really fails.
  fake.bytes = std::nullopt;
  EXPECT_FALSE(fake.AvailableBytes("/").has_value());
}

TEST(PackagedAssetsTest, ListsThePackagesFolderUnderTheResourcesRoot) {
  TempDir dir;
  // The resources root is shared by the whole process, so it is kept here and put back once the
  // listing has been checked.
  fs::path before = Resources::Root();
  Resources::SetRoot(dir.path());
  ResourcePackagedAssets assets;
  EXPECT_EQ(assets.Folder(), dir.path() / "packages");
  EXPECT_TRUE(assets.List().empty());  // no folder yet
  Write(dir.path() / "packages" / "b.zip", "b");
  Write(dir.path() / "packages" / "a.zip", "a");
  fs::create_directories(dir.path() / "packages" / "folder");
  // "b.zip" was written first, so this order shows that the list is sorted by name; the subfolder
  // is left out.
  EXPECT_EQ(assets.List(), (std::vector<fs::path>{dir.path() / "packages" / "a.zip", dir.path() / "packages" / "b.zip"}));
  Resources::SetRoot(before);
  // The fake is given the folder itself, so it still lists both packages after the root has been
  // put back.
  FolderPackagedAssets fake(dir.path() / "packages");
  EXPECT_EQ(fake.List().size(), 2u);
}

}  // namespace
