#pragma once
// Validates a downloaded document before it is launched with an access code:
// unique tag ids, the media of slide-show and 3D tags, unique resource names,
// the sky media of the worlds; the first problem found is shown and reported.
#include <string>

#include "model/ExperienceEssentials.h"
#include "model/Metadata.h"

namespace model {

// The entries of the error catalogue that the check shows.
enum class CheckerError {
  DuplicateTopicError,
  SlidesMediaMissing,
  Object3DTargetMissing,
  DuplicateResourceError,
  WorldMediaMissing,
};

// Where the check shows and reports a problem (the application: the
// launch-error page and the error reports).
class IExperienceCheckHost {
 public:
  virtual ~IExperienceCheckHost() = default;
  // The localized headline of the catalogue entry.
  virtual std::string ErrorMessage(CheckerError error) = 0;
  // Shows the entry on the launch-error page.
  virtual void DisplayError(CheckerError error) = 0;
  // One error report, without a stack trace.
  virtual void Report(const std::string& message) = 0;
};

struct ExperienceChecker {
  // True when the document may be launched. A world list that cannot be
  // indexed by id fails with WorldIndexException, showing nothing.
  static bool Check(const ExperienceEssentials& document, IExperienceCheckHost& host);

  static bool CheckValidTagIds(const ExperienceEssentials& document, const WorldSet& reachable,
                               IExperienceCheckHost& host);
  static bool CheckEmptyMedias(const ExperienceEssentials& document, const WorldSet& reachable,
                               IExperienceCheckHost& host);
  static bool CheckValidResourceIds(const ExperienceEssentials& document, IExperienceCheckHost& host);
  static bool CheckWorldMedia(const ExperienceEssentials& document, const WorldSet& reachable,
                              IExperienceCheckHost& host);
  // Shows and reports one problem; always false.
  static bool NotValid(CheckerError error, const ExperienceEssentials& document, IExperienceCheckHost& host);
};

}  // namespace model
