/*
 * Validates its arguments, then writes a part header, the file's bytes and a closing line break to
 * the caller's stream.
 */
#include "identity/net/FileInfoExtensions.h"

#include <fstream>

#include "identity/net/ArgumentException.h"

namespace identity::FileInfoExtensions {

void WriteMultipartFormData(const std::filesystem::path* file, std::ostream* stream, const std::string* mimeBoundary,
                            const std::string* mimeType, const std::string* formKey) {
  if (!file) throw ArgumentNullException("file");
  std::error_code ec;
  // With the error code overload, a path that cannot be examined counts as not found, as does a
  // directory.
  if (!std::filesystem::is_regular_file(*file, ec))
    throw FileNotFoundException("Unable to find file to write to stream.", std::filesystem::absolute(*file, ec).string());
  if (!stream) throw ArgumentNullException("stream");
  if (!mimeBoundary) throw ArgumentNullException("mimeBoundary");
  if (mimeBoundary->empty()) throw ArgumentException("MIME boundary may not be empty.", "mimeBoundary");
  if (!mimeType) throw ArgumentNullException("mimeType");
  if (mimeType->empty()) throw ArgumentException("MIME type may not be empty.", "mimeType");
  if (!formKey) throw ArgumentNullException("formKey");
  if (formKey->empty()) throw ArgumentException("Form key may not be empty.", "formKey");

  // These texts go inside header lines, where a quote or line break would end the value early. The
  // checks come before the first write, so a refused argument leaves the stream untouched.
  if (!IsSafeHeaderText(*formKey)) throw ArgumentException("Form keys may not hold quotes or line breaks.", "formKey");
  if (!IsSafeHeaderText(*mimeType)) throw ArgumentException("MIME types may not hold quotes or line breaks.", "mimeType");
  if (!IsSafeHeaderText(file->filename().string()))
    throw ArgumentException("File names may not hold quotes or line breaks.", "file");
  const std::string head = "--" + *mimeBoundary + "\r\nContent-Disposition: form-data; name=\"" + *formKey +
                           "\"; filename=\"" + file->filename().string() + "\"\r\nContent-Type: " + *mimeType +
                           "\r\n\r\n";
  stream->write(head.data(), static_cast<std::streamsize>(head.size()));
  {
    std::ifstream in(*file, std::ios::binary);
    // The part header is already written here, so a failed open leaves an unfinished part in the
    // stream.
    if (!in) throw FileNotFoundException("Unable to find file to write to stream.", file->string());
    char buffer[1024];
    // A short last read fails but still delivers bytes, hence the gcount test: 2500 bytes arrive
    // as 1024, 1024 and 452.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      stream->write(buffer, in.gcount());
      if (in.eof()) break;
    }
    if (in.bad()) throw std::runtime_error("Could not read " + file->string());
  }
  stream->write("\r\n", 2);
}

}  // namespace identity::FileInfoExtensions
