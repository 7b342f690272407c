/*
 * Finds, creates and locks down the data folder. Path works out the location alone, EnsureExists
 * builds on it, and PrepareAtStart sets the umask before either touches the disk, so new entries
 * start out owner-only.
 */
#include "engine/platform/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace engine::DataFolder {

namespace {

std::filesystem::path Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // Without a usable HOME, the user database is asked before the temporary folder is taken.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::filesystem::temp_directory_path();
}

}  // namespace

std::filesystem::path Path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) base = xdg;
  else base = Home() / ".local" / "share";
  return base / kApplicationFolder;
}

std::filesystem::path EnsureExists() {
  namespace fs = std::filesystem;
  auto p = Path();
  if (!fs::exists(p)) {
    fs::create_directories(p);
    // Covers only the last folder; parents made on the way keep what the umask gave them.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
  }
  return p;
}

int Tighten(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  constexpr auto loose = fs::perms::group_all | fs::perms::others_all;
  int changed = 0;
  auto tighten = [&](const fs::path& p) {
    struct stat st {};
    // lstat looks at the link itself, so links are left out here.
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if ((static_cast<unsigned>(st.st_mode) & static_cast<unsigned>(loose)) == 0) return;
    std::error_code ec;
    fs::permissions(p, loose, fs::perm_options::remove | fs::perm_options::nofollow, ec);
    // A failed change is skipped and not counted.
    if (!ec) ++changed;
  };
  tighten(folder);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    tighten(it->path());
  return changed;
}

std::filesystem::path PrepareAtStart() {
  ::umask(077);
  auto p = EnsureExists();
  Tighten(p);
  return p;
}

}  // namespace engine::DataFolder
