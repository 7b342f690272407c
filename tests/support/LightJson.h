#pragma once
// A read-only JSON document for the fake service's desks: one pass over the body, strings and
// the exact text of each value kept as views into it. It accepts exactly what nlohmann::json's
// parser accepts (RFC 8259, well-formed UTF-8, no comments, a leading UTF-8 BOM skipped, a float
// that overflows refused) and answers the same questions the desks ask of a parsed request
// (is_object, contains, operator[], get<...>, items, ==), so one validator serves both types.
//
//   auto doc = LightJson::Parse(body);   // none when nlohmann would refuse the text
//   if (doc && doc->root().is_array()) for (const auto& item : doc->root()) item.raw();
//
// Views point into the text given to Parse and into the document: both must outlive them.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class LightJson {
 public:
  struct Member;
  class Value {
   public:
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Object };

    bool is_null() const { return kind_ == Kind::Null; }
    bool is_boolean() const { return kind_ == Kind::Boolean; }
    bool is_number() const { return kind_ == Kind::Integer || kind_ == Kind::Float; }
    bool is_number_integer() const { return kind_ == Kind::Integer; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_object() const { return kind_ == Kind::Object; }
    // nlohmann's empty(): null and empty containers are empty, other scalars are not.
    bool empty() const;
    std::size_t size() const;

    // As nlohmann finds a member: false for a value that is not an object; the last of
    // duplicated names wins, as nlohmann keeps the last.
    bool contains(std::string_view key) const { return Find(key) != nullptr; }
    // A missing member (or a value that is not an object) reads as null.
    const Value& operator[](std::string_view key) const;
    const Value* Find(std::string_view key) const;

    template <class T>
    T get() const;
    std::string_view text() const { return text_; }  // the string's value (unescaped)
    // The value's own text in the body, as it was sent.
    std::string_view raw() const { return raw_; }
    std::string value(std::string_view key, const char* otherwise) const;

    // Array elements (an object iterates nothing here: the desks iterate arrays only).
    const Value* begin() const { return elements_.data(); }
    const Value* end() const { return elements_.data() + elements_.size(); }
    const std::vector<Member>& items() const { return members_; }

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator==(const Value& a, const char* b) { return a.is_string() && a.text_ == b; }

   private:
    friend class LightJson;
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string_view text_;
    std::string_view raw_;
    std::vector<Value> elements_;
    std::vector<Member> members_;
  };
  struct Member {
    std::string_view key;
    Value value;
  };

  // None when the text is not one JSON value as nlohmann would read it.
  static std::optional<LightJson> Parse(std::string_view text);

  const Value& root() const { return root_; }

  LightJson(LightJson&&) = default;
  LightJson& operator=(LightJson&&) = default;

 private:
  LightJson() = default;
  class Reader;
  Value root_;
  // Unescaped texts of strings and names that held escapes (a deque never moves them).
  std::deque<std::string> unescaped_;
};

template <>
inline bool LightJson::Value::get<bool>() const {
  return boolean_;
}
template <>
inline double LightJson::Value::get<double>() const {
  return number_;
}
template <>
inline std::string LightJson::Value::get<std::string>() const {
  return std::string(text_);
}

}  // namespace testing_support
