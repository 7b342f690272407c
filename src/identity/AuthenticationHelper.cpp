/*
 * Signs users in by password, access code or stored identity, renews their token, opens documents
 * launched by a code, and signs them out. A token answer passes through CheckValidToken, then goes
 * by its type either to HandleAuthToken, which builds the user with rights, experience list and
 * workspace names, or to LaunchExperience, which downloads one document. The signed-in user is
 * shared state reached through IdentityEvents: identities are replaced as whole objects, and code
 * that resumes after an await compares pointers to notice a change. Renewals run one at a time
 * behind a semaphore, and the user has to be set before RefreshTokenAsync is called.
 */
#include "identity/AuthenticationHelper.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <stdexcept>

#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/ServerUrls.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "common/UsageReport.h"
#include "content/db/ExperienceMetadataLanguages.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "content/storage/PathGuard.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Log.h"
#include "engine/net/Url.h"
#include "identity/AuthorizationHelper.h"
#include "identity/DeviceMetadata.h"
#include "identity/IdentityEvents.h"
#include "identity/StoredIdentity.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DocumentJson.h"
#include "model/ExperienceChecker.h"
#include "model/ExperienceEssentials.h"

namespace identity::AuthenticationHelper {

namespace {

namespace json = engine::json;
using engine::Url::EscapeDataString;

// One renewal of the user token at a time (see the header). A renewal keeps the lock it took,
// so a reset between tests never frees a lock it did not take.
std::shared_ptr<engine::AsyncSemaphore>& RenewalLock() {
  // One permit out of one: a second renewal waits until the first releases it. The pointer is
  // returned by reference so that ResetForTests can put a fresh semaphore in its place.
  static std::shared_ptr<engine::AsyncSemaphore> lock = std::make_shared<engine::AsyncSemaphore>(1, 1);
  return lock;
}

// Gives the permit back on every way out of the scope, including an early co_return or an
// exception. Create it only after the wait has finished, or Release would return a permit that was
// not taken.
struct RenewalSlot {
  std::shared_ptr<engine::AsyncSemaphore> lock;
  ~RenewalSlot() { lock->Release(); }
};

// The position in this table is the numeric value of the enumerator, because ParseError casts the
// index. Keep the order in step with AuthenticationErrors: "TokenNotFound" at index 4 becomes
// value 4.
constexpr std::array<const char*, 12> kErrorNames{"DefaultError",      "InvalidRequest",     "UnknownUser",
                                                  "InvalidPassword",   "TokenNotFound",      "EmailNotValidated",
                                                  "PasswordExpired",   "MustChangePassword", "InvalidClientId",
                                                  "UnknownTokenType",  "OfflineCode",        "OfflineLogin"};

// Accepts an optional sign and one to nine digits, with nothing else around them: "-12" gives -12,
// while "+", "" and "12a" give nothing. The nine-digit limit keeps std::stoi from throwing, since
// 999999999 still fits a 32-bit int.
std::optional<int> ParseInteger(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  if (i >= s.size() || s.size() - i > 9) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  return std::stoi(s);
}

// Callbacks are optional here and in Message; RefreshTokenAsync, for one, passes an empty update
// callback.
void Call(const OnError& onError, AuthenticationErrors e) {
  if (onError) onError(e);
}

void Message(const UpdateMessage& update, const std::optional<std::string>& text) {
  if (update) update(text);
}

// CurrentUser has to reflect the new user by the time this returns: HandleAuthToken compares it
// with the pointer it has just set.
void SetUser(std::shared_ptr<UserIdentity> user) { IdentityEvents::UserChanged().Invoke(std::move(user)); }

// The renewal's error handling: the five refusals that end the sign-in sign out (unclean);
// the others are reported.
void RenewalError(AuthenticationErrors error) {
  switch (error) {
    case AuthenticationErrors::UnknownUser:
    case AuthenticationErrors::InvalidPassword:
    case AuthenticationErrors::EmailNotValidated:
    case AuthenticationErrors::PasswordExpired:
    case AuthenticationErrors::MustChangePassword:
      // The false keeps the stored preferences and sends no usage report. The current user becomes
      // null, which RefreshTokenAsync looks for right after the check.
      Logout(false, AuthenticationErrorExtension::GetDescription(error));
      break;
    default:
      app::ErrorReport::Report("Could not renew token: " + AuthenticationErrorExtension::GetDescription(error));
  }
}

// Where the document check shows and reports a problem of a document opened by code.
class CodeLaunchCheckHost : public model::IExperienceCheckHost {
 public:
  std::string ErrorMessage(model::CheckerError error) override { return Entry(error).Message; }
  void DisplayError(model::CheckerError error) override {
    const Error e = Entry(error);
    app::PopUpRequest popUp;
    popUp.mainText = e.Message;
    popUp.secondaryText = e.MoreInformation;
    app::Shell::ShowPopUp(popUp);
  }
  void Report(const std::string& message) override { app::ErrorReport::Report(message); }

 private:
  static Error Entry(model::CheckerError error) {
    switch (error) {
      case model::CheckerError::DuplicateTopicError: return Error::DuplicateTopicError();
      case model::CheckerError::SlidesMediaMissing: return Error::SlidesMediaMissing();
      case model::CheckerError::Object3DTargetMissing: return Error::Object3DTargetMissing();
      case model::CheckerError::DuplicateResourceError: return Error::DuplicateResourceError();
      case model::CheckerError::WorldMediaMissing: return Error::WorldMediaMissing();
    }
    // Reached only by a value outside the listed cases; the switch has no default, so a compiler
    // can warn when a new enumerator is not handled.
    return Error::DownloadError();
  }
};

// Rethrowing is the way to read the message of a stored exception. The pointer must not be null,
// as rethrowing a null one is undefined; LoginCredentialsAsync tests it first.
std::string What(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

// --- Request bodies ----------------------------------------------------------------------------

std::string PasswordBody(const std::string& username, const std::string& password) {
  // User-supplied parts are escaped because a raw "&" or "=" would start a new form field: the
  // password "a&b" is sent as "a%26b". ClientId goes in as it stands, so it must need no escaping.
  return "username=" + EscapeDataString(username) + "&password=" + EscapeDataString(password) +
         "&grant_type=password&client_id=" + ClientId + "&device_id=" + EscapeDataString(DeviceMetadata::DeviceUniqueId());
}

std::string CodeBody(const std::string& code) {
  return "grant_type=short_code&code=" + EscapeDataString(code) + "&client_id=" + ClientId +
         "&device_id=" + EscapeDataString(DeviceMetadata::DeviceUniqueId());
}

std::string RefreshBody(const std::string& refreshToken) {
  return "grant_type=refresh_token&refresh_token=" + EscapeDataString(refreshToken) + "&client_id=" + ClientId +
         "&device_id=" + EscapeDataString(DeviceMetadata::DeviceUniqueId());
}

// --- Checks --------------------------------------------------------------------------------------

std::optional<AuthenticationErrors> ParseError(const std::string& text) {
  // Names are matched exactly, case included, before the text is tried as a number, so
  // "TokenNotFound" and "4" give the same error.
  for (size_t i = 0; i < kErrorNames.size(); ++i)
    if (text == kErrorNames[i]) return static_cast<AuthenticationErrors>(i);
  if (auto n = ParseInteger(text)) return static_cast<AuthenticationErrors>(*n);
  return std::nullopt;
}

// A token without an error, or with an empty one, is valid. On refusal onError runs before the
// return, so a handler such as RenewalError may already have signed the user out when the caller
// sees false. Unreadable error text is passed on as DefaultError.
bool CheckValidToken(const std::optional<Token>& token, const OnError& onError) {
  if (!token) {
    Call(onError, AuthenticationErrors::DefaultError);
    return false;
  }
  if (!token->error || token->error->empty()) return true;
  Call(onError, ParseError(*token->error).value_or(AuthenticationErrors::DefaultError));
  return false;
}

bool IsAuthTokenExpired(const Identity* identity) {
  if (!identity) return true;
  // Counted from the moment the server answered, in seconds. The comparison is strict: with a
  // lifetime of 3600 s the token still counts as good at exactly 3600 and as expired at 3600.5.
  const double elapsed =
      std::chrono::duration<double>(engine::Clock::UtcNow() - identity->AuthTokenRetrievedTime).count();
  return elapsed > identity->ExpiresIn.TotalSeconds();
}

// --- Sign-in -------------------------------------------------------------------------------------

engine::Task<void> LoginCredentialsAsync(std::string username, std::string password, bool stayLogged, OnError onError,
                                         UpdateMessage updateMessage) {
  // An empty name ends the call quietly, without onError.
  if (username.empty()) co_return;
  std::exception_ptr failure;
  try {
    auto post = HttpClientHelpers::PostAsync(ServerUrls::GetUrl(ApiUrl::GetToken), PasswordBody(username, password));
    engine::HttpResponse response = co_await post;
    // Taken before the answer is processed, because the list downloads that follow take time and
    // the token's lifetime has already begun.
    const auto answeredAt = engine::Clock::UtcNow();
    Token token = Token::Parse(response.body);
    auto handle = HandleCredentialsTokenAsync(std::move(token), onError, updateMessage, answeredAt);
    const bool ok = co_await handle;
    // The preferences are written only for a completed sign-in. A refused token was already passed
    // to onError by CheckValidToken, so false needs nothing more here.
    if (ok) {
      SPrefs::SetString(SecurePreferences::LastUser, username);
      SPrefs::SetBool(SecurePreferences::StayLogged, stayLogged);
      IdentityEvents::NavigationRequested().Invoke(app::ApplicationState::Group);
      app::UsageReport::SignIn(app::SignInActivity::Login, username);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Exceptions from the request, the parsing or the list downloads end here and do not reach the
  // caller, who learns of them through onError. Being offline selects the more specific
  // OfflineLogin.
  if (failure) {
    engine::Log::Error("ERROR: {}", What(failure));
    app::ErrorReport::Report(failure, std::string("Failed login"));
    Call(onError, IdentityEvents::IsOnline() ? AuthenticationErrors::DefaultError : AuthenticationErrors::OfflineLogin);
  }
}

engine::Task<void> LoginCodeAsync(std::string code, OnError onError, UpdateMessage updateMessage,
                                  std::optional<bool> stayLoggedIn) {
  if (code.empty()) co_return;
  std::exception_ptr failure;
  try {
    auto post = HttpClientHelpers::PostAsync(ServerUrls::GetUrl(ApiUrl::GetToken), CodeBody(code));
    engine::HttpResponse response = co_await post;
    const auto answeredAt = engine::Clock::UtcNow();
    Token token = Token::Parse(response.body);
    // The token is copied, not moved, because its type and user_id are still read below.
    auto handle = HandleVolatileTokenAsync(token, code, onError, updateMessage, answeredAt);
    const bool ok = co_await handle;
    if (ok) {
      // Only an ordinary sign-in moves on to the group page. A launch code has already requested
      // its own document through LaunchAndStoreExperience.
      if (token.TypeValue() == static_cast<int>(Token::VolatileEntityType::AuthToken)) {
        // A choice made by the caller is stored directly; without one the user is asked in a
        // pop-up.
        if (stayLoggedIn) SPrefs::SetBool(SecurePreferences::StayLogged, *stayLoggedIn);
        else AskToStayLogged();
        IdentityEvents::NavigationRequested().Invoke(app::ApplicationState::Group);
      }
      app::UsageReport::SignIn(app::SignInActivity::LoginCode, token.user_id);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    app::ErrorReport::Report(failure, std::string("Reedeem code failed"));
    Call(onError, IdentityEvents::IsOnline() ? AuthenticationErrors::DefaultError : AuthenticationErrors::OfflineCode);
  }
}

engine::Task<bool> HandleCredentialsTokenAsync(Token token, OnError onError, UpdateMessage updateMessage,
                                               engine::Clock::TimePoint answeredAt) {
  // The token type is not looked at: the answer to a password is handled as a sign-in token.
  if (!CheckValidToken(token, onError)) co_return false;
  auto handle = HandleAuthToken(std::move(token), std::move(updateMessage), answeredAt);
  co_return co_await handle;
}

engine::Task<bool> HandleVolatileTokenAsync(Token token, std::optional<std::string> code, OnError onError,
                                            UpdateMessage updateMessage, engine::Clock::TimePoint answeredAt,
                                            std::shared_ptr<UserIdentity> renewing) {
  if (!CheckValidToken(token, onError)) co_return false;
  // Serves access codes as well as renewals, so the type in the answer decides what happens next.
  // An answer without a type is refused as UnknownTokenType.
  const auto type = token.TypeValue();
  if (!type) {
    Call(onError, AuthenticationErrors::UnknownTokenType);
    co_return false;
  }
  using K = Token::VolatileEntityType;
  switch (static_cast<K>(*type)) {
    case K::ExperienceLaunchToken: {
      auto launch = HandleLaunchExperienceToken(std::move(token), code.value_or(""));
      co_return co_await launch;
    }
    case K::xApiLaunchToken: {
      auto launch = HandleLaunchxAPIAuthenticationToken(std::move(token), code.value_or(""));
      co_return co_await launch;
    }
    case K::AuthToken:
    case K::Refreshtoken: {
      auto handle = HandleAuthToken(std::move(token), std::move(updateMessage), answeredAt, std::move(renewing));
      co_return co_await handle;
    }
    default:
      co_return false;
  }
}

engine::Task<bool> HandleAuthToken(Token token, UpdateMessage updateMessage, engine::Clock::TimePoint answeredAt,
                                   std::shared_ptr<UserIdentity> renewing) {
  std::shared_ptr<UserIdentity> user = UserIdentity::FromToken(token);
  std::map<std::string, std::vector<WorkspaceRights>> groups;
  // group_rights is JSON text inside the token, an object from workspace id to a list of rights.
  // If it is absent the user gets an empty map, not an unset one. GetAvailableExperiencesAsync
  // needs these rights to decide on drafts, so they are filled in before it runs.
  if (token.group_rights && !token.group_rights->empty()) {
    const auto j = json::Parse(*token.group_rights);
    if (!j.is_object()) throw json::JsonException("group_rights is not a JSON object");
    for (const auto& [id, list] : j.items()) groups[id] = ReadWorkspaceRights(list);
  }
  user->GroupRights = std::move(groups);
  user->SystemRights = std::vector<SystemRights>{};
  if (token.system_rights && !token.system_rights->empty()) user->SystemRights = ReadSystemRights(json::Parse(*token.system_rights));

  // A renewal's refresh token is spent once the server answered: the new tokens are kept (and
  // stored) before anything that can fail, on a copy of the signed-in user.
  std::shared_ptr<UserIdentity> expected = renewing;
  if (renewing) {
    // Someone else signed in, or the user signed out, since the renewal began: nothing is set or
    // stored.
    if (IdentityEvents::CurrentUser() != renewing) co_return false;
    // Only the tokens and their times change in this copy; rights and workspace names stay as they
    // were until the new lists have arrived.
    auto kept = std::make_shared<UserIdentity>(*renewing);
    kept->AccessToken = user->AccessToken;
    kept->RefreshToken = user->RefreshToken;
    kept->ExpiresIn = user->ExpiresIn;
    kept->AuthTokenRetrievedTime = answeredAt;
    SetUser(kept);
    content::StorageHelper::WriteUserIdentity(*kept);
    // From here the copy is the current user. Without this line the checks below would still
    // compare with the old object and take the renewal's own change for a sign-out.
    expected = kept;
    user->WorkspaceNames = kept->WorkspaceNames;
  }
  // Compares pointers, not ids, so even a new sign-in by the same person counts as a change. It is
  // asked again after each await, since the user can change while this coroutine is suspended.
  // With no renewal, expected is null and the answer is true.
  const auto stillSignedIn = [&expected] { return !expected || IdentityEvents::CurrentUser() == expected; };

  Message(updateMessage, app::Strings::PreparingExperiences.ToString());
  auto list = GetAvailableExperiencesAsync(user);
  std::vector<content::ExperienceMetadataLanguages> experiences = co_await list;
  if (!stillSignedIn()) co_return false;
  auto update = app::Statics::Queries().UpdateLocalTablesAndCleanExperiencesAsync(std::move(experiences), false);
  co_await update;
  if (!stillSignedIn()) co_return false;
  // The time of the answer, not the present: if the lists took 20 s to load, using the present
  // would make the token look valid 20 s too long.
  user->AuthTokenRetrievedTime = answeredAt;
  auto names = GetGroupNames(user);
  user->WorkspaceNames = co_await names;
  if (!stillSignedIn()) co_return false;
  // The complete user is set only after all downloads are done. If one throws during a first
  // sign-in, the current user and the stored identity have not been touched by this method.
  SetUser(user);
  SPrefs::SetBool(SecurePreferences::HadViewAdvancedSettingsRight,
                  AuthorizationHelper::GloballyCan(user.get(), SystemRights::ViewAdvancedSettings));
  content::StorageHelper::WriteUserIdentity(*user);
  co_return true;
}

// --- Code launches -------------------------------------------------------------------------------

engine::Task<bool> HandleLaunchExperienceToken(Token token, std::string code) {
  // Set before the download starts. Unlike HandleAuthToken, this path does not write the identity
  // to storage.
  SetUser(UserIdentity::FromToken(token));
  auto launch = LaunchExperience(std::move(token), std::move(code), 1);
  co_return co_await launch;
}

std::optional<std::string> GetxAPIUserId(const std::optional<json::Json>& context) {
  if (!context || !context->is_object() || !context->contains("actor")) return std::nullopt;
  const auto& actor = (*context)["actor"];
  if (!actor.is_object()) return std::nullopt;
  // The mailbox comes first, without its prefix: "mailto:ann" gives "ann". If mbox is missing or
  // is not text, the account name is used.
  if (actor.contains("mbox") && actor["mbox"].is_string()) {
    std::string mbox = actor["mbox"].get<std::string>();
    if (mbox.rfind("mailto:", 0) == 0) mbox.erase(0, 7);
    return mbox;
  }
  if (actor.contains("account") && actor["account"].is_object() && actor["account"].contains("name") &&
      actor["account"]["name"].is_string())
    return actor["account"]["name"].get<std::string>();
  return std::nullopt;
}

std::optional<std::string> GetxAPIUserName(const std::optional<json::Json>& context) {
  if (!context || !context->is_object() || !context->contains("actor")) return std::nullopt;
  const auto& actor = (*context)["actor"];
  if (!actor.is_object()) return std::nullopt;
  // The mere presence of mbox settles the source: the name then comes from the actor itself or not
  // at all, with no fallback to the account. An actor identified by account has the same text as
  // id and name.
  if (actor.contains("mbox")) {
    if (actor.contains("name") && actor["name"].is_string()) return actor["name"].get<std::string>();
    return std::nullopt;
  }
  if (actor.contains("account") && actor["account"].is_object() && actor["account"].contains("name") &&
      actor["account"]["name"].is_string())
    return actor["account"]["name"].get<std::string>();
  return std::nullopt;
}

engine::Task<bool> HandleLaunchxAPIAuthenticationToken(Token token, std::string code) {
  std::optional<json::Json> context;
  if (token.xapi_context && !token.xapi_context->empty()) context = json::ParseSecret(*token.xapi_context);
  auto user = std::make_shared<UserIdentity>();
  const std::string anonymous = app::Strings::Anonymous.ToString();
  // Id and name fall back separately: an actor with a mailbox but no name keeps its id and is
  // shown as Anonymous.
  user->Id = GetxAPIUserId(context).value_or(anonymous);
  user->DisplayName = GetxAPIUserName(context).value_or(anonymous);
  user->xApiContext = context;
  SetUser(user);
  auto launch = LaunchExperience(std::move(token), std::move(code), 2);
  co_return co_await launch;
}

engine::Task<bool> LaunchExperience(Token token, std::string code, int launchType) {
  const std::string id = token.experience_id.value_or("");
  const std::string language = token.language.value_or("");
  // They become folder names and address parts, as a link's do: plain names only.
  if (!content::PathGuard::IsSafeExperienceKey(id, false) || !content::PathGuard::IsSafeExperienceKey(language, true))
    throw std::invalid_argument("The access code's answer names an unfit experience id or language");
  // The document in the token's language, asked as every experience download asks for it.
  std::string url = ServerUrls::GetUrl(ApiUrl::GetExperienceData, {id, code, ""});
  // Missing settings count as an ordinary server, so the language is added, for example
  // "&lang=en". The "&" requires that the address already has a query part.
  const auto settings = app::Config::settings();
  if (!language.empty() && !(settings && settings->IsClassroomContext()))
    url += "&lang=" + engine::Url::EscapeDataString(language);
  auto get = HttpClientHelpers::GetAsync(std::move(url));
  std::string text = co_await get;
  auto document = std::make_shared<model::ExperienceEssentials>(json::Read<model::ExperienceEssentials>(text));
  // Recorded once the download has been read, so a failed request leaves no entry; the content
  // check comes afterwards.
  content::StorageHelper::AddLaunchedWithCodeExperience(id);
  LaunchAndStoreExperience(std::move(document), token, launchType);
  // True means that the code led to a document, not that it opened. If the check rejects it,
  // LaunchAndStoreExperience returns without a launch request.
  co_return true;
}

void LaunchAndStoreExperience(std::shared_ptr<model::ExperienceEssentials> document, const Token& token, int launchType) {
  CodeLaunchCheckHost host;
  if (!model::ExperienceChecker::Check(*document, host)) return;
  if (document->Experience)
    app::Statics::Queries().UpdateLocalTables(content::ExperienceMetadataLanguages::FromExperience(*document->Experience));
  // The document is moved into the request, so its Experience must be read before this line.
  CodeLaunchRequest request{std::move(document), token.language.value_or(""), launchType};
  IdentityEvents::CodeLaunchRequested().Invoke(request);
}

// The preference changes only when one of the two actions runs. TryAutoLoginAsync later reads it
// to decide whether a stored user may return.
void AskToStayLogged() {
  app::PopUpRequest popUp;
  popUp.mainText = app::Strings::StayLoggedIn.ToString();
  popUp.secondaryText = app::Strings::StayLoggedInText.ToString();
  popUp.yesAction = [] { SPrefs::SetBool(SecurePreferences::StayLogged, true); };
  popUp.noAction = [] { SPrefs::SetBool(SecurePreferences::StayLogged, false); };
  app::Shell::ShowPopUp(popUp);
}

// --- Lists ---------------------------------------------------------------------------------------

engine::Task<std::vector<content::ExperienceMetadataLanguages>> GetAvailableExperiencesAsync(
    std::shared_ptr<UserIdentity> user) {
  // Uses the identity it is given, not the current user, because HandleAuthToken calls it before
  // the new user has been set.
  auto get = HttpClientHelpers::GetAsync(ServerUrls::GetUrl(ApiUrl::ListExperiences), TokenSourceOf(user));
  std::string text = co_await get;
  std::vector<content::ExperienceMetadataLanguages> out;
  const auto j = json::Parse(text);
  // A JSON null stands for an empty list and is not an error.
  if (j.is_null()) co_return out;
  const auto experiences = json::FromJson<std::vector<model::Experience>>(j);
  // Published experiences are all kept; a draft is kept only if the user may read drafts in its
  // group.
  for (const auto& e : experiences)
    if (!e.IsDraft || AuthorizationHelper::Can(user.get(), WorkspaceRights::ReadDraft, e.GroupName))
      out.push_back(content::ExperienceMetadataLanguages::FromExperience(e));
  co_return out;
}

namespace {
// Maps each id to itself, so "g1" is shown as "g1"; without group rights the map is empty.
std::map<std::string, std::string> IdsAsNames(const UserIdentity& user) {
  std::map<std::string, std::string> names;
  if (user.GroupRights)
    for (const auto& [id, rights] : *user.GroupRights) names[id] = id;
  return names;
}
}  // namespace

engine::Task<std::map<std::string, std::string>> GetGroupNames(std::shared_ptr<UserIdentity> user) {
  // A classroom server serves static files and has no workspace list: the ids stand in.
  if (auto settings = app::Config::settings(); settings && settings->IsClassroomContext()) co_return IdsAsNames(*user);
  // Tells a failed request from a valid empty list: "[]" gives an empty map, while a failure
  // leaves this unset and the ids are used.
  std::optional<std::map<std::string, std::string>> names;
  try {
    auto get = HttpClientHelpers::GetAsync(ServerUrls::GetUrl(ApiUrl::ListWorkspacesInUi), TokenSourceOf(user));
    std::string text = co_await get;
    const auto j = json::Parse(text);
    if (!j.is_array()) throw json::JsonException("The workspace list is not a JSON array");
    std::map<std::string, std::string> m;
    for (const auto& w : j) {
      // One entry without a text id, or one repeated id, rejects the whole list. Since names is
      // assigned only after the loop, no half-read list gets out. A missing Name is tolerated and
      // becomes empty text.
      if (!w.is_object() || !w.contains("Id") || !w["Id"].is_string()) throw json::JsonException("A workspace has no id");
      const std::string id = w["Id"].get<std::string>();
      const std::string name = w.contains("Name") && w["Name"].is_string() ? w["Name"].get<std::string>() : "";
      if (!m.emplace(id, name).second) throw json::JsonException("The workspace list names one id twice");
    }
    names = std::move(m);
  } catch (const std::exception& e) {
    engine::Log::Warning("Workspace names unavailable, their ids stand in: {}", e.what());
  }
  co_return names ? *names : IdsAsNames(*user);
}

// --- Automatic sign-in, renewal, sign-out --------------------------------------------------------

engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) {
  auto settings = app::Config::settings();
  if (settings && settings->IsClassroomContext()) {
    IdentityEvents::SignInRequired().Invoke();
    co_return false;
  }
  std::shared_ptr<UserIdentity> stored = content::StorageHelper::ReadStoredUserIdentity();
  // Two ways to go on: a stored user who returns after a code launch, or the stay-logged
  // preference. With the preference but no stored user, the null identity counts as expired, the
  // renewal finds no user and answers false, and the branch below signs out.
  if (!((stored && logBackAfterCode) || SPrefs::GetBool(SecurePreferences::StayLogged))) {
    Logout(true);
    co_return false;
  }
  // Must come before the renewal, which takes its refresh token from the current user.
  SetUser(stored);
  const bool online = IdentityEvents::IsOnline();
  if (IsAuthTokenExpired(stored.get())) {
    bool renewed = false;
    if (useRefreshToken && online) {
      // False, because an expired token leaves nothing to fall back on: a failed renewal has to be
      // answered with false. An expired token while offline skips this step and signs out as well.
      auto refresh = RefreshTokenAsync(false);
      renewed = co_await refresh;
    }
    if (!renewed) {
      SetUser(nullptr);
      Logout(false, app::Strings::TokenExpired.ToString());
      co_return false;
    }
  } else if (useRefreshToken && online) {
    // True, because the token is still good: a network failure lets the user carry on. False can
    // still come back, for instance when the server's refusal signed the user out.
    auto refresh = RefreshTokenAsync(true);
    if (!co_await refresh) co_return false;
  }
  const auto selected = SPrefs::GetSelectedWorkspace();
  // Home is named only for a selected workspace of the User kind; otherwise the request carries no
  // state.
  if (selected && selected->IdentityType == IdentityType::User && !returnToLanding)
    IdentityEvents::NavigationRequested().Invoke(app::ApplicationState::Home);
  else
    IdentityEvents::NavigationRequested().Invoke(std::nullopt);
  IdentityEvents::OnlineStatusCheckRequested().Invoke();
  co_return true;
}

engine::Task<bool> RefreshTokenAsync(bool isAutoRefresh) {
  std::shared_ptr<engine::AsyncSemaphore> lock = RenewalLock();
  auto wait = lock->WaitAsync();
  co_await wait;
  RenewalSlot slot{lock};
  // Read after the wait: a renewal that ran meanwhile may have replaced the user.
  std::shared_ptr<UserIdentity> user = IdentityEvents::CurrentUser();
  // Without a refresh token nothing can be renewed. The flag is the answer: true for a caller
  // whose token still works, false for one who needs a new token.
  if (!user || !user->RefreshToken || user->RefreshToken->empty()) co_return isAutoRefresh;
  std::exception_ptr failure;
  bool renewed = false;
  try {
    auto post = HttpClientHelpers::PostAsync(ServerUrls::GetUrl(ApiUrl::GetToken), RefreshBody(*user->RefreshToken));
    engine::HttpResponse response = co_await post;
    const auto answeredAt = engine::Clock::UtcNow();
    // The answer is this user's: one who signed out or was replaced meanwhile is left alone (a
    // sign-out stays done, another user keeps the tokens of their own sign-in).
    if (IdentityEvents::CurrentUser() != user) {
      engine::Log::Info("The token renewal's answer came for a user no longer signed in; it is dropped");
      co_return false;
    }
    // Status 400 is let through because its body names the refusal, which CheckValidToken reads
    // below. Another failure, such as 500, is thrown, reported and answered with the flag, and the
    // refresh token is kept.
    if (!response.IsSuccessStatusCode() && response.statusCode != 400)
      throw std::runtime_error("Error " + std::to_string(response.statusCode) + " - " + response.reasonPhrase);
    Token token = Token::Parse(response.body);
    if (!CheckValidToken(token, RenewalError)) {
      std::shared_ptr<UserIdentity> now = IdentityEvents::CurrentUser();
      // RenewalError has signed the user out, so there is no identity left to keep.
      if (!now) co_return false;
      // A copy: requests in flight may still read the identity they were given.
      auto kept = std::make_shared<UserIdentity>(*now);
      // The server refused this refresh token; without it the next call stops at the check for an
      // empty token instead of sending it again.
      kept->RefreshToken.reset();
      SetUser(kept);
      content::StorageHelper::WriteUserIdentity(*kept);
      co_return isAutoRefresh;
    }
    // Set before the handling, so that the code after the catch can tell a failed request from a
    // failed list download.
    renewed = true;
    auto handle = HandleVolatileTokenAsync(std::move(token), std::nullopt, RenewalError, {}, answeredAt, user);
    co_await handle;
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  app::ErrorReport::Report(failure);
  // New tokens kept while a list failed: the user goes on with them.
  if (renewed) {
    // The old identity was never altered, so its token can be compared: if it holds A and the
    // current user B, HandleAuthToken kept the new tokens before the failure, and the renewal
    // counts as done even when the flag is false.
    auto now = IdentityEvents::CurrentUser();
    if (now && now->Id == user->Id && now->AccessToken != user->AccessToken) co_return true;
  }
  co_return isAutoRefresh;
}

engine::Task<void> RefreshExperienceListAsync() {
  // The samples state keeps its list: no renewal or download is started.
  if (IdentityEvents::State() == app::ApplicationState::Samples) co_return;
  auto refresh = RefreshTokenAsync(false);
  if (!co_await refresh) co_return;
  // Read again after the renewal, which replaces the user object; an identity taken earlier would
  // hold the old tokens.
  auto list = GetAvailableExperiencesAsync(IdentityEvents::CurrentUser());
  std::vector<content::ExperienceMetadataLanguages> experiences = co_await list;
  auto update = app::Statics::Queries().UpdateLocalTablesAndCleanExperiencesAsync(std::move(experiences), false);
  co_await update;
}

void ResetForTests() { RenewalLock() = std::make_shared<engine::AsyncSemaphore>(1, 1); }

void Logout(bool cleanUser, std::optional<std::string> errorMessage) {
  // The usage report needs the name of the user, so it comes before the user is cleared. Without
  // cleanUser both the report and the removal of preferences are skipped, as for an expired token.
  if (cleanUser) {
    auto user = IdentityEvents::CurrentUser();
    if (user && !user->Id.empty()) app::UsageReport::SignIn(app::SignInActivity::Logout, user->DisplayName);
    content::StorageHelper::DeleteNecessaryLogoutSecurePreferences();
  }
  SetUser(nullptr);
  // Raised after the user is cleared, so listeners run with the sign-out already made; the
  // message, if there is one, gives the reason.
  IdentityEvents::LoggedOut().Invoke(std::move(errorMessage));
}

}  // namespace identity::AuthenticationHelper
