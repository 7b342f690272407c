#pragma once
// The push's failures: a refused status, and the conflict the server answers when the experience
// changed since it was loaded.
#include <stdexcept>
#include <string>

namespace editor {

class PatchException : public std::runtime_error {
 public:
  // "Received {0}." with the status's standard name (BadRequest, Conflict, InternalServerError),
  // or its number when it has none.
  explicit PatchException(int statusCode);
  int StatusCode;
  static std::string StatusName(int statusCode);
};

class ConflictException : public PatchException {
 public:
  ConflictException() : PatchException(409) {}
};

}  // namespace editor
