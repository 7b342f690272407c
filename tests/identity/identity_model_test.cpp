// Identities, the token answer and the rights checks.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/Clock.h"
#include "engine/json/DateTime.h"
#include "identity/AuthorizationHelper.h"
#include "identity/Identity.h"

namespace {

using namespace identity;
namespace json = engine::json;
using std::chrono::seconds;

// Checks identity values without a server: lifetimes, rights, the stored JSON form, the token
// answer and the authorization rules. Time points come from At, which places them all on one fixed
// day, and the refresh test replaces the engine's clock to move through them. That clock is
// process-wide, so the fixture resets it after each test. The stored form and the token answer are
// two separate ways to build a user, and they fill different fields.
engine::Clock::TimePoint At(int h, int m, int s) { return json::DateTime::FromParts(2026, 3, 4, h, m, s).ToTimePoint(); }

class IdentityModel : public ::testing::Test {
 protected:
  void TearDown() override { engine::Clock::Reset(); }
};

TEST_F(IdentityModel, LifetimeDatesAndRefreshMoment) {
  UserIdentity u;
  u.AccessToken = "tok";
  u.AuthTokenRetrievedTime = At(10, 0, 0);
  u.ExpiresIn = json::TimeSpan::FromSeconds(3600);
  EXPECT_EQ(u.ExpirationDate(), At(11, 0, 0));
  // For a lifetime of 3600 seconds the refresh moment is 48 minutes after retrieval, 12 minutes
  // before the token expires.
  EXPECT_EQ(u.RefreshNeededTime(), At(10, 48, 0));
  // The answer turns true just after one second before the refresh moment: at 10:47:59 it is still
  // false, one millisecond later it is true.
  struct Case {
    engine::Clock::TimePoint now;
    bool needed;
  } cases[] = {{At(10, 47, 58), false}, {At(10, 47, 59), false}, {At(10, 47, 59) + std::chrono::milliseconds(1), true},
               {At(12, 0, 0), true}};
  for (const auto& c : cases) {
    // The time is copied into the function, so the clock does not depend on the loop variable
    // after this pass.
    engine::Clock::Set([t = c.now] { return t; });
    EXPECT_EQ(u.DoesAccessTokenNeedRefresh(), c.needed);
  }
  // The clock still stands at 12:00, past the expiry, so false can only come from the missing
  // token: an empty one and an absent one count the same.
  u.AccessToken = "";
  EXPECT_FALSE(u.DoesAccessTokenNeedRefresh());
  u.AccessToken.reset();
  EXPECT_FALSE(u.DoesAccessTokenNeedRefresh());
}

TEST_F(IdentityModel, RightsReadExactlyAndUnknownTextsBecomeUnknownRight) {
  // Each entry keeps its place: the unknown text, the wrong capital and the number 3 all turn into
  // UnknownRight instead of being dropped or throwing.
  const auto w = ReadWorkspaceRights(json::Parse(R"(["experiences/read","nope","Experiences/read",3])"));
  EXPECT_EQ(w, (std::vector<WorkspaceRights>{WorkspaceRights::Read, WorkspaceRights::UnknownRight,
                                            WorkspaceRights::UnknownRight, WorkspaceRights::UnknownRight}));
  EXPECT_EQ(ParseSystemRight("feature-flag/player-obfuscation-3.7.2"), SystemRights::EnablePlayerEncryption);
  EXPECT_EQ(ParseSystemRight("unknown-right"), SystemRights::UnknownRight);
  // A single bad entry is tolerated, but an object in place of the array is an error.
  EXPECT_THROW(ReadSystemRights(json::Parse("{}")), json::JsonException);
  EXPECT_EQ(RightsHelper::GetWorskpaceRightsList(),
            (std::vector<WorkspaceRights>{WorkspaceRights::ManageExperiences, WorkspaceRights::Read, WorkspaceRights::ReadDraft}));
}

TEST_F(IdentityModel, StoredFormRoundTripsAndRecomputesDates) {
  UserIdentity u;
  u.Id = "u1";
  u.DisplayName = "Ann";
  u.AccessToken = "at";
  u.RefreshToken = "rt";
  u.AuthTokenRetrievedTime = At(10, 0, 0);
  u.ExpiresIn = json::TimeSpan::FromSeconds(86400);
  u.WorkspaceNames = {{"w1", "First"}};
  u.GroupRights = std::map<std::string, std::vector<WorkspaceRights>>{{"w1", {WorkspaceRights::Read, WorkspaceRights::ReadDraft}}};
  u.SystemRights = std::vector<SystemRights>{SystemRights::ViewAdvancedSettings};
  u.ParentOrganizationId = "org";
  const std::string text = u.ToJson();
  const auto j = json::Parse(text);
  EXPECT_EQ(j["IdentityType"], "User");
  // The lifetime is written as days, then hours, minutes and seconds: 86400 seconds is one day and
  // no remainder.
  EXPECT_EQ(j["ExpiresInV2"], "1.00:00:00");
  EXPECT_EQ(j["GroupRights"]["w1"][1], "experiences/read-draft");
  EXPECT_TRUE(j["AuthToken"].is_null());
  EXPECT_NE(j["AuthTokenRetrievedTime"].get<std::string>().find("+00:00"), std::string::npos);

  // Computed dates are written but ignored on reading.
  auto tampered = j;
  tampered["ExpirationDate"] = "2000-01-01T00:00:00+00:00";
  const auto back = UserIdentity::FromJson(json::Dump(tampered));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, "u1");
  EXPECT_EQ(back->AccessToken, "at");
  EXPECT_EQ(back->RefreshToken, "rt");
  EXPECT_EQ(back->AuthTokenRetrievedTime, u.AuthTokenRetrievedTime);
  EXPECT_EQ(back->ExpiresIn, u.ExpiresIn);
  // Retrieval at 10:00 on 4 March plus one day gives 10:00 on 5 March, whatever date the text
  // carried.
  EXPECT_EQ(back->ExpirationDate(), u.ExpirationDate());
  EXPECT_EQ(back->GroupRights, u.GroupRights);
  EXPECT_EQ(back->SystemRights, u.SystemRights);
  EXPECT_EQ(back->WorkspaceNames, u.WorkspaceNames);

  // No discriminator: a user; a device identity is not a user; no lifetime: zero (expired).
  const auto bare = UserIdentity::FromJson(R"({"Id":"x","AccessToken":"a"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->ExpiresIn, json::TimeSpan::Zero());
  EXPECT_EQ(UserIdentity::FromJson(R"({"IdentityType":"AccessToken","Id":"d"})"), nullptr);
  // Text that is not JSON throws, while a valid identity of another kind gives null, so callers
  // have two outcomes to handle.
  EXPECT_THROW(UserIdentity::FromJson("not json"), json::JsonException);
}

TEST_F(IdentityModel, TokenAnswerAndKinds) {
  const Token t = Token::Parse(
      R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user_id":"u","user_display_name":"Ann",)"
      R"("user_parent_organization_id":"o","type":"ExperienceLaunchToken","unknown":1})");
  auto u = UserIdentity::FromToken(t);
  EXPECT_EQ(u->Id, "u");
  EXPECT_EQ(u->ExpiresIn, json::TimeSpan::FromSeconds(3600));
  EXPECT_EQ(u->ParentOrganizationId, "o");
  EXPECT_FALSE(u->GroupRights.has_value());
  // The answer holds no retrieval time, so it stays at its default, and the expiry means nothing
  // until the caller sets it.
  EXPECT_EQ(u->AuthTokenRetrievedTime, engine::Clock::TimePoint{});
  // Names are matched with their exact capitals, digits are taken as the number itself, and an
  // empty text has no value.
  struct Case {
    const char* type;
    std::optional<int> value;
  } cases[] = {{"AuthToken", 0}, {"Refreshtoken", 2}, {"refreshtoken", std::nullopt}, {"4", 4}, {"17", 17}, {"", std::nullopt}};
  for (const auto& c : cases) {
    Token k;
    k.type = c.type;
    EXPECT_EQ(k.TypeValue(), c.value) << c.type;
  }
  EXPECT_THROW(Token::Parse("[1]"), json::JsonException);
  EXPECT_THROW(Token::Parse(R"({"expires_in":"soon"})"), json::JsonException);
}

TEST_F(IdentityModel, AuthorizationChecks) {
  UserIdentity u;
  EXPECT_FALSE(AuthorizationHelper::Can(&u, WorkspaceRights::Read, "w1"));  // no rights map
  EXPECT_FALSE(AuthorizationHelper::GloballyCan(&u, SystemRights::ManageSystem));
  u.GroupRights = std::map<std::string, std::vector<WorkspaceRights>>{{"w1", {WorkspaceRights::Read}}};
  u.SystemRights = std::vector<SystemRights>{SystemRights::EnablePlayerEditMode};
  EXPECT_TRUE(AuthorizationHelper::Can(&u, WorkspaceRights::Read, "w1"));
  EXPECT_FALSE(AuthorizationHelper::Can(&u, WorkspaceRights::ReadDraft, "w1"));
  EXPECT_FALSE(AuthorizationHelper::Can(&u, WorkspaceRights::Read, "w2"));
  // Holding the right in some workspace is not enough: without a workspace id the answer is no.
  EXPECT_FALSE(AuthorizationHelper::Can(&u, WorkspaceRights::Read, std::nullopt));
  EXPECT_FALSE(AuthorizationHelper::Can(nullptr, WorkspaceRights::Read, "w1"));
  EXPECT_TRUE(AuthorizationHelper::GloballyCan(&u, SystemRights::EnablePlayerEditMode));
  EXPECT_FALSE(AuthorizationHelper::CanEdit(&u, "w1", true, true));  // no ManageExperiences
  (*u.GroupRights)["w1"].push_back(WorkspaceRights::ManageExperiences);
  // Editing needs the ManageExperiences right and both flags; the next two checks turn off one
  // flag at a time.
  EXPECT_TRUE(AuthorizationHelper::CanEdit(&u, "w1", true, true));
  EXPECT_FALSE(AuthorizationHelper::CanEdit(&u, "w1", false, true));
  EXPECT_FALSE(AuthorizationHelper::CanEdit(&u, "w1", true, false));
}

}  // namespace
