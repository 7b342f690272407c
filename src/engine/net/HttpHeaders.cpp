/*
 * Keeps header fields in a vector in the order they were added and finds them by linear scan, so
 * several fields of one name can coexist. Add and Set go through Validate before they touch the
 * list, while AppendToLast extends the newest field without that check. Lookups and removal share
 * NamesEqual, so letter case matters in none of them.
 */
#include "engine/net/HttpHeaders.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace engine {

namespace {

bool TokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

void Validate(const std::string& name, const std::string& value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return TokenChar(static_cast<unsigned char>(c)); }))
    throw std::invalid_argument("Invalid header name");
  // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the string
  // would end before it.
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    throw std::invalid_argument("Invalid value for header " + name);
}

}  // namespace

bool HttpHeaders::NamesEqual(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void HttpHeaders::Add(std::string name, std::string value) {
  Validate(name, value);
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::Set(std::string name, std::string value) {
  Validate(name, value);
  // Runs after validation, so a refused value leaves the old fields in place; the new field then
  // goes to the end of the list.
  Remove(name);
  fields_.emplace_back(std::move(name), std::move(value));
}

bool HttpHeaders::Remove(std::string_view name) {
  auto n = std::erase_if(fields_, [&](const Field& f) { return NamesEqual(f.first, name); });
  return n > 0;
}

bool HttpHeaders::Contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const Field& f) { return NamesEqual(f.first, name); });
}

std::optional<std::string> HttpHeaders::Get(std::string_view name) const {
  for (const auto& f : fields_)
    if (NamesEqual(f.first, name)) return f.second;
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::GetAll(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_)
    if (NamesEqual(f.first, name)) out.push_back(f.second);
  return out;
}

void HttpHeaders::AppendToLast(std::string_view more) {
  if (fields_.empty()) return;
  fields_.back().second += ' ';
  fields_.back().second += more;
}

}  // namespace engine
