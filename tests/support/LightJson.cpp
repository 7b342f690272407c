#include "support/LightJson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace testing_support {

namespace {
const LightJson::Value& NullValue() {
  static const LightJson::Value null;
  return null;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

bool LightJson::Value::empty() const {
  if (kind_ == Kind::Null) return true;
  if (kind_ == Kind::Array) return elements_.empty();
  if (kind_ == Kind::Object) return members_.empty();
  return false;
}

std::size_t LightJson::Value::size() const {
  if (kind_ == Kind::Null) return 0;
  if (kind_ == Kind::Array) return elements_.size();
  if (kind_ == Kind::Object) return members_.size();
  return 1;
}

const LightJson::Value* LightJson::Value::Find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

const LightJson::Value& LightJson::Value::operator[](std::string_view key) const {
  const Value* v = Find(key);
  return v ? *v : NullValue();
}

std::string LightJson::Value::value(std::string_view key, const char* otherwise) const {
  const Value* v = Find(key);
  return v && v->is_string() ? std::string(v->text_) : std::string(otherwise);
}

bool operator==(const LightJson::Value& a, const LightJson::Value& b) {
  using K = LightJson::Value::Kind;
  if (a.is_number() && b.is_number()) return a.number_ == b.number_;
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case K::Null: return true;
    case K::Boolean: return a.boolean_ == b.boolean_;
    case K::String: return a.text_ == b.text_;
    case K::Array:
      if (a.elements_.size() != b.elements_.size()) return false;
      for (size_t i = 0; i < a.elements_.size(); ++i)
        if (!(a.elements_[i] == b.elements_[i])) return false;
      return true;
    case K::Object: {
      // Names compared as a map compares them: each distinct name once, its last value.
      auto distinct = [](const LightJson::Value& v) {
        size_t n = 0;
        for (size_t i = 0; i < v.members_.size(); ++i)
          if (v.Find(v.members_[i].key) == &v.members_[i].value) ++n;
        return n;
      };
      if (distinct(a) != distinct(b)) return false;
      for (const auto& m : a.members_) {
        const auto* other = b.Find(m.key);
        if (!other || !(*a.Find(m.key) == *other)) return false;
      }
      return true;
    }
    default: return false;
  }
}

class LightJson::Reader {
 public:
  Reader(std::string_view text, LightJson& doc) : s_(text), doc_(doc) {}

  bool Document(Value& root) {
    // nlohmann skips a UTF-8 byte order mark at the start.
    if (s_.size() >= 3 && s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    Space();
    if (!Read(root)) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool Literal(std::string_view word) {
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }

  bool Read(Value& v) {
    if (i_ >= s_.size()) return false;
    const size_t start = i_;
    bool ok = false;
    switch (s_[i_]) {
      case '{': ok = Object(v); break;
      case '[': ok = Array(v); break;
      case '"':
        v.kind_ = Value::Kind::String;
        ok = String(v.text_);
        break;
      case 't':
        v.kind_ = Value::Kind::Boolean;
        v.boolean_ = true;
        ok = Literal("true");
        break;
      case 'f':
        v.kind_ = Value::Kind::Boolean;
        ok = Literal("false");
        break;
      case 'n': ok = Literal("null"); break;
      default: ok = Number(v); break;
    }
    if (ok) v.raw_ = s_.substr(start, i_ - start);
    return ok;
  }

  bool Object(Value& v) {
    v.kind_ = Value::Kind::Object;
    ++i_;
    Space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      Space();
      if (i_ >= s_.size() || s_[i_] != '"') return false;
      Member& m = v.members_.emplace_back();
      if (!String(m.key)) return false;
      Space();
      if (i_ >= s_.size() || s_[i_] != ':') return false;
      ++i_;
      Space();
      if (!Read(m.value)) return false;
      Space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] != '}') return false;
      ++i_;
      return true;
    }
  }

  bool Array(Value& v) {
    v.kind_ = Value::Kind::Array;
    ++i_;
    Space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      Space();
      if (!Read(v.elements_.emplace_back())) return false;
      Space();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] != ']') return false;
      ++i_;
      return true;
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer is one without fraction or exponent.
  bool Number(Value& v) {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !IsDigit(s_[i_])) return false;
    if (s_[i_] == '0') ++i_;
    else
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    bool integer = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integer = false;
      ++i_;
      if (i_ >= s_.size() || !IsDigit(s_[i_])) return false;
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integer = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size() || !IsDigit(s_[i_])) return false;
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    const std::string digits(s_.substr(start, i_ - start));
    errno = 0;
    if (integer) {
      // nlohmann keeps an integer that fits 64 bits (signed, or unsigned when positive) as an
      // integer and reads a larger one as a float.
      char* end = nullptr;
      if (digits[0] == '-') {
        std::strtoll(digits.c_str(), &end, 10);
      } else {
        std::strtoull(digits.c_str(), &end, 10);
      }
      if (errno == ERANGE) integer = false;
    }
    v.kind_ = integer ? Value::Kind::Integer : Value::Kind::Float;
    errno = 0;
    v.number_ = std::strtod(digits.c_str(), nullptr);
    // A float beyond the double's range: nlohmann refuses it ("number overflow").
    return integer || std::isfinite(v.number_);
  }

  // A string at i_ (on its opening quote); out views its unescaped text.
  bool String(std::string_view& out) {
    ++i_;
    const size_t start = i_;
    std::string* unescaped = nullptr;
    size_t copied = start;  // text before this was appended to *unescaped
    for (;;) {
      if (i_ >= s_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!unescaped) unescaped = &doc_.unescaped_.emplace_back();
        unescaped->append(s_.substr(copied, i_ - copied));
        if (!Escape(*unescaped)) return false;
        copied = i_;
        continue;
      }
      if (c < 0x80) {
        ++i_;
        continue;
      }
      if (!Utf8()) return false;
    }
    if (unescaped) {
      unescaped->append(s_.substr(copied, i_ - copied));
      out = *unescaped;
    } else {
      out = s_.substr(start, i_ - start);
    }
    ++i_;  // the closing quote
    return true;
  }

  bool Hex4(std::uint32_t& cp) {
    if (i_ + 4 > s_.size()) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = Hex(s_[i_ + k]);
      if (h < 0) return false;
      cp = cp * 16 + static_cast<std::uint32_t>(h);
    }
    i_ += 4;
    return true;
  }

  // At a backslash: appends what the escape stands for.
  bool Escape(std::string& out) {
    ++i_;
    if (i_ >= s_.size()) return false;
    const char e = s_[i_++];
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t cp = 0;
    if (!Hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (i_ + 2 > s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
      i_ += 2;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, cp);
    return true;
  }

  // One well-formed multi-byte UTF-8 sequence at i_ (RFC 3629, as nlohmann checks it).
  bool Utf8() {
    auto at = [&](size_t k) { return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0u; };
    auto in = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    const unsigned c = at(0);
    size_t n = 0;
    if (in(c, 0xC2, 0xDF)) n = in(at(1), 0x80, 0xBF) ? 2 : 0;
    else if (c == 0xE0) n = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xED) n = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xF0) n = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    else if (in(c, 0xF1, 0xF3)) n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    else if (c == 0xF4) n = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    if (n == 0) return false;
    i_ += n;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  LightJson& doc_;
};

std::optional<LightJson> LightJson::Parse(std::string_view text) {
  LightJson doc;
  Reader reader(text, doc);
  if (!reader.Document(doc.root_)) return std::nullopt;
  return doc;
}

}  // namespace testing_support
