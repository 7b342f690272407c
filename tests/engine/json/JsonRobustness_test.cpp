// Table forms, containers, and mangled documents: reading either succeeds
// or throws JsonException, and what it reads writes back stably.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace {

using engine::json::Json;
using engine::json::JsonException;
namespace js = engine::json;

// The three ways of giving a class its table.
struct ByStatic {
  int A = 0;
  // The static member form needs no declaration outside the class. The key is declared as "A" but
  // the test reads "a", so key matching ignores case.
  static auto JsonMembers() { return js::members<ByStatic>(js::field("A", &ByStatic::A)); }
};
struct ByLookup {
  int B = 0;
};
// The free function form leaves the class untouched. The js::For<ByLookup> parameter is what
// selects the overload, and argument-dependent lookup reaches this namespace through its template
// argument, so the function has to stay in the namespace of ByLookup.
inline auto JsonMembers(js::For<ByLookup>) { return js::members<ByLookup>(js::field("B", &ByLookup::B)); }
struct BySpecialisation {
  int C = 0;
};

}  // namespace

// A specialisation must be declared in a namespace that encloses the primary template, so the
// unnamed namespace is closed before this point and reopened after it.
template <>
struct engine::json::Members<BySpecialisation> {
  // Required turns a missing key into an error, which is why reading "{}" into this class throws.
  static auto table() { return members<BySpecialisation>(field("C", &BySpecialisation::C, Required)); }
};

namespace {

TEST(JsonRobustness, EveryTableFormIsFound) {
  EXPECT_EQ(js::Read<ByStatic>(R"({"a":1})").A, 1);
  EXPECT_EQ(js::Read<ByLookup>(R"({"B":2})").B, 2);
  EXPECT_EQ(js::Read<BySpecialisation>(R"({"C":3})").C, 3);
  EXPECT_THROW(js::Read<BySpecialisation>("{}"), JsonException);
}

struct Manifest {
  // Keeps keys in insertion order. A sorting map would move "5" ahead of "Sound" and the written
  // text would no longer match.
  nlohmann::ordered_map<std::string, std::vector<std::string>> Resources;
  std::optional<std::set<std::string>> DependsOn;
  // The optional elements let a null hold its position, so [1,null,3] stays three long with an
  // empty middle.
  std::vector<std::optional<int>> Sequence;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Manifest>(field("resources", &Manifest::Resources, Required),
                             field("DependsOn", &Manifest::DependsOn), field("SlideSequence", &Manifest::Sequence));
  }
};

TEST(JsonRobustness, ContainersKeepTheirOrderAndNulls) {
  const std::string text =
      R"({"resources":{"Sound":["s"],"Pic360":["a","b"],"5":[]},"DependsOn":["b","a","b"],"SlideSequence":[1,null,3]})";
  Manifest m = js::Read<Manifest>(text);
  EXPECT_EQ(m.Resources.begin()->first, "Sound");
  // The input lists "b" twice. The set keeps one of them and sorts, so the array is written back
  // as ["a","b"].
  EXPECT_EQ(m.DependsOn->size(), 2u);
  EXPECT_FALSE(m.Sequence[1]);
  EXPECT_EQ(js::Write(m),
            R"({"resources":{"Sound":["s"],"Pic360":["a","b"],"5":[]},"DependsOn":["a","b"],"SlideSequence":[1,null,3]})");
  // A null group reads as empty, a null set as none.
  Manifest n = js::Read<Manifest>(R"({"resources":{"Sound":null},"DependsOn":null})");
  EXPECT_TRUE(n.Resources["Sound"].empty());
  EXPECT_FALSE(n.DependsOn);
}

enum class Kind { Door, Info, QCM };
ENGINE_JSON_ENUM(Kind, Door, Info, QCM)

struct Node {
  // Children are held as shared_ptr<Node> but may be Quiz objects, so the base has to be
  // polymorphic.
  virtual ~Node() = default;
  std::string Id;
  Kind Type = Kind::Door;
  std::optional<double> Volume;
  std::vector<std::shared_ptr<Node>> Children;
  js::DateTime Changed;
  std::optional<js::TimeSpan> Start;
  Json Data;
  // Only declared here, because the table names Quiz. The return type is deduced, so the
  // definition has to come before the first read or write that uses it.
  static auto JsonMembers();
};
struct Quiz : Node {
  std::vector<int> Answers;
  static auto JsonMembers();
};
inline auto Node::JsonMembers() {
  using namespace engine::json;
  // The discriminator looks at "Type" to choose the class to create: QCM makes a Quiz, and any
  // other kind makes a plain Node.
  return members<Node>(field("Id", &Node::Id, Required), field("Type", &Node::Type), field("Volume", &Node::Volume),
                       field("Children", &Node::Children), field("Changed", &Node::Changed),
                       field("Start", &Node::Start), field("Data", &Node::Data))
      .Discriminator("Type", Case<Quiz>(Kind::QCM), Otherwise<Node>);
}
inline auto Quiz::JsonMembers() {
  using namespace engine::json;
  // Inherit<Node> puts the base fields into this table, so a Quiz still needs an "Id" as well as
  // its own "Answers".
  return members<Quiz>(Inherit<Node>, field("Answers", &Quiz::Answers, Required));
}

TEST(JsonRobustness, MangledDocumentsFailCleanly) {
  // The seed touches each field of both classes: an enum by name and by number (0 is Door), a
  // negative time span, free-form data, nested children and a double near the top of its range.
  const std::string seed =
      R"({"Id":"root","Type":"Info","Volume":0.5,"Changed":"2021-03-04T05:06:07.5Z","Start":"-1.00:00:01.5",)"
      R"("Data":{"k":[1,2,{"x":null}]},"Children":[{"Id":"q","Type":"QCM","Answers":[1,2]},)"
      R"({"Id":"d","Type":0,"Children":[{"Id":"deep","Volume":1e308}]}]})";
  // If the unmangled seed failed to read, the loop below would mostly exercise that one failure,
  // so stop here.
  ASSERT_NO_THROW(js::Read<std::shared_ptr<Node>>(seed));
  // Mostly JSON punctuation, digits and letters from the literals, so that many edits stay close
  // to valid. The last two bytes are a raw control character and one that cannot occur in UTF-8.
  const std::string alphabet = "{}[]\",:0123456789.eE+-aZnulltrue\\ \x01\xff";
  // The fixed seed makes a given build repeat the same 3000 documents, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  int ok = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // The empty check protects the modulo by text.size() after erasures.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text.erase(at, 1 + rng() % 3); break;
        case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        // substr makes a separate copy first, so inserting a piece of the text into itself is well
        // defined.
        default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 8)); break;
      }
    }
    SCOPED_TRACE(text);
    try {
      auto node = js::Read<std::shared_ptr<Node>>(text);
      ++ok;
      // What was read writes, and writes the same after another round.
      const std::string once = js::Write(node);
      // The comparison is with the first written form, not with the mangled input, because reading
      // normalises things such as key case and number format.
      EXPECT_EQ(js::Write(js::Read<std::shared_ptr<Node>>(once)), once);
    } catch (const JsonException&) {
    } catch (const std::exception& e) {
      // JsonException is the one permitted failure. Another standard exception escaping from the
      // reader or writer fails the test with the document in the trace.
      ADD_FAILURE() << "unexpected exception: " << e.what();
    }
  }
  // Without this the test would also pass if every mangled document were refused and the round
  // trip never ran.
  EXPECT_GT(ok, 0);
}

// The explicit lengths 7 and 12 keep the bytes after the embedded NUL, which a plain C string
// constructor would drop.
TEST(JsonRobustness, NullDocumentsAndNulBytesAreRefused) {
  // Found by fuzzing: "null" followed by NUL bytes read as an empty document that could not be
  // written back.
  for (std::string text : {std::string("null"), std::string("null\0\0\xd9", 7), std::string("{\"A\":1}\0junk", 12),
                           std::string("\0")}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(js::Read<ByStatic>(text), JsonException);
  }
  EXPECT_EQ(js::Read<ByStatic>("{\"A\":1}").A, 1);
  EXPECT_TRUE(js::Parse("null").is_null());  // a bare value is still fine where no class is read
}

}  // namespace
