#pragma once
// One request: method, address, header fields and at most one kind of body.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/HttpHeaders.h"

namespace engine {

// One part of a multipart/form-data body, sent through curl's MIME API: a field (data) or a file.
struct MimePart {
  std::string name{};
  std::string data{};
  std::optional<std::filesystem::path> file{};  // streamed from disk instead of data
  std::optional<std::string> fileName{};        // defaults to the file's name when file is set
  std::optional<std::string> contentType{};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // added after the client's default headers; a name given here replaces the default

  // Body: the text (sent for every method but GET and HEAD), or a file streamed from disk, or a
  // multipart form. Without a Content-Type header nothing is declared for the text and file.
  std::string body;
  std::optional<std::filesystem::path> bodyFile;
  std::vector<MimePart> form;

  // Per-request overrides of the client's time-outs.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::chrono::milliseconds> readTimeout;
};

}  // namespace engine
