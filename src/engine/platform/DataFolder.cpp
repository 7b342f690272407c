#include "engine/platform/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace engine::DataFolder {

namespace {

std::filesystem::path Home() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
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
  auto p = Path();
  if (!std::filesystem::exists(p)) {
    std::filesystem::create_directories(p);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  }
  return p;
}

}  // namespace engine::DataFolder
