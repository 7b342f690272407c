#pragma once
// A stored experience as a finished download leaves it: beside its document, every file its
// reachable worlds need. Tests that store a document and only the files they look at call this
// so that a launch (which checks every file) finds nothing to fetch.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "content/download/ExperienceDownloaderHelper.h"
#include "model/ExperienceEssentials.h"
#include "model/Metadata.h"

namespace testing_support {

// Files still missing get bytes of their document size; gradients get `gradientImage`.
inline void CompleteStoredMedia(const std::string& id, const std::string& lang,
                                const std::shared_ptr<model::ExperienceEssentials>& doc,
                                const std::string& gradientImage) {
  content::ExperienceDownloaderHelper helper(id, lang);
  helper.ExpData = doc;
  helper.ComputeFilesToDownloadAndPathMapping(model::Metadata::GetReachableScenes(doc->Experience.get(), false));
  for (const auto& [media, file] : helper.FilesToDownload.Items()) {
    if (file->LocalPath.empty()) continue;
    std::filesystem::create_directories(std::filesystem::path(file->LocalPath).parent_path());
    std::ofstream out(file->LocalPath, std::ios::binary);
    if (dynamic_cast<content::DownloadingGradient*>(file.get())) {
      out << gradientImage;
      continue;
    }
    std::int64_t size = 1;
    if (auto* m = dynamic_cast<content::DownloadingMedia*>(file.get()); m && m->Resource)
      size = std::max<std::int64_t>(1, m->Resource->SizeInBytes);
    out << std::string(static_cast<size_t>(size), 'x');
  }
}

}  // namespace testing_support
