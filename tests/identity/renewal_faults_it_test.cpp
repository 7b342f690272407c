// Token renewals that meet a failing list or a change of user while they wait, token answers
// that do not parse, and access-code answers naming unfit ids.
#include "identity/SignInFixture.h"

#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "identity/StoredIdentity.h"
#include "support/TestEngine.h"

namespace {

using namespace identity_test;
namespace AH = identity::AuthenticationHelper;

class Renewal : public SignInFixture {
 protected:
  // Waits until the service has received n token requests.
  void UntilTokenRequests(size_t n) {
    ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return web.RequestsTo("/MorvelToken").size() >= n; }));
  }
};

// The server answered the renewal, so the refresh token sent is spent: the new tokens must be
// kept (and stored) even when the experience list that follows fails, or the next renewal
// would send a spent token and sign the user out.
TEST_F(Renewal, AFailedListAfterAGoodRenewalKeepsTheNewTokens) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  const auto spent = user->RefreshToken;
  web.SetFault("/Home/ListAllExperiences", {.status = 500});
  EXPECT_TRUE(Await(AH::RefreshTokenAsync(false))) << "the tokens were renewed";
  ASSERT_TRUE(user);
  ASSERT_TRUE(user->RefreshToken);
  EXPECT_NE(user->RefreshToken, spent);
  EXPECT_EQ(content::StorageHelper::ReadStoredUserIdentity()->RefreshToken, user->RefreshToken);
  EXPECT_EQ(user->WorkspaceNames.at("w1"), "First") << "the user keeps what it had";

  // The next renewal works with what was kept.
  web.ClearFaults();
  EXPECT_TRUE(Await(AH::RefreshTokenAsync(false)));
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->RefreshToken);
  EXPECT_TRUE(loggedOut.empty());
}

// The user signs out while the renewal's request is on its way: the answer does not sign them in
// again.
TEST_F(Renewal, ASignOutDuringARenewalStaysDone) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  const size_t before = web.RequestsTo("/MorvelToken").size();
  web.SetFault("/MorvelToken", {.delayMs = 300});
  auto renewal = AH::RefreshTokenAsync(true);
  UntilTokenRequests(before + 1);
  AH::Logout(true);
  EXPECT_FALSE(Await(std::move(renewal)));
  EXPECT_FALSE(user);
  EXPECT_FALSE(content::StorageHelper::ReadStoredUserIdentity()) << "the stored sign-in came back";
}

// Another user signed in while a renewal was waiting: the renewal's refusal (or its fresh
// tokens) are not applied to them.
TEST_F(Renewal, AnotherUserWhoSignedInMeanwhileIsLeftAlone) {
  struct Case {
    const char* what;
    std::optional<std::string> answerError;
  };
  AddAnn();
  for (const Case& c : {Case{"a refused renewal", std::string("TokenNotFound")}, Case{"a granted renewal", std::nullopt}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
    const size_t before = web.RequestsTo("/MorvelToken").size();
    web.identity().SetTokenError(c.answerError);
    web.SetFault("/MorvelToken", {.delayMs = 300});
    auto renewal = AH::RefreshTokenAsync(true);
    UntilTokenRequests(before + 1);
    // Bob's own sign-in completes first.
    auto bob = std::make_shared<identity::UserIdentity>();
    bob->Id = "u-bob";
    bob->AccessToken = "bob-access";
    bob->RefreshToken = "bob-refresh";
    identity::IdentityEvents::UserChanged().Invoke(bob);
    content::StorageHelper::WriteUserIdentity(*bob);
    Await(std::move(renewal));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Id, "u-bob");
    EXPECT_EQ(user->RefreshToken, "bob-refresh");
    EXPECT_EQ(user->AccessToken, "bob-access");
    const auto stored = content::StorageHelper::ReadStoredUserIdentity();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RefreshToken, "bob-refresh");
    web.ClearFaults();
    web.identity().SetTokenError(std::nullopt);
  }
}

// A token answer cut in the middle of a token: the failure is logged and reported, but no part
// of the answer's text goes with it.
TEST_F(Renewal, ATruncatedTokenAnswerLeavesNoPartOfTheTokenInTheLogOrTheReport) {
  const std::string secret = "eyJhbGciOiJSUzI1NiJ9-secret-part";
  web.SetResponse("POST", "/MorvelToken", {.body = R"({"token_type":"Bearer","access_token":")" + secret.substr(0, 20)});
  engine::Log::Capture log;
  std::vector<AuthenticationErrors> errors = PasswordSignIn("ann@example.org", "pw");
  telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(5));
  EXPECT_EQ(errors, std::vector<AuthenticationErrors>{AuthenticationErrors::DefaultError});
  EXPECT_TRUE(log.Contains("does not parse as JSON near byte"));
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("eyJhbGci"), std::string::npos) << line.text;
  const auto reports = web.RequestsTo("/api/telemetry/reportError");
  EXPECT_FALSE(reports.empty()) << "the failure is still reported";
  for (const auto& r : reports) EXPECT_EQ(r.body.find("eyJhbGci"), std::string::npos) << r.body;
}

// The experience id and language an access code's answer names become folder names and address
// parts: unfit ones are refused before any request, like a link's.
TEST_F(Renewal, AnAccessCodeAnswerNamingAnUnfitExperienceIsRefused) {
  web.SetResponse("GET", "/api/Experience/GetExperienceData",
                  {.body = ReadText(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json")});
  web.identity().AddAccessCode({.code = "UP", .experienceId = "../../etc", .language = "fr"});
  web.identity().AddAccessCode({.code = "LANG", .experienceId = "exp-tour", .language = "fr/../x"});
  web.identity().AddAccessCode({.code = "OK", .experienceId = "exp-tour", .language = "fr"});
  for (const char* code : {"UP", "LANG"}) {
    SCOPED_TRACE(code);
    std::vector<AuthenticationErrors> errors;
    Await(AH::LoginCodeAsync(code, [&](AuthenticationErrors e) { errors.push_back(e); }, {}));
    EXPECT_EQ(errors, std::vector<AuthenticationErrors>{AuthenticationErrors::DefaultError});
  }
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(web.RequestsTo("/api/Experience/GetExperienceData").empty());
  Await(AH::LoginCodeAsync("OK", {}, {}));
  EXPECT_EQ(launches.size(), 1u);
}

}  // namespace
