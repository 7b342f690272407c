#pragma once
// Address helpers: escaping values put into addresses, and redacting addresses for logs and errors
// (query strings carry access codes and signed links; user info carries passwords).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::Url {

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~ (upper-case hex),
// so the result is safe as a query value and as a path segment.
std::string EscapeDataString(std::string_view value);

// Fills the numbered placeholders "{0}", "{1}"... of format with the escaped arguments; "{{" and
// "}}" are literal braces. An argument may be left unused; a placeholder without an argument
// throws std::invalid_argument.
std::string Format(std::string_view format, const std::vector<std::string>& arguments);

// The address without its user info, query and fragment: "https://host:8080/a/b".
std::string Redact(std::string_view url);
// Every http or https address in a text, redacted.
std::string RedactInText(std::string_view text);

// "scheme://host:port" in lower case with the scheme's default port made explicit; none when the
// text is not an absolute address.
std::optional<std::string> Origin(std::string_view url);
// The scheme in lower case ("https"), or empty.
std::string Scheme(std::string_view url);

}  // namespace engine::Url
