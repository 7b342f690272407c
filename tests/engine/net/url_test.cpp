// Escaping values into addresses and redacting addresses for logs.
#include <gtest/gtest.h>

#include "engine/net/Url.h"

namespace {

using namespace engine;

TEST(Url, EscapeDataStringKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b"},
      {"a&code=1#x?y/z", "a%26code%3D1%23x%3Fy%2Fz"},
      {"#26D8C6", "%2326D8C6"},
      {"100%", "100%25"},
      {"é", "%C3%A9"},
      {"a+b", "a%2Bb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Url::EscapeDataString(c.in), c.out) << c.in;
}

TEST(Url, FormatEscapesEachArgumentAndLeavesTheFormatAlone) {
  EXPECT_EQ(Url::Format("/a?id={0}&code={1}&f=workspace%2Flist", {"x y", "A&B=C"}),
            "/a?id=x%20y&code=A%26B%3DC&f=workspace%2Flist");
  // Arguments may be left unused and used twice; braces can be doubled.
  EXPECT_EQ(Url::Format("e/{0}/n_{0}.json{{}}", {"id", "unused"}), "e/id/n_id.json{}");
  EXPECT_THROW(Url::Format("/a?x={1}", {"only one"}), std::invalid_argument);
  EXPECT_THROW(Url::Format("/a?x={y}", {"v"}), std::invalid_argument);
}

TEST(Url, RedactDropsQueryFragmentAndUserInfo) {
  EXPECT_EQ(Url::Redact("https://h.example:8080/a/b?code=SECRET&id=1#frag"), "https://h.example:8080/a/b");
  EXPECT_EQ(Url::Redact("http://user:pass@proxy.local:3128/"), "http://proxy.local:3128/");
  EXPECT_EQ(Url::Redact("https://h.example"), "https://h.example");
  EXPECT_EQ(Url::Redact("http://h/p@q?x=1"), "http://h/p@q");
}

TEST(Url, RedactInTextRedactsEveryAddress) {
  EXPECT_EQ(Url::RedactInText("GET https://a.example/x?code=1 then http://u:p@b.example/y?sig=2, done"),
            "GET https://a.example/x then http://b.example/y done");
  EXPECT_EQ(Url::RedactInText("no address here, only http talk"), "no address here, only http talk");
  EXPECT_EQ(Url::RedactInText("\"https://a.example/?t=1\""), "\"https://a.example/\"");
}

TEST(Url, OriginComparesSchemeHostAndPort) {
  EXPECT_EQ(Url::Origin("HTTPS://Host.Example/a?b"), "https://host.example:443");
  EXPECT_EQ(Url::Origin("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
  EXPECT_NE(Url::Origin("http://127.0.0.1:8080/x"), Url::Origin("http://127.0.0.1:8081/x"));
  EXPECT_NE(Url::Origin("http://h.example/"), Url::Origin("https://h.example/"));
  EXPECT_FALSE(Url::Origin("not an address"));
  EXPECT_EQ(Url::Scheme("HTTPS://x"), "https");
  EXPECT_EQ(Url::Scheme("/relative"), "");
}

}  // namespace
