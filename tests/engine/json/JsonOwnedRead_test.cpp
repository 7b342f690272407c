// Reading from text owns the parsed document and moves its strings into the
// value read: a value that is looked at first (a discriminator) and read again
// as a member must still be there.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace {

namespace js = engine::json;

struct Shape {
  virtual ~Shape() = default;
  std::string Kind;
  std::optional<std::string> Label;
  static auto JsonMembers();
};
struct Circle : Shape {
  std::string Radius;
  static auto JsonMembers();
};
inline auto Shape::JsonMembers() {
  using namespace engine::json;
  return members<Shape>(field("Kind", &Shape::Kind), field("Label", &Shape::Label))
      .Discriminator("Kind", Case<Circle>("circle-with-a-long-name"), Otherwise<Shape>);
}
inline auto Circle::JsonMembers() {
  using namespace engine::json;
  return members<Circle>(Inherit<Shape>, field("Radius", &Circle::Radius));
}

TEST(JsonOwnedRead, AStringDiscriminatorIsStillReadAsItsMember) {
  const std::string text =
      R"([{"Kind":"circle-with-a-long-name","Label":"a label longer than the short-string buffer","Radius":"2"},)"
      R"({"Kind":"square-with-a-long-name","Label":null}])";
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "read from text" : "read from a kept document");
    const js::Json kept = js::Parse(text);
    const auto list = owned ? js::Read<std::vector<std::shared_ptr<Shape>>>(text)
                            : js::FromJson<std::vector<std::shared_ptr<Shape>>>(kept);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(typeid(*list[0]), typeid(Circle));
    EXPECT_EQ(list[0]->Kind, "circle-with-a-long-name");
    EXPECT_EQ(list[0]->Label, "a label longer than the short-string buffer");
    EXPECT_EQ(static_cast<const Circle&>(*list[0]).Radius, "2");
    EXPECT_EQ(typeid(*list[1]), typeid(Shape));
    EXPECT_EQ(list[1]->Kind, "square-with-a-long-name");
    EXPECT_FALSE(list[1]->Label);
    // A document the caller keeps is left as it was.
    EXPECT_EQ(kept, js::Parse(text));
  }
}

}  // namespace
