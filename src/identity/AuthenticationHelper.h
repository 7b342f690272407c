#pragma once
// User sign-in: password and access-code grants to the token endpoint, the dispatch of a token
// answer by its kind, the automatic sign-in at start, token renewal, the experience list and
// sign-out. The service holds no state of its own: the signed-in user belongs to the shell, which
// it reads through IdentityEvents' view and changes only by raising IdentityEvents. Main thread.
//
// Safe forms:
//  - renewals of the user token are serialized: a renewal started while another runs waits for
//    it and then uses the refresh token that one brought, so two overlapping renewals never spend
//    the same refresh token (the server refuses the second, which used to drop the new token);
//  - a token's lifetime counts from the moment its answer arrived, not from the end of the list
//    update that follows;
//  - every value of a token request body is percent-encoded, the device id included;
//  - tokens, passwords and access codes are never written to the log, reports or telemetry.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Task.h"
#include "identity/Error.h"
#include "identity/Identity.h"

namespace content {
struct ExperienceMetadataLanguages;
}
namespace model {
class ExperienceEssentials;
}

namespace identity::AuthenticationHelper {

using OnError = std::function<void(AuthenticationErrors)>;
using UpdateMessage = std::function<void(const std::optional<std::string>&)>;

inline constexpr const char* ClientId = "morvel_player";

// The three request bodies (form-encoded).
std::string PasswordBody(const std::string& username, const std::string& password);
std::string CodeBody(const std::string& code);
std::string RefreshBody(const std::string& refreshToken);

// Password sign-in; failures never reach the caller (onError tells them).
engine::Task<void> LoginCredentialsAsync(std::string username, std::string password, bool stayLogged, OnError onError,
                                         UpdateMessage updateMessage);
// Access-code sign-in; failures never reach the caller.
engine::Task<void> LoginCodeAsync(std::string code, OnError onError, UpdateMessage updateMessage,
                                  std::optional<bool> stayLoggedIn = std::nullopt);
engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken = true, bool returnToLanding = false,
                                     bool logBackAfterCode = false);
// Renews the signed-in user's tokens; whether to go on with the user.
engine::Task<bool> RefreshTokenAsync(bool isAutoRefresh);
engine::Task<void> RefreshExperienceListAsync();
// Clears the signed-in user (and, when cleanUser, the stored sign-in), then the shell shows its
// main state with the message.
void Logout(bool cleanUser, std::optional<std::string> errorMessage = std::nullopt);

engine::Task<std::vector<content::ExperienceMetadataLanguages>> GetAvailableExperiencesAsync(
    std::shared_ptr<UserIdentity> user);
// Workspace id to name; the ids stand in for the names when the list cannot be had. Never fails.
engine::Task<std::map<std::string, std::string>> GetGroupNames(std::shared_ptr<UserIdentity> user);
bool IsAuthTokenExpired(const Identity* identity);
bool CheckValidToken(const std::optional<Token>& token, const OnError& onError);
// answeredAt: when the token answer arrived.
// renewing: the signed-in user whose renewal brought the token (none for a sign-in).
engine::Task<bool> HandleVolatileTokenAsync(Token token, std::optional<std::string> code, OnError onError,
                                            UpdateMessage updateMessage, engine::Clock::TimePoint answeredAt,
                                            std::shared_ptr<UserIdentity> renewing = nullptr);
engine::Task<bool> HandleCredentialsTokenAsync(Token token, OnError onError, UpdateMessage updateMessage,
                                               engine::Clock::TimePoint answeredAt);
// For a renewal (renewing set), the new tokens replace the spent ones at once, whatever the
// lists then do, and the handling stops (false) when that user is no longer the signed-in one
// after a wait (signed out, or another user signed in meanwhile).
engine::Task<bool> HandleAuthToken(Token token, UpdateMessage updateMessage, engine::Clock::TimePoint answeredAt,
                                   std::shared_ptr<UserIdentity> renewing = nullptr);
engine::Task<bool> HandleLaunchExperienceToken(Token token, std::string code);
engine::Task<bool> HandleLaunchxAPIAuthenticationToken(Token token, std::string code);
engine::Task<bool> LaunchExperience(Token token, std::string code, int launchType);
void LaunchAndStoreExperience(std::shared_ptr<model::ExperienceEssentials> document, const Token& token, int launchType);
void AskToStayLogged();
std::optional<std::string> GetxAPIUserId(const std::optional<engine::json::Json>& context);
std::optional<std::string> GetxAPIUserName(const std::optional<engine::json::Json>& context);
// A fresh renewal lock (tests).
void ResetForTests();
// The AuthenticationErrors value of a token answer's "error" (exact name or number).
std::optional<AuthenticationErrors> ParseError(const std::string& text);

}  // namespace identity::AuthenticationHelper
