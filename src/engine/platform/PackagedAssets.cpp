/*
 * Lists the regular files directly inside the folder a subclass names, using error codes so that a
 * missing folder gives an empty list.
 */
#include "engine/platform/PackagedAssets.h"

#include <algorithm>
#include <system_error>

#include "engine/core/Resources.h"

namespace engine {

std::vector<std::filesystem::path> PackagedAssets::List() const {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out.push_back(it->path());
  // Directory iteration order is unspecified; sorting makes it repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::filesystem::path ResourcePackagedAssets::Folder() const { return Resources::Root() / kFolder; }

}  // namespace engine
