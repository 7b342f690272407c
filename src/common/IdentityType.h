#pragma once

namespace identity {

// The kind of principal: a registered device or a signed-in user.
enum class IdentityType { AccessToken = 0, User = 1 };

}  // namespace identity
