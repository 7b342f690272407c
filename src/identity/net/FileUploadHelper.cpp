/*
 * Builds a multipart body in a temporary file and posts it from there. ExecutePostRequest first
 * obtains the authorization value and a configured client, then hands copies of everything to
 * UploadOnPoolThread, which does the blocking file and network work. One boundary string links the
 * two halves of a request: WriteBody puts it between the parts and the Content-Type header
 * announces it.
 */
#include "identity/net/FileUploadHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "engine/core/Async.h"
#include "identity/net/FileInfoExtensions.h"

namespace identity {

namespace fs = std::filesystem;

namespace {

// Ticks from 0001-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 621355968000000000ull;

// A new, empty file only its owner may read, in the temporary folder.
fs::path CreatePrivateTemporaryFile() {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "morvel-upload-%08x%08x.body", rd(), rd());
    fs::path p = fs::temp_directory_path() / name;
    // O_EXCL makes the open fail when the name is already taken, so an existing file is never
    // reused; the loop then tries a new random name, at most 16 times.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
  }
  throw std::runtime_error("Could not create a temporary file for the upload");
}

std::string UploadOnPoolThread(engine::HttpClient client, std::optional<std::string> authorization, std::string url,
                               FormFields postData,
                               std::optional<fs::path> fileToUpload, std::string fileMimeType, std::string fileFormKey,
                               bool deleteFile) {
  const std::string boundary = FileUploadHelper::CreateFormDataBoundary();
  const fs::path body = CreatePrivateTemporaryFile();
  // Removes the temporary file on every way out, exceptions included. The error code overload
  // keeps a failed removal from throwing out of the destructor.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } cleanup{body};
  {
    std::ofstream out(body, std::ios::binary | std::ios::trunc);
    FileUploadHelper::WriteBody(out, boundary, &postData, fileToUpload ? &*fileToUpload : nullptr, &fileMimeType,
                                &fileFormKey);
    // Closing explicitly flushes the last buffered bytes, so a write failure such as a full disk
    // shows in fail() before anything is sent.
    out.close();
    if (out.fail()) throw std::runtime_error("Could not write the upload body");
  }
  engine::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  if (authorization) request.headers.Set("Authorization", *authorization);
  request.headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
  request.headers.Set("Connection", "keep-alive");
  request.bodyFile = body;
  engine::HttpResponse response = client.Send(request);
  response.EnsureSuccessStatusCode();
  // Reached only after a success status. A failed removal is ignored, because the upload itself
  // has been accepted.
  if (deleteFile && fileToUpload) {
    std::error_code ec;
    fs::remove(*fileToUpload, ec);
  }
  return std::move(response.body);
}

}  // namespace

uint64_t FileUploadHelper::Ticks(engine::Clock::TimePoint at) {
  // One tick is 100 ns: one second after 1970 is 1000000000 ns, or 10000000 ticks, giving
  // 621355968010000000.
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  return kUnixEpochTicks + static_cast<uint64_t>(since / 100);
}

std::string FileUploadHelper::CreateFormDataBoundary(engine::Clock::TimePoint at) {
  // A 64-bit value needs at most 16 hexadecimal digits and a terminator, so it fits.
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(Ticks(at)));
  return std::string(27, '-') + hex;
}

std::string FileUploadHelper::CreateFormDataBoundary() { return CreateFormDataBoundary(engine::Clock::UtcNow()); }

void FileUploadHelper::WriteBody(std::ostream& out, const std::string& boundary, const FormFields* postData,
                                 const fs::path* fileToUpload, const std::string* fileMimeType,
                                 const std::string* fileFormKey) {
  DictionaryExtensions::WriteMultipartFormData(postData, &out, &boundary);
  // The MIME type and form key pointers are used only when there is a file.
  if (fileToUpload) FileInfoExtensions::WriteMultipartFormData(fileToUpload, &out, &boundary, fileMimeType, fileFormKey);
  // No line break is needed in front, since each part written above ends with its own CRLF.
  const std::string closing = "--" + boundary + "--";
  out.write(closing.data(), static_cast<std::streamsize>(closing.size()));
}

engine::Task<std::string> FileUploadHelper::ExecutePostRequest(TokenSource identity, std::string url,
                                                               FormFields postData,
                                                               std::optional<fs::path> fileToUpload,
                                                               std::string fileMimeType, std::string fileFormKey,
                                                               bool deleteFile) {
  // Like every other request: refused in offline mode, through the configured proxy and with the
  // configured certificate authorities.
  HttpClientHelpers::ThrowIfOffline();
  // The token is awaited before the pool work starts, so the blocking part never has to call the
  // identity.
  auto ask = HttpClientHelpers::GetAuthenticationHeaderValue(std::move(identity));
  std::optional<std::string> authorization = co_await ask;
  engine::HttpClient client = HttpClientHelpers::GetHttpClient(FileUploadHelper::UploadTimeout);
  // A named awaiter: g++ 12 mishandles capturing temporaries inside co_await expressions.
  auto work = engine::RunOnIoPool([client, authorization, url, postData, fileToUpload, fileMimeType, fileFormKey,
                                   deleteFile] {
    // The closure owns copies of all arguments, so the pool thread does not refer to this
    // coroutine's variables.
    return UploadOnPoolThread(client, authorization, url, postData, fileToUpload, fileMimeType, fileFormKey, deleteFile);
  });
  co_return co_await work;
}

}  // namespace identity
