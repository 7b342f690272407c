#pragma once
// One file of a download and its progress summary's inputs. The record's fields are written by
// the transfer callbacks on pool threads and read by the main thread: every access goes through
// the owner's lock (ExperienceDownloaderHelper::filesMutex) or, for a record nobody shares,
// happens on one thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "identity/Error.h"
#include "model/Resource.h"

namespace content {

class DownloadingFile {
 public:
  virtual ~DownloadingFile() = default;

  std::int64_t BytesDownloaded = 0;
  std::int64_t TotalBytes = 0;  // 0: unknown
  bool IsFinished = false;
  std::string LocalPath;  // for a missing-list entry, the media id
  std::int32_t ExpectedSizeInKBytes = 0;
  std::string DownloadUrl;  // empty: not fetched by itself
  bool Failed = false;
  // Why the file did not arrive, once it failed or was set aside (none otherwise).
  std::optional<identity::Error::FileFailure> Failure;

  std::int64_t GetExpectedSizeInKb() const { return TotalBytes != 0 ? TotalBytes / 1024 : ExpectedSizeInKBytes; }
};

class DownloadingMedia : public DownloadingFile {
 public:
  std::shared_ptr<model::Resource> Resource;
};

class DownloadingSlide : public DownloadingMedia {
 public:
  std::int32_t SlideCount = 0;
};

class DownloadingGradient : public DownloadingFile {
 public:
  std::string Color1, Color2;
};

}  // namespace content
