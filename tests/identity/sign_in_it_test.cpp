// User sign-in against the fake web service: each grant, each error, the experience list, the
// automatic sign-in across a restart, renewal (timed, overlapping, refused) and sign-out.
#include "identity/SignInFixture.h"

#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/SceneObject.h"
#include "identity/IdentityHelper.h"
#include "identity/StoredIdentity.h"
#include "identity/UserTokenRefreshScript.h"

namespace identity_test {
namespace {

namespace AH = identity::AuthenticationHelper;
namespace SP = identity::SPrefs;
using app::ApplicationState;

// Drives the sign-in functions against a fake server and checks both ends: what the client kept
// (current user, preferences, stored identity) and what the server received (bodies, headers,
// number of renewals). A test typically registers accounts or codes with the fake, waits for a
// call to finish, then compares the recorded navigations, launches and sign-out messages with
// expected lists. These records and the server's counters add up within a test, so later checks
// clear them, read the last entry or expect the running total. Blocks inside a test start from the
// state the previous block left, so their order matters.
class SignIn : public SignInFixture {};

TEST_F(SignIn, PasswordGrantSignsInWithRightsListAndStoredUser) {
  AddAnn();
  // The flag marks a draft. One draft sits in w1 and one in w2, so the same flag must give two
  // outcomes, decided by the user's rights in each workspace.
  web.identity().SetExperienceList(nlohmann::json::array({ListedExperience("e-read", "w1", false),
                                                          ListedExperience("e-draft-hidden", "w1", true),
                                                          ListedExperience("e-draft-shown", "w2", true)})
                                       .dump());
  // The list answers late: the token's lifetime still counts from the token answer.
  web.SetFault("/Home/ListAllExperiences", {.delayMs = 400});
  const auto before = engine::Clock::UtcNow();
  // The password holds &, = and %, which would break a form body if sent raw. The body check below
  // expects them as %26, %3D and %25.
  EXPECT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Id, "u-ann");
  EXPECT_EQ(user->DisplayName, "Ann");
  // The list answer is held back 400 ms, so a time stamped after it would be at least 400 ms past
  // `before` and fail. The limit of 350 leaves the token request itself that long to finish.
  EXPECT_LT(user->AuthTokenRetrievedTime - before, std::chrono::milliseconds(350));
  EXPECT_EQ(user->ExpiresIn, engine::json::TimeSpan::FromSeconds(3600));
  EXPECT_EQ(user->WorkspaceNames, (std::map<std::string, std::string>{{"w1", "First"}, {"w2", "Second"}}));
  EXPECT_TRUE(identity::AuthorizationHelper::Can(user.get(), identity::WorkspaceRights::Read, "w1"));
  EXPECT_EQ(navigations, (std::vector<std::optional<ApplicationState>>{ApplicationState::Group}));
  // Drafts only where the user may read drafts.
  EXPECT_EQ(CatalogueIds(), (std::vector<std::string>{"e-draft-shown", "e-read"}));
  EXPECT_EQ(SP::GetString("LastUser"), "ann@example.org");
  EXPECT_TRUE(SP::GetBool("StayLogged"));
  EXPECT_TRUE(SP::GetBool("HadViewAdvancedSettingsRight"));
  auto stored = content::StorageHelper::ReadStoredUserIdentity();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->AccessToken, user->AccessToken);

  // The body: every value percent-encoded, the device id too; the lists carry the Bearer token.
  const auto posts = web.RequestsTo("/MorvelToken");
  // One sign-in makes exactly one token request; a hidden retry or an immediate renewal would show
  // here.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body,
            "username=ann%40example.org&password=p%26ss%3Dw%25rd&grant_type=password&client_id=morvel_player"
            "&device_id=device%26id%3D1");
  const auto lists = web.RequestsTo("/Home/ListAllExperiences");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].Header("Authorization"), "Bearer " + *user->AccessToken);
}

// Each row signs in under one failure and expects a single error, its text, no user and no
// navigation. The rows share one fixture, so the loop sets the connection flag, the forced error,
// the forced status and the endpoints again for each of them.
TEST_F(SignIn, EachErrorKindReachesTheFormWithItsMessage) {
  AddAnn();
  web.identity().AddUser({.userName = "eve", .password = "x", .id = "u-eve", .error = "EmailNotValidated"});
  web.identity().AddUser({.userName = "old", .password = "x", .id = "u-old", .error = "PasswordExpired"});
  web.identity().AddUser({.userName = "chg", .password = "x", .id = "u-chg", .error = "MustChangePassword"});
  struct Case {
    const char* name;
    std::string user, password;
    // An error the token endpoint gives whatever the account, so that correct credentials can be
    // refused too. The row with "4" shows that an error may also arrive as a number.
    std::optional<std::string> serverError;
    // 0 lets the fake answer normally, a positive value is the HTTP status it is made to give, and
    // a negative one points the client at a local port where no server is expected to listen.
    int status;
    bool up;
    AuthenticationErrors expected;
    const char* text;
    // Whether "Failed login" must be in the log. A refusal worded by the server is not logged,
    // even the unparsed "Weird"; a status 500 or a failed connection is. "Weird" and 500 give the
    // same error, so this column is what tells them apart.
    bool reported;
  } cases[] = {
      {"unknown user", "bob", "x", {}, 0, true, AuthenticationErrors::UnknownUser, "en:UnknownUser", false},
      {"wrong password", "ann@example.org", "nope", {}, 0, true, AuthenticationErrors::InvalidPassword, "en:InvalidPassword", false},
      {"e-mail not validated", "eve", "x", {}, 0, true, AuthenticationErrors::EmailNotValidated, "en:EmailNotValidated", false},
      {"password expired", "old", "x", {}, 0, true, AuthenticationErrors::PasswordExpired, "en:PasswordExpired", false},
      {"must change password", "chg", "x", {}, 0, true, AuthenticationErrors::MustChangePassword, "en:MustChangePassword", false},
      {"invalid client", "ann@example.org", "p&ss=w%rd", "InvalidClientId", 0, true, AuthenticationErrors::InvalidClientId, "en:UnknownError", false},
      {"error by number", "ann@example.org", "p&ss=w%rd", "4", 0, true, AuthenticationErrors::TokenNotFound, "en:TokenNotFound", false},
      {"unparsed error", "ann@example.org", "p&ss=w%rd", "Weird", 0, true, AuthenticationErrors::DefaultError, "en:UnknownError", false},
      {"server failure", "ann@example.org", "p&ss=w%rd", {}, 500, true, AuthenticationErrors::DefaultError, "en:UnknownError", true},
      {"offline", "ann@example.org", "p&ss=w%rd", {}, -1, false, AuthenticationErrors::OfflineLogin, "en:OfflineLogin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    online = c.up;
    // An empty optional also clears the error forced by an earlier row.
    web.identity().SetTokenError(c.serverError);
    // The offline row maps -1 to 0, as its request never reaches the fake and needs no forced
    // status.
    web.identity().SetTokenStatus(c.status > 0 ? c.status : 0);
    // Only the first endpoint varies: the dead port for the offline row, the fake for the others.
    app::PlayerSettings::SetEndpoints({c.status < 0 ? "http://127.0.0.1:1" : web.base(), web.base(),
                                       "https://shadow.invalid", "https://local.invalid"});
    // Default settings are built again after the endpoints change, so that this row signs in
    // against its own host and not the one of the row before.
    app::Config::set_settings(app::PlayerSettings::Defaults());
    // Opened inside the loop, so a "Failed login" line from an earlier row cannot decide this one.
    engine::Log::Capture log;
    const auto errors = PasswordSignIn(c.user, c.password);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.expected);
    EXPECT_EQ(identity::AuthenticationErrorExtension::GetDescription(errors[0]), c.text);
    EXPECT_EQ(log.Contains("Failed login"), c.reported);
    EXPECT_FALSE(user);
    EXPECT_TRUE(navigations.empty());
  }
  // An empty user name sends nothing.
  web.ClearRequests();
  // The last row left the client offline, where an attempted sign-in comes back as OfflineLogin.
  // The empty error list therefore shows that none was attempted.
  EXPECT_TRUE(PasswordSignIn("", "x").empty());
  EXPECT_TRUE(web.RequestsTo("/MorvelToken").empty());
}

// One code for each kind of token, redeemed in turn by the same client. `errors`, `launches` and
// `navigations` are not cleared between the kinds, so each check also proves that the kinds before
// it added nothing unexpected.
TEST_F(SignIn, AccessCodeGrantsByTokenKind) {
  AddAnn();
  web.SetResponse("GET", "/api/Experience/GetExperienceData",
                  {.body = ReadText(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json")});
  // No type is given here, and the fake then issues a launch token.
  web.identity().AddAccessCode({.code = "AB&12", .experienceId = "exp-tour", .language = "fr"});
  web.identity().AddAccessCode({.code = "XAPI", .type = "xApiLaunchToken", .experienceId = "exp-tour",
                                .xapiContext = R"({"actor":{"mbox":"mailto:kim@example.org","name":"Kim"}})"});
  web.identity().AddAccessCode({.code = "USER", .type = "AuthToken", .userName = "ann@example.org"});
  web.identity().AddAccessCode({.code = "DEV", .type = "DeviceToken"});
  web.identity().AddAccessCode({.code = "ODD", .type = "Bogus"});
  std::vector<AuthenticationErrors> errors;
  auto onError = [&](AuthenticationErrors e) { errors.push_back(e); };

  // A launch token: a temporary user, the document fetched with the code, the launch asked for.
  Await(AH::LoginCodeAsync("AB&12", onError, {}));
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].language, "fr");
  EXPECT_EQ(launches[0].launchType, 1);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Id, "code-user");
  EXPECT_TRUE(navigations.empty());
  // rfind with position 0 is a prefix test: the body must begin with the grant and the encoded
  // code, and what follows the last & is not compared.
  EXPECT_EQ(web.RequestsTo("/MorvelToken").back().body.rfind("grant_type=short_code&code=AB%2612&", 0), 0u);
  // In the token's language, as any document is asked for.
  EXPECT_EQ(web.RequestsTo("/api/Experience/GetExperienceData").back().query, "id=exp-tour&code=AB%2612&userId=&lang=fr");
  // The temporary user of a launch code is never written to the store, so a restart does not bring
  // it back.
  EXPECT_FALSE(content::StorageHelper::ReadStoredUserIdentity());
  // The launched-with-code mark is in the persistent store: it survives a restart.
  OpenStore();
  EXPECT_EQ(content::StorageHelper::GetLaunchedWithCodeIds(), std::set<std::string>{"exp-tour"});

  // An xAPI token: the learner named by the context.
  Await(AH::LoginCodeAsync("XAPI", onError, {}));
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].launchType, 2);
  // The id is the actor's mbox without its "mailto:" prefix. This learner comes from the context
  // alone and so has no access token.
  EXPECT_EQ(user->Id, "kim@example.org");
  EXPECT_EQ(user->DisplayName, "Kim");
  EXPECT_FALSE(user->AccessToken);

  // A user token: signed in, the stay-signed-in choice given by the form.
  Await(AH::LoginCodeAsync("USER", onError, {}, false));
  EXPECT_EQ(user->Id, "u-ann");
  // The default passed is true, so false can only come from a stored value: the choice was really
  // written.
  EXPECT_FALSE(SP::GetBool("StayLogged", true));
  // Still a single entry: the two launches before it asked for a launch and did not navigate.
  EXPECT_EQ(navigations, (std::vector<std::optional<ApplicationState>>{ApplicationState::Group}));

  // A device token does nothing, without a callback; an unknown kind and an unknown code fail.
  Await(AH::LoginCodeAsync("DEV", onError, {}));
  EXPECT_TRUE(errors.empty());
  Await(AH::LoginCodeAsync("ODD", onError, {}));
  Await(AH::LoginCodeAsync("NOPE", onError, {}));
  // The order counts: ODD was redeemed before NOPE, and DEV left no entry before them.
  EXPECT_EQ(errors, (std::vector<AuthenticationErrors>{AuthenticationErrors::UnknownTokenType, AuthenticationErrors::TokenNotFound}));
  // Offline: the code failure says so.
  errors.clear();
  // The flag says offline and the dead port makes the request itself fail. The code used below
  // worked at the start of this test, so the connection alone explains the new error.
  online = false;
  web.identity().SetTokenStatus(0);
  app::PlayerSettings::SetEndpoints({"http://127.0.0.1:1", web.base(), "https://shadow.invalid", "https://local.invalid"});
  app::Config::set_settings(app::PlayerSettings::Defaults());
  Await(AH::LoginCodeAsync("AB&12", onError, {}));
  EXPECT_EQ(errors, (std::vector<AuthenticationErrors>{AuthenticationErrors::OfflineCode}));
}

TEST_F(SignIn, UserTokenByCodeWithoutAChoiceAsksToStaySignedIn) {
  AddAnn();
  app::PopUpManager::RegisterTemplates();
  web.identity().AddAccessCode({.code = "USER", .type = "AuthToken", .userName = "ann@example.org"});
  // The last argument is left out, unlike the USER case above that passed false, so the choice has
  // to come from the popup.
  Await(AH::LoginCodeAsync("USER", {}, {}));
  ASSERT_TRUE(user);
  // Navigation does not wait for the answer: the page has changed while the popup is still open.
  EXPECT_EQ(navigations, (std::vector<std::optional<ApplicationState>>{ApplicationState::Group}));
  auto* popup = engine->scene().FindObjectOfType<app::Popup>();
  ASSERT_TRUE(popup);
  // The key must be absent and not merely false, as nothing is saved before the user answers.
  EXPECT_FALSE(SP::HasKey("StayLogged"));
  Await(popup->Yes());
  EXPECT_TRUE(SP::GetBool("StayLogged"));
}

// Four starts in a row on one data file: online, offline with a valid token, offline with an
// expired one, and without the stay-signed-in choice. Each start needs what the one before it left
// in the store.
TEST_F(SignIn, AutoLoginAcrossARestart) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  const std::string firstToken = *user->AccessToken;
  // The saved workspace is what makes the first restart land on Home; a sign-in without one goes
  // to Group.
  SP::SetSelectedWorkspace("w1", identity::IdentityType::User);

  // A new run: the store opened again from its file, nobody signed in.
  OpenStore();
  user.reset();
  navigations.clear();
  EXPECT_TRUE(Await(AH::TryAutoLoginAsync(true, false, false)));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->Id, "u-ann");
  EXPECT_NE(user->AccessToken, firstToken);  // renewed at start
  EXPECT_EQ(web.identity().RefreshGrants(), 1);
  EXPECT_EQ(navigations, (std::vector<std::optional<ApplicationState>>{ApplicationState::Home}));

  // Offline with a valid token: restored without a request; returnToLanding: the main state.
  OpenStore();
  user.reset();
  navigations.clear();
  online = false;
  EXPECT_TRUE(Await(AH::TryAutoLoginAsync(true, true, false)));
  // The count is a running total, so 1 again means that this start asked for no renewal.
  EXPECT_EQ(web.identity().RefreshGrants(), 1);
  EXPECT_EQ(navigations, (std::vector<std::optional<ApplicationState>>{std::nullopt}));

  // Two hours later, still offline: the expired token signs out (unclean) with its message.
  const auto later = engine::Clock::UtcNow() + std::chrono::hours(2);
  // The lambda holds a copy of one instant, so the clock stands still from here on. Tokens live
  // 3600 s, so two hours is past the end of the one renewed earlier in this test.
  engine::Clock::Set([later] { return later; });
  user.reset();
  EXPECT_FALSE(Await(AH::TryAutoLoginAsync(true, false, false)));
  EXPECT_FALSE(user);
  EXPECT_EQ(loggedOut.back(), "en:TokenExpired");
  EXPECT_TRUE(content::StorageHelper::ReadStoredUserIdentity());  // kept for the next start

  // Without the stay-signed-in choice: a clean sign-out.
  SP::SetBool("StayLogged", false);
  EXPECT_FALSE(Await(AH::TryAutoLoginAsync(true, false, false)));
  EXPECT_FALSE(content::StorageHelper::ReadStoredUserIdentity());
}

// Renewal is due at 0.8 of the lifetime: 0.8 x 3600 s = 2880 s, which is 48 minutes. The clock
// moves only when the test sets `now`, so the steps can probe just before and just after that
// point.
TEST_F(SignIn, RenewsAtEightTenthsOfTheLifetimeOnAFakeClock) {
  AddAnn(3600);
  // Pool threads read the clock too.
  std::atomic<engine::Clock::TimePoint> now{engine::Clock::UtcNow()};
  engine::Clock::Set([&now] { return now.load(); });
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  const auto start = user->AuthTokenRetrievedTime;
  // Equal to the tick, because the clock is frozen during the sign-in.
  EXPECT_EQ(start, now.load());
  const std::string firstToken = *user->AccessToken;
  auto* holder = engine::SceneObject::Create("renewal");
  holder->AddComponent<identity::UserTokenRefreshScript>();

  // One minute short of the 48, so the frames stepped here must not start a renewal.
  now = start + std::chrono::minutes(47);
  Step(5);
  EXPECT_EQ(web.identity().RefreshGrants(), 0);
  now = start + std::chrono::minutes(48) + std::chrono::seconds(1);
  // The renewal is a real request while the engine's clock stands still, so the wait goes by real
  // time. `user` is tested first, as the predicate would otherwise dereference null if the user
  // were signed out meanwhile.
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return user && user->AccessToken != firstToken; }));
  EXPECT_EQ(web.identity().RefreshGrants(), 1);
  EXPECT_EQ(user->AuthTokenRetrievedTime, now.load());
  // The new token's age is zero on the frozen clock, so more frames must not renew it again.
  Step(10);
  EXPECT_EQ(web.identity().RefreshGrants(), 1);
  // The next one at 0.8 of the new lifetime.
  now = now.load() + std::chrono::minutes(49);
  // The clock is now 49 minutes past the second token's retrieval, again beyond its 48. Counting
  // from the first sign-in instead would have renewed during the ten steps above.
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return web.identity().RefreshGrants() == 2; }));
}

TEST_F(SignIn, OverlappingRenewalsKeepTheNewRefreshToken) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  // The delay keeps the first renewal in flight when the second is started; without it the two
  // might simply run one after the other.
  web.SetFault("/MorvelToken", {.delayMs = 200});
  auto first = AH::RefreshTokenAsync(true);
  auto second = AH::RefreshTokenAsync(true);
  EXPECT_TRUE(Await(std::move(first)));
  EXPECT_TRUE(Await(std::move(second)));
  // Both calls reach the server: overlapping renewals are not merged into one.
  EXPECT_EQ(web.identity().RefreshGrants(), 2);
  ASSERT_TRUE(user && user->RefreshToken);
  // The second renewal used the token the first brought: the one kept still works.
  web.ClearFaults();
  // With false the result is true only for a real renewal, so this proves that the server still
  // accepts the token that was kept.
  EXPECT_TRUE(Await(AH::RefreshTokenAsync(false)));
  // Memory and store must hold the same token, or the next start would try to renew with an
  // outdated one.
  EXPECT_EQ(content::StorageHelper::ReadStoredUserIdentity()->RefreshToken, user->RefreshToken);
}

// Three outcomes of a renewal that brings no token: a server failure keeps everything, a refusal
// of the token drops the refresh token, and a refusal of the user signs out. They run from mildest
// to hardest because each one changes what the next has to work with.
TEST_F(SignIn, RefusedOrFailedRenewals) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  {
    engine::Log::Capture log;
    web.identity().SetTokenStatus(500);
    // The same failure gives true here and false on the next line. With true a failed renewal is
    // accepted while the user stays signed in; with false the answer is whether a renewal took
    // place.
    EXPECT_TRUE(Await(AH::RefreshTokenAsync(true)));
    EXPECT_FALSE(Await(AH::RefreshTokenAsync(false)));
    EXPECT_TRUE(log.Contains("Error 500 - Internal Server Error"));
    web.identity().SetTokenStatus(0);
    // A status 500 says nothing about the token, so it is kept for a later attempt.
    EXPECT_TRUE(user->RefreshToken);
  }
  {
    // A refusal that is not about the user: the refresh token is dropped and the user kept.
    engine::Log::Capture log;
    web.identity().SetTokenError("TokenNotFound");
    EXPECT_TRUE(Await(AH::RefreshTokenAsync(true)));
    EXPECT_TRUE(log.Contains("Could not renew token: en:TokenNotFound"));
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->RefreshToken);
    // Dropped from the store as well, so a restart does not present the refused token again.
    EXPECT_FALSE(content::StorageHelper::ReadStoredUserIdentity()->RefreshToken);
    // Cleared so that the false below comes from the missing refresh token and not from the fake's
    // forced error.
    web.identity().SetTokenError(std::nullopt);
    // Nothing left to renew with.
    EXPECT_FALSE(Await(AH::RefreshTokenAsync(false)));
  }
  // A refusal about the user signs out (unclean): the stored user stays.
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  // The new sign-in above brought a fresh refresh token; without it the renewal would stop before
  // the server could refuse the user.
  web.identity().SetUserError("ann@example.org", "UnknownUser");
  EXPECT_FALSE(Await(AH::RefreshTokenAsync(true)));
  EXPECT_FALSE(user);
  EXPECT_EQ(loggedOut.back(), "en:UnknownUser");
  EXPECT_TRUE(content::StorageHelper::ReadStoredUserIdentity());
}

// The first argument asks for a clean sign-out. An unclean one forgets only the current user; a
// clean one also deletes the stored identity and the preferences tied to it.
TEST_F(SignIn, LogoutCleanAndUnclean) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  SP::SetString("SelectedProgram", std::string("P"));
  SP::SetSelectedWorkspace("w1", identity::IdentityType::User);
  AH::Logout(false, std::string("bye"));
  EXPECT_FALSE(user);
  EXPECT_EQ(loggedOut.back(), "bye");
  EXPECT_TRUE(content::StorageHelper::ReadStoredUserIdentity());
  EXPECT_TRUE(SP::GetBool("StayLogged"));

  // Puts the stored user back as the current one, so that the clean sign-out has somebody to sign
  // out and logs its event.
  user = content::StorageHelper::ReadStoredUserIdentity();
  {
    engine::Log::Capture log;
    AH::Logout(true);
    EXPECT_TRUE(log.Contains("UnityUI_Logout"));
  }
  EXPECT_FALSE(user);
  // No message was passed, and the listener gets an empty optional rather than an empty text.
  EXPECT_EQ(loggedOut.back(), std::nullopt);
  for (const char* k : {"CurrentUser", "StayLogged", "SelectedProgram", "SelectedWorkspace", "HadViewAdvancedSettingsRight"})
    EXPECT_FALSE(SP::HasKey(k)) << k;
  // The last user name outlives even a clean sign-out.
  EXPECT_EQ(SP::GetString("LastUser"), "ann@example.org");
  // Nobody signed in: no event, the keys still deleted.
  engine::Log::Capture log;
  AH::Logout(true);
  EXPECT_FALSE(log.Contains("UnityUI_Logout"));
}

// The same call is made twice against the same server list and only the application state differs:
// in Samples the new entry must stay out of the catalogue, in Home it must arrive.
TEST_F(SignIn, ExperienceListRefresh) {
  AddAnn();
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  web.identity().SetExperienceList(nlohmann::json::array({ListedExperience("e-new", "w1", false)}).dump());
  state = ApplicationState::Samples;
  Await(AH::RefreshExperienceListAsync());
  EXPECT_TRUE(CatalogueIds().empty());
  state = ApplicationState::Home;
  Await(AH::RefreshExperienceListAsync());
  EXPECT_EQ(CatalogueIds(), std::vector<std::string>{"e-new"});
}

TEST_F(SignIn, InUseIdentityAndThePaddingRightFollowTheSignedInUser) {
  AddAnn();
  // Only this account holds the right, so the answer has to change with each sign-in and fall back
  // at sign-out.
  web.identity().AddUser({.userName = "pad", .password = "x", .id = "u-pad",
                          .systemRights = R"(["feature-flag/player-obfuscation-3.7.2"])"});
  auto check = identity::IdentityHelper::InstallPaddingRightCheck();
  EXPECT_FALSE(identity::IdentityHelper::GetInUseIdentity());
  EXPECT_FALSE(Await(identity::IdentityHelper::GetAccessTokenAsync()));
  EXPECT_FALSE(content::ObfuscationHelper::CanObfuscateWithFeatureFlag());
  ASSERT_TRUE(PasswordSignIn("ann@example.org", "p&ss=w%rd").empty());
  EXPECT_EQ(identity::IdentityHelper::GetInUseIdentity(), user);
  EXPECT_EQ(Await(identity::IdentityHelper::GetAccessTokenAsync()), user->AccessToken);
  EXPECT_FALSE(content::ObfuscationHelper::CanObfuscateWithFeatureFlag());
  // Signs in over ann without a sign-out, so the check must follow the current user and not
  // remember its first answer.
  ASSERT_TRUE(PasswordSignIn("pad", "x").empty());
  EXPECT_TRUE(content::ObfuscationHelper::CanObfuscateWithFeatureFlag());
  AH::Logout(true);
  EXPECT_FALSE(content::ObfuscationHelper::CanObfuscateWithFeatureFlag());
  EXPECT_FALSE(identity::IdentityHelper::GetInUseIdentity());
}

}  // namespace
// GetGroupNames is called directly with a user built by hand, so no sign-in adds requests of its
// own to the count.
TEST_F(SignIn, AClassroomHostIsNotAskedForTheWorkspaceList) {
  auto ann = std::make_shared<identity::UserIdentity>();
  ann->GroupRights = std::map<std::string, std::vector<identity::WorkspaceRights>>{{"w1", {identity::WorkspaceRights::Read}}};
  // The web service is asked for the names.
  auto named = identity::AuthenticationHelper::GetGroupNames(ann);
  ASSERT_TRUE(StepUntilReal([&] { return named.IsCompleted(); }));
  EXPECT_EQ(web.RequestsTo("/api/user/listExpandedRelationWorkspaces").size(), 1u);
  // A classroom server has none (the request would fail at every sign-in): no request, the ids.
  web.ClearRequests();
  // The classroom host is still the fake server, so a request made by mistake would be recorded
  // and fail the last check.
  app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(web.base() + "/"); });
  ASSERT_TRUE(app::Config::settings()->IsClassroomContext());
  auto ids = identity::AuthenticationHelper::GetGroupNames(ann);
  ASSERT_TRUE(StepUntilReal([&] { return ids.IsCompleted(); }));
  // With no names to ask for, the workspace id stands in as its own name.
  EXPECT_EQ(ids.Result().at("w1"), "w1");
  EXPECT_TRUE(web.RequestsTo("/api/user/listExpandedRelationWorkspaces").empty());
}

}  // namespace
