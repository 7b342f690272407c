#include "identity/CodeFormScript.h"

#include "engine/core/Log.h"

namespace identity {

engine::Routine CodeFormScript::LaunchExperienceByCode(std::string code) {
  Code = std::move(code);
  co_await engine::NextFrame();
  Submit();
}

void CodeFormScript::Submit() {
  // The access code is a credential: it stays out of the log.
  engine::Log::Info("Access-code sign-in requested");
}

}  // namespace identity
