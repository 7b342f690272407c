#pragma once
// Sign-in entry points of the shell. Until user sign-in exists there is never a stored sign-in
// to restore: the automatic sign-in signs out cleanly and leads to the main state.
#include <optional>
#include <string>

#include "engine/core/Task.h"

namespace identity::AuthenticationHelper {

// On a classroom host: shows the login page and answers false. Otherwise restores a stored
// sign-in when there is one; without one, signs out with cleaning and answers false.
engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode);
// Clears the signed-in user (and, when cleanUser, the stored sign-in), then shows the main state.
void Logout(bool cleanUser, std::optional<std::string> errorMessage);
// Renews the signed-in user's token; false when there is nothing to renew.
engine::Task<bool> RefreshTokenAsync(bool isAutoRefresh);
engine::Task<void> RefreshExperienceListAsync();

}  // namespace identity::AuthenticationHelper
