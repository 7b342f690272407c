/*
 * Checks its arguments, then turns each form field into one part of a multipart body and writes it
 * to the caller's stream.
 */
#include "identity/net/DictionaryExtensions.h"

#include "identity/net/ArgumentException.h"

namespace identity::DictionaryExtensions {

void WriteMultipartFormData(const FormFields* dictionary, std::ostream* stream, const std::string* mimeBoundary) {
  if (!dictionary || dictionary->empty()) return;
  if (!stream) throw ArgumentNullException("stream");
  if (!mimeBoundary) throw ArgumentNullException("mimeBoundary");
  if (mimeBoundary->empty()) throw ArgumentException("MIME boundary may not be empty.", "mimeBoundary");
  for (const auto& [key, value] : *dictionary) {
    // Each key is checked only when its turn comes, so the fields before a refused key are already
    // in the stream.
    if (!IsSafeHeaderText(key)) throw ArgumentException("Form keys may not hold quotes or line breaks.", "dictionary");
    std::string part = "--" + *mimeBoundary + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" +
                       value + "\r\n";
    stream->write(part.data(), static_cast<std::streamsize>(part.size()));
  }
}

}  // namespace identity::DictionaryExtensions
