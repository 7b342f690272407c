#pragma once
// The edition server's patch endpoint as the fake web service serves it: it checks the request's
// form strictly (every required member, the operation and target kinds by name, the ids a target
// kind needs) and applies the operations, in order, to the stored document.
#include <string>

#include <nlohmann/json.hpp>

namespace testing_support {

struct PatchOutcome {
  int status = 200;
  std::string body;  // the patched experience on success, else {"error": ...}
};

// The request's "experienceId", or "" when the body is not a readable request.
std::string PatchRequestExperienceId(const std::string& requestBody);
// Applies requestBody to document ({"experience": ..., ...}), changed only on success. 400 for a
// malformed request, 409 when a target world or tag is not in the document.
PatchOutcome ApplyPatchRequest(const std::string& requestBody, nlohmann::ordered_json& document);

}  // namespace testing_support
