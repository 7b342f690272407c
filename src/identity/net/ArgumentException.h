#pragma once
// Argument failures of the helpers, with the name of the argument at fault.
#include <stdexcept>
#include <string>

namespace identity {

class ArgumentException : public std::invalid_argument {
 public:
  ArgumentException(const std::string& message, std::string paramName)
      : std::invalid_argument(paramName.empty() ? message : message + " (Parameter '" + paramName + "')"),
        ParamName(std::move(paramName)) {}
  std::string ParamName;
};

// An argument that must be present was absent.
class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string paramName)
      : ArgumentException("Value cannot be null.", std::move(paramName)) {}
};

// Whether a text may stand in a part's header line (no quote, CR, LF or NUL).
inline bool IsSafeHeaderText(const std::string& text) {
  return text.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

class FileNotFoundException : public std::runtime_error {
 public:
  FileNotFoundException(const std::string& message, std::string fileName)
      : std::runtime_error(message + " '" + fileName + "'"), FileName(std::move(fileName)) {}
  std::string FileName;
};

}  // namespace identity
