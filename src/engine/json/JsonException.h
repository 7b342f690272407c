#pragma once
// The one failure type of the JSON layer: the member path where reading or
// writing stopped, and why.
#include <stdexcept>
#include <string>

namespace engine::json {

class JsonException : public std::runtime_error {
 public:
  explicit JsonException(std::string reason) : JsonException({}, std::move(reason)) {}
  JsonException(std::string path, std::string reason)
      : std::runtime_error(path.empty() ? reason : path + ": " + reason),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  // "experience.Worlds[2].Id"; empty at the document's root.
  const std::string& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace engine::json
