#pragma once
// Writes one file as a multipart/form-data part.
#include <filesystem>
#include <ostream>
#include <string>

namespace identity::FileInfoExtensions {

// Checks, in order, failing at the first problem: file absent (ArgumentNullException "file"),
// missing (FileNotFoundException "Unable to find file to write to stream."), stream absent,
// boundary absent or empty, MIME type absent or empty, form key absent or empty. Then writes
// "--" boundary CRLF, Content-Disposition: form-data; name="formKey"; filename="name" CRLF,
// Content-Type: mimeType CRLF CRLF, the file's bytes (1024 at a time), CRLF. The file is opened
// read-only and closed before the closing CRLF.
void WriteMultipartFormData(const std::filesystem::path* file, std::ostream* stream, const std::string* mimeBoundary,
                            const std::string* mimeType, const std::string* formKey);

}  // namespace identity::FileInfoExtensions
