#pragma once
// The progress summary of one experience download, recomputed when asked for (main thread),
// under the lock that the transfer callbacks take when they write the file records.
#include <cstdint>
#include <string>

namespace content {

class ExperienceDownloaderHelper;

class DownloadingProgress {
 public:
  explicit DownloadingProgress(const ExperienceDownloaderHelper& helper) : helper_(&helper) {}
  // A download without files of its own (all figures stay 0).
  DownloadingProgress() = default;

  std::int64_t BytesLoaded = 0;
  std::int64_t TotalKiloBytes = 0;
  std::int32_t DownloadedMediaNumber = 0;
  std::int32_t TotalMediaNumber = 0;

  void Update();
  bool IsFailed() const;
  // "12.5% of 5.00MB" with the localized "of": main thread.
  std::string ToString() const;
  // The same with the given word (any thread).
  static std::string Format(std::int64_t bytesLoaded, std::int64_t totalKiloBytes, const std::string& of);

 private:
  const ExperienceDownloaderHelper* helper_ = nullptr;
};

}  // namespace content
