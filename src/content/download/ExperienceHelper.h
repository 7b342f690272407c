#pragma once
// Questions about an experience document: which media it uses and where, which media the player
// prepares before the first world, whether a server copy differs enough from the stored one to
// offer an update, and which other experiences its doors lead to. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/core/Task.h"
#include "engine/json/DateTime.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "model/Metadata.h"
#include "model/Resource.h"

namespace content {

namespace ExperienceHelper {

// (name, type or none, world or none, tag or none); names may be empty.
using ExperienceVisitor = std::function<void(const std::optional<std::string>& name, std::optional<model::ResourceType>,
                                             const model::TopicWorld*, const model::Topic*)>;
using SceneVisitor =
    std::function<void(const std::optional<std::string>& name, std::optional<model::ResourceType>, const model::Topic*)>;
using TagVisitor = std::function<void(const std::optional<std::string>& name, std::optional<model::ResourceType>)>;

// accessibleWorlds none: the worlds reachable from the start.
void IterateOverExperienceMedias(const ExperienceVisitor& visitor, const model::Experience& experience,
                                 const model::WorldSet* accessibleWorlds);
void IterateOverSceneMedias(const SceneVisitor& visitor, const model::TopicWorld& scene);
void IterateOverTagMedias(const TagVisitor& visitor, const model::Topic& tag);

std::set<std::pair<model::ResourceType, std::string>> GetMediasToLoad(const model::Experience& experience,
                                                                      const model::ResourceManifest* resourceManifest,
                                                                      const model::WorldSet& reachableWorlds);

bool IsExperienceUpdated(const model::ExperienceEssentials& experienceEssentials,
                         const model::ExperienceEssentials& previousExperienceEssentials);
// A stored manifest key the new manifest lacks, or a name twice under one key: std::invalid_argument.
bool IsExperienceEssentialsChanged(const model::ExperienceEssentials& experienceEssentials,
                                   const model::ExperienceEssentials& previousExperienceEssentials);
bool IsExperienceEssentialsChangedCheckAllMedias(const model::ExperienceEssentials& experienceEssentials,
                                                 const model::ExperienceEssentials& previousExperienceEssentials);
std::map<std::string, std::shared_ptr<model::Resource>> GetTypedResourceDict(
    const model::ExperienceEssentials& experienceEssentials, const std::string& mediaName);

// How a linked experience's document is obtained (online: fetched; offline: the stored copy).
// Tests and callers without a network replace it.
using DocumentSource = std::function<engine::Task<std::shared_ptr<model::ExperienceEssentials>>(
    std::string experienceId, std::string language)>;
void SetDocumentSource(DocumentSource source);
engine::Task<void> GetReachableExperienceIdsAsync(std::shared_ptr<model::ExperienceEssentials> experienceEssentials,
                                                  model::ExternalExperiences* externalExperiences, int maxDepth);

}  // namespace ExperienceHelper

namespace DateTimeUtils {
engine::json::DateTime Truncate(const engine::json::DateTime& date, std::int64_t resolution);
}

}  // namespace content
