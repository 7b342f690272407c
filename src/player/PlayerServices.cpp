#include "player/PlayerServices.h"

#include <filesystem>

#include "content/storage/MediaHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"
#include "model/ResourceManifest.h"

namespace player {

StoredExperienceDownloader::StoredExperienceDownloader(std::string experienceId, std::string language,
                                                       std::shared_ptr<model::ExperienceEssentials> synced)
    : id_(std::move(experienceId)), language_(std::move(language)), document_(std::move(synced)) {}

engine::Task<void> StoredExperienceDownloader::DownloadExperienceAsync() {
  status_ = DownloadStatus::Started;
  if (!content::PathGuard::IsSafeExperienceKey(id_, false) || !content::PathGuard::IsSafeExperienceKey(language_, true)) {
    status_ = DownloadStatus::Error;
    error_ = "Invalid experience id or language";
    co_return;
  }
  if (!document_) {
    auto read = content::StorageHelper::ReadExperienceDataAsync(id_, language_, true);
    document_ = co_await read;
  }
  if (!document_ || !document_->Experience || !document_->ResourceManifest) {
    status_ = DownloadStatus::Error;
    error_ = "The experience is not stored on this device";
    co_return;
  }
  status_ = DownloadStatus::Pending;
  namespace fs = std::filesystem;
  for (const auto& [group, list] : document_->ResourceManifest->Resources) {
    if (!list) continue;
    for (const auto& r : *list) {
      if (!r || !r->Name || !r->ParsedType()) continue;
      try {
        std::string hidden = content::MediaHelper::GetLocalPath(id_, language_, *r, true);
        std::string plain = content::MediaHelper::GetLocalPath(id_, language_, *r, false);
        std::error_code ec;
        paths_[*r->Name] = fs::exists(plain, ec) && !fs::exists(hidden, ec) ? plain : hidden;
      } catch (const std::exception& e) {
        engine::Log::Warning("Media {} has no local path: {}", *r->Name, e.what());
      }
    }
  }
  // Gradients of void worlds are stored under their colours.
  if (document_->Experience->Worlds)
    for (const auto& w : *document_->Experience->Worlds) {
      if (!w || !w->Color || !w->SecondColor) continue;
      try {
        // Stored like every medium: under its hidden name by a download, its plain one in a package.
        std::string hidden = content::MediaHelper::GetLocalPathGradient(id_, language_, *w->Color, *w->SecondColor, true);
        std::string plain = content::MediaHelper::GetLocalPathGradient(id_, language_, *w->Color, *w->SecondColor, false);
        std::error_code ec;
        paths_[content::MediaHelper::GetGradientMediaId(*w->Color, *w->SecondColor)] =
            fs::exists(plain, ec) && !fs::exists(hidden, ec) ? plain : hidden;
      } catch (const std::exception&) {
      }
    }
  status_ = DownloadStatus::Completed;
}

bool StoredExperienceDownloader::IsFileDownloaded(const std::string& mediaId) const {
  auto it = paths_.find(mediaId);
  std::error_code ec;
  return it != paths_.end() && std::filesystem::exists(it->second, ec);
}

void SystemUrlOpener::Open(const std::string& url) {
  if (!content::PathGuard::IsWebUrl(url)) return;
  // The platform opener: no shell, stricter text checks, and the child is reaped.
  engine::XdgUrlOpener opener;
  opener.OpenURL(url);
}

}  // namespace player
