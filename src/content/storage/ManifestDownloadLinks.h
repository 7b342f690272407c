/*
 * Holds a decoded JSON answer on three levels: the answer, its resources and their slides. Each
 * struct lists its own JSON keys in JsonMembers, and MediaHelper::GetServerUrl walks the levels
 * from the outside in, matching ResourceId first and SlideIndex second.
 */
#pragma once
// The server's answer listing the distributed download links of an experience's media.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace content {

struct SlideDownload {
  std::int32_t SlideIndex = 0;
  std::optional<std::string> DownloadUrl;
  // The return type is deduced, so the definition must come before any use; that is why the bodies
  // stay in this header.
  static auto JsonMembers();
};

struct ResourceDownload {
  std::optional<std::string> ResourceId;
  std::optional<std::string> ResourceName;
  std::optional<std::string> MainDownloadUrl;
  // GetServerUrl treats an absent list and a list without the wanted index alike: both give an
  // empty address.
  std::optional<std::vector<SlideDownload>> SlideDownloadUrls;
  static auto JsonMembers();
};

struct ManifestDownloadLinks {
  std::optional<engine::json::DateTime> ExpiresOn;
  std::optional<std::vector<ResourceDownload>> DownloadLinks;
  static auto JsonMembers();
};

inline auto SlideDownload::JsonMembers() {
  using namespace engine::json;
  return members<SlideDownload>(field("SlideIndex", &SlideDownload::SlideIndex),
                                field("DownloadUrl", &SlideDownload::DownloadUrl));
}

inline auto ResourceDownload::JsonMembers() {
  using namespace engine::json;
  return members<ResourceDownload>(field("ResourceId", &ResourceDownload::ResourceId),
                                   field("ResourceName", &ResourceDownload::ResourceName),
                                   field("MainDownloadUrl", &ResourceDownload::MainDownloadUrl),
                                   field("SlideDownloadUrls", &ResourceDownload::SlideDownloadUrls));
}

inline auto ManifestDownloadLinks::JsonMembers() {
  using namespace engine::json;
  return members<ManifestDownloadLinks>(field("ExpiresOn", &ManifestDownloadLinks::ExpiresOn),
                                        field("DownloadLinks", &ManifestDownloadLinks::DownloadLinks));
}

}  // namespace content
