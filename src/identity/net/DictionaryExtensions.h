#pragma once
// Writes form fields as multipart/form-data parts.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace identity {

// Form fields in the order they are written.
using FormFields = std::vector<std::pair<std::string, std::string>>;

namespace DictionaryExtensions {

// Nothing when the fields are absent or empty; ArgumentNullException for an absent stream
// ("stream") or boundary ("mimeBoundary"), ArgumentException "MIME boundary may not be empty.".
// Then, per field: "--" boundary CRLF, Content-Disposition: form-data; name="key" CRLF CRLF,
// value CRLF (UTF-8 bytes).
void WriteMultipartFormData(const FormFields* dictionary, std::ostream* stream, const std::string* mimeBoundary);

}  // namespace DictionaryExtensions
}  // namespace identity
