// No token, password or access code leaves the requests that must carry it: not the log, not
// error reports, not any other request.
#include "identity/SignInFixture.h"

#include "engine/net/Url.h"

namespace identity_test {
namespace {

namespace AH = identity::AuthenticationHelper;

class Secrets : public SignInFixture {};

TEST_F(Secrets, StayInsideTheRequestsThatCarryThem) {
  engine::Log::Capture log;
  AddAnn();
  web.identity().SetExperienceList(nlohmann::json::array({ListedExperience("e1", "w1", false)}).dump());
  web.SetResponse("GET", "/api/Experience/GetExperienceData",
                  {.body = ReadText(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json")});
  web.identity().AddAccessCode({.code = "QZ&77", .experienceId = "exp-tour"});
  const std::string password = "p&ss=w%rd";

  // A whole session: a wrong password, a sign-in, a renewal, a failed renewal and a failed
  // sign-in (both reported), a launch by code, a sign-out.
  EXPECT_EQ(PasswordSignIn("ann@example.org", "wrong-secret").size(), 1u);
  EXPECT_TRUE(PasswordSignIn("ann@example.org", password).empty());
  EXPECT_TRUE(Await(AH::RefreshTokenAsync(true)));
  web.identity().SetTokenStatus(503);
  EXPECT_TRUE(Await(AH::RefreshTokenAsync(true)));
  EXPECT_EQ(PasswordSignIn("ann@example.org", password).size(), 1u);
  web.identity().SetTokenStatus(0);
  Await(AH::LoginCodeAsync("QZ&77", {}, {}));
  ASSERT_EQ(launches.size(), 1u);
  AH::Logout(true);
  ASSERT_TRUE(telemetry::ErrorManager::WaitForPendingReports(std::chrono::seconds(10)));
  ASSERT_FALSE(web.RequestsTo("/api/telemetry/reportError").empty());

  std::vector<std::string> secrets = web.identity().IssuedTokens();
  ASSERT_GE(secrets.size(), 4u);
  for (const std::string& s : {password, std::string("wrong-secret"), std::string("QZ&77")}) {
    secrets.push_back(s);
    secrets.push_back(engine::Url::EscapeDataString(s));
  }

  // Where each may appear.
  auto allowed = [&](const testing_support::RecordedRequest& r, const std::string& where) {
    if (r.method == "POST" && r.path == "/MorvelToken") return where == "body";
    if (r.path == "/Home/ListAllExperiences" || r.path == "/api/user/listExpandedRelationWorkspaces")
      return where == "Authorization";
    if (r.path == "/api/Experience/GetExperienceData") return where == "target";
    return false;
  };
  for (const auto& secret : secrets) {
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << secret << " in log: " << line.text;
    for (const auto& r : web.Requests()) {
      auto check = [&](const std::string& text, const std::string& where) {
        if (text.find(secret) != std::string::npos && !allowed(r, where))
          ADD_FAILURE() << secret << " in the " << where << " of " << r.method << " " << r.path;
      };
      check(r.target, "target");
      check(r.body, "body");
      for (const auto& [name, value] : r.headers) check(value, name);
    }
  }
}

}  // namespace
}  // namespace identity_test
