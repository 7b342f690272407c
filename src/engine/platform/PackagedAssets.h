#pragma once
// The packaged experience archives shipped with the player: "packages/" under the resources root
// (ResourceRoot.h). List() gives the regular files there, sorted by name; none when the folder is
// missing.
#include <filesystem>
#include <vector>

namespace engine {

class PackagedAssets {
 public:
  virtual ~PackagedAssets() = default;
  virtual std::filesystem::path Folder() const = 0;
  std::vector<std::filesystem::path> List() const;
};

class ResourcePackagedAssets final : public PackagedAssets {
 public:
  static constexpr const char* kFolder = "packages";
  std::filesystem::path Folder() const override;
};

// The archives of a given folder: the extra packages folder of the device, or a test's folder.
class FolderPackagedAssets final : public PackagedAssets {
 public:
  explicit FolderPackagedAssets(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path Folder() const override { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace engine
