/*
 * Adds up a helper's file records and turns the sums into a line of text. Update and IsFailed walk
 * the records under the helper's files lock; ToString only formats the figures of the last Update.
 */
#include "content/download/DownloadingProgress.h"

#include <fmt/format.h>

#include <mutex>

#include "common/Strings.h"
#include "content/download/ExperienceDownloaderHelper.h"

namespace content {

void DownloadingProgress::Update() {
  if (!helper_) return;
  std::lock_guard lock(helper_->filesMutex());
  std::int64_t bytes = 0, kb = 0;
  std::int32_t done = 0;
  for (const auto& [id, f] : helper_->FilesToDownload.Items()) {
    bytes += f->BytesDownloaded;
    kb += f->GetExpectedSizeInKb();
    if (f->IsFinished) ++done;
  }
  // Bytes already on the device count in both the loaded and the total figure: with 3 MB present
  // and 1 MB still to fetch, the display starts at 75%.
  BytesLoaded = helper_->AlreadyDownloadedBytes + bytes;
  TotalKiloBytes = kb + helper_->AlreadyDownloadedBytes / 1024;
  DownloadedMediaNumber = done;
  TotalMediaNumber = static_cast<std::int32_t>(helper_->FilesToDownload.size());
}

bool DownloadingProgress::IsFailed() const {
  if (!helper_) return false;
  std::lock_guard lock(helper_->filesMutex());
  for (const auto& [id, f] : helper_->FilesToDownload.Items())
    if (f->Failed) return true;
  return false;
}

std::string DownloadingProgress::Format(std::int64_t bytesLoaded, std::int64_t totalKiloBytes, const std::string& of) {
  // A total of 0 gives 0% instead of a division by zero. 655360 bytes of 5120 KB are 640 / 5120,
  // shown as 12.5% with a total of 5.00MB.
  float p = totalKiloBytes == 0 ? 0.0f
                                : static_cast<float>(static_cast<double>(bytesLoaded) / 1024.0 /
                                                     static_cast<double>(totalKiloBytes) * 100.0);
  std::string pct = p < 10 ? fmt::format("{:.1f}", p) : fmt::format("{:04.1f}", p);
  return fmt::format("{}% {} {:.2f}MB", pct, of, static_cast<float>(totalKiloBytes) / 1024.0f);
}

std::string DownloadingProgress::ToString() const {
  return Format(BytesLoaded, TotalKiloBytes, app::Strings::Of.ToString());
}

}  // namespace content
