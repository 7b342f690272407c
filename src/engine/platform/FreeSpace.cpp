/*
 * Multiplies statvfs's available block count by its fragment size, both widened to 64 bits before
 * the multiplication.
 */
#include "engine/platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace engine {

std::optional<uint64_t> StatvfsFreeSpace::AvailableBytes(const std::filesystem::path& folder) const {
  struct statvfs st{};
  if (statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

}  // namespace engine
