#pragma once
// The device's model gestures: one JSON file per model name in one folder ("Gestures" in the data
// folder by default). Whatever the name's text, its file stays inside that folder: bytes other
// than letters, digits, '-' and '_' are written as %XX, and a very long name ends in a hash.
#include <filesystem>
#include <memory>
#include <string>

#include "model/RuleGesture.h"

namespace player {

class GestureModelFolder : public model::GestureModelFiles {
 public:
  explicit GestureModelFolder(std::filesystem::path folder);
  // The folder "Gestures" of the data folder.
  static std::filesystem::path DefaultFolder();
  // Installs the data folder's store unless one is installed already.
  static void InstallDefault();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path FileOf(const std::string& name) const;
  std::shared_ptr<const model::Gesture> Load(const std::string& name) override;
  void Save(const model::Gesture& gesture) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace player
