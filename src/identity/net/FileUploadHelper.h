#pragma once
// A multipart/form-data POST of form fields and one file, with the identity's Bearer token; the
// exchange runs on the thread pool. The body is written part by part (DictionaryExtensions,
// FileInfoExtensions) into a private temporary file and streamed from there, so a large file is
// never held in memory. Like every request it is refused in offline mode and goes through the
// configured proxy and certificate authorities (the HTTP helpers' client).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Task.h"
#include "identity/net/DictionaryExtensions.h"
#include "identity/net/HttpClientHelpers.h"

namespace identity {

struct FileUploadHelper {
  static constexpr std::chrono::milliseconds UploadTimeout{300000};

  // 27 hyphens followed by the current UTC time in ticks (100 ns since 0001-01-01), lower-case
  // hexadecimal without leading zeros.
  static std::string CreateFormDataBoundary();
  static std::string CreateFormDataBoundary(engine::Clock::TimePoint at);
  static uint64_t Ticks(engine::Clock::TimePoint at);

  // The whole body for a boundary, written into out (fields, the file part when given, then
  // "--" boundary "--" without a line break).
  static void WriteBody(std::ostream& out, const std::string& boundary, const FormFields* postData,
                        const std::filesystem::path* fileToUpload, const std::string* fileMimeType,
                        const std::string* fileFormKey);

  // The response body as text. A status outside 200 to 299 fails before the file is deleted;
  // with deleteFile the uploaded file is removed after a success.
  static engine::Task<std::string> ExecutePostRequest(TokenSource identity, std::string url, FormFields postData,
                                                      std::optional<std::filesystem::path> fileToUpload,
                                                      std::string fileMimeType, std::string fileFormKey,
                                                      bool deleteFile);
};

}  // namespace identity
