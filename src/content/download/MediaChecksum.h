#pragma once
// The check of a fetched file against the document's Hash. The server writes a file's digest
// as hexadecimal or base64 text (MD5, SHA-1 or SHA-256, told apart by their length); a Hash in
// any other form is a version tag only and is not compared. Any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace content::MediaChecksum {

enum class Outcome { Matches, Differs, NotAChecksum };

// Digests the file from byte offset `skip` (the padding head) to its end and compares it with
// `hash`. An unreadable file differs.
Outcome Check(const std::string& path, std::int64_t skip, const std::optional<std::string>& hash);

}  // namespace content::MediaChecksum
