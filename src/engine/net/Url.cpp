/*
 * Builds, redacts and compares addresses as text. Format fills numbered placeholders and passes
 * the arguments through EscapeDataString, so they can't add separators of their own. RedactInText
 * looks for addresses in free text and hands those it finds to Redact, which works by plain string
 * search and so needs no address that parses. Origin relies on curl's parser instead and gives a
 * normalised scheme, host and port for comparison. The functions share no mutable state.
 */
#include "engine/net/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace engine::Url {

namespace {

bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Characters that end an address inside free text.
bool EndsAddress(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Copies curl's string before freeing it, as curl_url_get hands ownership to the caller; a part
// that is absent gives nullopt.
std::optional<std::string> Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

}  // namespace

std::string EscapeDataString(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (Unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High four bits first, then the low four: a space (0x20) becomes %20. Bytes are escaped one
      // by one, so a multi-byte UTF-8 character yields several escapes.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string Format(std::string_view format, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(format.size() + 32);
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // Doubled braces are tested before placeholders, so {{0}} yields the text {0} and not argument
    // 0.
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out.push_back('{');
      ++i;
    } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out.push_back('}');
      ++i;
    } else if (c == '{') {
      size_t close = format.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("Input string was not in a correct format.");
      std::string_view digits = format.substr(i + 1, close - i - 1);
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
        throw std::invalid_argument("Input string was not in a correct format.");
      size_t index = std::stoul(std::string(digits));
      if (index >= arguments.size())
        throw std::invalid_argument("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
      out += EscapeDataString(arguments[index]);
      // The loop's ++i then steps past the closing brace: in a/{0}/b, i goes from 2 to 4 and
      // copying resumes at the second slash.
      i = close;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Redact(std::string_view url) {
  std::string_view s = url;
  // Cutting the query and fragment first also keeps a slash, an @ or a :// inside them from
  // misleading the searches below.
  size_t cut = s.find_first_of("?#");
  if (cut != std::string_view::npos) s = s.substr(0, cut);
  size_t scheme = s.find("://");
  if (scheme == std::string_view::npos) return std::string(s);
  size_t authorityStart = scheme + 3;
  size_t authorityEnd = s.find('/', authorityStart);
  std::string_view authority = s.substr(authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                                                               : authorityEnd - authorityStart);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, authorityStart));
  out += authority.substr(at + 1);
  if (authorityEnd != std::string_view::npos) out += s.substr(authorityEnd);
  return out;
}

std::string RedactInText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t http = text.find("http", i);
    if (http == std::string_view::npos) break;
    std::string_view rest = text.substr(http);
    size_t prefix = 0;
    if (rest.size() >= 7 && Lower(std::string(rest.substr(0, 7))) == "http://") prefix = 7;
    else if (rest.size() >= 8 && Lower(std::string(rest.substr(0, 8))) == "https://") prefix = 8;
    if (prefix == 0) {
      // These four letters start no address here, so they are copied as ordinary text; moving past
      // them keeps the loop advancing.
      out.append(text.substr(i, http + 4 - i));
      i = http + 4;
      continue;
    }
    size_t end = http + prefix;
    while (end < text.size() && !EndsAddress(text[end])) ++end;
    out.append(text.substr(i, http - i));
    out += Redact(text.substr(http, end - http));
    i = end;
  }
  // The tail after the last address, or the whole text when none was found.
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

std::optional<std::string> Origin(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = Part(u.get(), CURLUPART_SCHEME);
  auto host = Part(u.get(), CURLUPART_HOST);
  auto port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host) return std::nullopt;
  return Lower(*scheme) + "://" + Lower(*host) + (port ? ":" + *port : "");
}

std::string Scheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string s(url.substr(0, colon));
  // A colon further along doesn't count as a scheme's end: the slash in /a:b makes the result
  // empty.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return Lower(s);
}

}  // namespace engine::Url
