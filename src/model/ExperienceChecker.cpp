/*
 * Runs four checks on a document in a fixed order and stops at the first that fails, so one call
 * of Check shows at most one error. The set of reachable worlds is built once and shared by the
 * tag, tag media and world media checks, while the resource check goes through the whole manifest.
 * Each failure passes through NotValid, whose false result travels straight back to the caller of
 * Check.
 */
#include "model/ExperienceChecker.h"

#include "engine/core/Log.h"

namespace model {
namespace {

bool IsEmpty(const std::optional<std::string>& s) { return !s || s->empty(); }

}  // namespace

bool ExperienceChecker::Check(const ExperienceEssentials& document, IExperienceCheckHost& host) {
  const WorldSet reachable = Metadata::GetReachableScenes(document.Experience.get(), true);
  return CheckValidTagIds(document, reachable, host) && CheckEmptyMedias(document, reachable, host) &&
         CheckValidResourceIds(document, host) && CheckWorldMedia(document, reachable, host);
}

bool ExperienceChecker::CheckValidTagIds(const ExperienceEssentials& document, const WorldSet& reachable,
                                         IExperienceCheckHost& host) {
  // One set serves all reachable worlds, so two tags with the same id clash even when they are in
  // different worlds.
  StringSet seen;
  for (const auto& world : reachable) {
    if (!world->Topics) continue;
    for (const auto& tag : *world->Topics)
      if (tag && !seen.insert(tag->Id)) return NotValid(CheckerError::DuplicateTopicError, document, host);
  }
  return true;
}

bool ExperienceChecker::CheckEmptyMedias(const ExperienceEssentials& document, const WorldSet& reachable,
                                         IExperienceCheckHost& host) {
  for (const auto& world : reachable) {
    if (!world->Topics) continue;
    for (const auto& tag : *world->Topics) {
      // An empty text counts as missing media, like no value. Tag types other than the two below
      // pass without media.
      if (!tag || !IsEmpty(tag->Media)) continue;
      if (tag->Type == Topic::TopicTypeEnum::Slides2D)
        return NotValid(CheckerError::SlidesMediaMissing, document, host);
      if (tag->Type == Topic::TopicTypeEnum::Object3D)
        return NotValid(CheckerError::Object3DTargetMissing, document, host);
    }
  }
  return true;
}

bool ExperienceChecker::CheckValidResourceIds(const ExperienceEssentials& document, IExperienceCheckHost& host) {
  if (!document.ResourceManifest) return true;
  // Declared outside the loop over the groups, so a name may occur once in the whole manifest, not
  // once per group.
  StringSet seen;
  bool seenNoName = false;
  for (const auto& [group, list] : document.ResourceManifest->Resources) {
    if (!list) continue;
    for (const auto& resource : *list) {
      if (!resource) continue;
      // Resources without a name are tracked by a flag, apart from one whose name is the empty
      // text. The first leaves seenNoName true and passes, as exchange returns the old false; the
      // second gets true and counts as a repeat.
      const bool repeated = resource->Name ? !seen.insert(*resource->Name) : std::exchange(seenNoName, true);
      if (repeated) {
        engine::Log::Error("Duplicate resource name " + resource->Name.value_or(""));
        return NotValid(CheckerError::DuplicateResourceError, document, host);
      }
    }
  }
  return true;
}

bool ExperienceChecker::CheckWorldMedia(const ExperienceEssentials& document, const WorldSet& reachable,
                                        IExperienceCheckHost& host) {
  for (const auto& world : reachable) {
    // Worlds of the other types are accepted with no media.
    const bool hasSky =
        world->Type == TopicWorld::WorldTypeEnum::Pic360 || world->Type == TopicWorld::WorldTypeEnum::Video360;
    if (hasSky && IsEmpty(world->Media)) return NotValid(CheckerError::WorldMediaMissing, document, host);
  }
  return true;
}

bool ExperienceChecker::NotValid(CheckerError error, const ExperienceEssentials& document,
                                 IExperienceCheckHost& host) {
  host.DisplayError(error);
  // A missing experience or id gives an empty text, so the report is still sent.
  const std::string id = document.Experience && document.Experience->Id ? *document.Experience->Id : "";
  host.Report("Checker validation failed on : " + id + " - " + host.ErrorMessage(error));
  return false;
}

}  // namespace model
