#pragma once
// The access-code form of the code page.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace identity {

class CodeFormScript : public engine::Component {
 public:
  // The text of the form's code field.
  std::string Code;

  // Puts the code into the field, waits one frame, then submits the form.
  engine::Routine LaunchExperienceByCode(std::string code);
  // Validates the form (the sign-in with an access code).
  virtual void Submit();
};

}  // namespace identity
