/*
 * Walks an experience's scenes and tags to report the media they name, compares two versions of
 * its document for changes, and follows doors to other experiences. The media walk is layered: the
 * experience visitor wraps the scene visitor, which wraps the tag visitor, each adding the world
 * or tag it knows. The preload set and the used-media change check are both built on that walk, so
 * a medium it doesn't report is invisible to them. The door walk gets its documents from a
 * replaceable source, the one piece of shared state here, guarded by a mutex.
 */
#include "content/download/ExperienceHelper.h"

#include <stdexcept>
#include <unordered_set>

#include "common/Config.h"
#include "common/Shell.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/storage/StorageHelper.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DoorDestination.h"
#include "model/ResourceManifest.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace content {

using model::ResourceType;

namespace ExperienceHelper {

namespace {

// A world type without a case gives no type, yet the scene walk still reports its media name, so
// visitors must be ready for a name with an empty type.
std::optional<ResourceType> WorldMediaType(model::TopicWorld::WorldTypeEnum t) {
  switch (t) {
    case model::TopicWorld::WorldTypeEnum::Pic360: return ResourceType::Pic360;
    case model::TopicWorld::WorldTypeEnum::Video360: return ResourceType::Video360;
    default: return std::nullopt;
  }
}

// Audio has no case because such a tag reports only its sound, whose type the tag walk supplies
// itself.
std::optional<ResourceType> TagMediaType(model::Topic::TopicTypeEnum t) {
  using T = model::Topic::TopicTypeEnum;
  switch (t) {
    case T::Info:
    case T::Image2D:
    case T::QCM:
    case T::Marker: return ResourceType::Pic2D;
    case T::Video2D: return ResourceType::Video2D;
    case T::Slides2D: return ResourceType::Slideshow;
    case T::Object3D: return ResourceType::Object3D;
    default: return std::nullopt;
  }
}

// Function-local statics are built on first use, so the source can be set during static
// initialisation of another file.
std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}
DocumentSource& Source() {
  static DocumentSource source;
  return source;
}

// Online: the server's copy; offline: the stored one.
engine::Task<std::shared_ptr<model::ExperienceEssentials>> DefaultDocument(std::string experienceId,
                                                                           std::string language) {
  // With no session at all the experience counts as online; only offline mode, or a session that
  // reports itself offline, leads to the stored copy.
  const bool online = !identity::HttpClientHelpers::IsOfflineMode() &&
                      (!app::Shell::Session() || app::Shell::Session()->IsOnline());
  if (online) {
    // The coroutine frame holds the helper until the fetch has ended; the helper's own tasks
    // depend on it staying alive across their awaits.
    auto helper = std::make_shared<ExperienceDownloaderHelper>(experienceId, language);
    auto fetch = helper->DownloadExperienceEssentials(std::nullopt);
    co_return co_await fetch;
  }
  auto read = StorageHelper::ReadExperienceDataAsync(experienceId, language, true);
  co_return co_await read;
}

}  // namespace

// Reports experience-level media with a null world and tag, then those of each world. A null
// accessibleWorlds means the reachable scenes are computed here. Names are passed on even when
// absent, and a medium used twice is reported twice, so filtering and deduplication belong to the
// visitor.
void IterateOverExperienceMedias(const ExperienceVisitor& visitor, const model::Experience& experience,
                                 const model::WorldSet* accessibleWorlds) {
  visitor(experience.Sound, ResourceType::Sound, nullptr, nullptr);
  visitor(experience.Logo, ResourceType::Pic2D, nullptr, nullptr);
  if (experience.LoadingScreen) visitor(experience.LoadingScreen->MediaId, ResourceType::Pic360, nullptr, nullptr);
  // Declared outside the branch because accessibleWorlds may point to it during the loop below.
  model::WorldSet reachable;
  if (!accessibleWorlds) {
    reachable = model::Metadata::GetReachableScenes(&experience, false);
    accessibleWorlds = &reachable;
  }
  for (const auto& world : *accessibleWorlds) {
    const model::TopicWorld* w = world.get();
    IterateOverSceneMedias(
        [&](const std::optional<std::string>& name, std::optional<ResourceType> type, const model::Topic* tag) {
          visitor(name, type, w, tag);
        },
        *w);
  }
}

void IterateOverSceneMedias(const SceneVisitor& visitor, const model::TopicWorld& scene) {
  visitor(scene.Media, WorldMediaType(scene.Type), nullptr);
  visitor(scene.Sound, ResourceType::Sound, nullptr);
  if (!scene.Topics) return;
  for (const auto& tag : *scene.Topics) {
    if (!tag) continue;
    const model::Topic* t = tag.get();
    IterateOverTagMedias(
        [&](const std::optional<std::string>& name, std::optional<ResourceType> type) { visitor(name, type, t); }, *t);
  }
}

// Which fields are reported depends on the tag type: an Image2D tag with a sound set, for
// instance, reports its media alone. A quiz adds one sound per answer.
void IterateOverTagMedias(const TagVisitor& visitor, const model::Topic& tag) {
  using T = model::Topic::TopicTypeEnum;
  const auto type = TagMediaType(tag.Type);
  switch (tag.Type) {
    case T::Info:
    case T::Slides2D:
    case T::Marker:
      visitor(tag.Media, type);
      visitor(tag.Sound, ResourceType::Sound);
      break;
    case T::Image2D:
    case T::Video2D:
    case T::Object3D: visitor(tag.Media, type); break;
    case T::QCM:
      visitor(tag.Media, ResourceType::Pic2D);
      visitor(tag.Sound, ResourceType::Sound);
      if (auto* quiz = dynamic_cast<const model::ExerciseTag*>(&tag))
        for (const auto& a : quiz->Answers) visitor(a.Sound, ResourceType::Sound);
      break;
    case T::Audio: visitor(tag.Sound, ResourceType::Sound); break;
    default: break;
  }
}

// Picks the media worth loading ahead: 3D objects, and flat images when the setting is on. Sounds,
// videos and 360 pictures are left out. The set merges repeats, so an object used by three tags
// appears once.
std::set<std::pair<ResourceType, std::string>> GetMediasToLoad(const model::Experience& experience,
                                                               const model::ResourceManifest* resourceManifest,
                                                               const model::WorldSet& reachableWorlds) {
  std::set<std::pair<ResourceType, std::string>> out;
  auto settings = app::Config::settings();
  // Missing settings count as image preloading switched off.
  const bool preloadImages = settings && settings->PreloadImages;
  IterateOverExperienceMedias(
      [&](const std::optional<std::string>& name, std::optional<ResourceType> type, const model::TopicWorld* world,
          const model::Topic*) {
        // The null world test drops the experience's own sound, logo and loading screen.
        if (!world || !reachableWorlds.contains(world->Id) || !name || name->empty() || !type) return;
        if (*type == ResourceType::Object3D) {
          out.emplace(ResourceType::Object3D, *name);
        } else if (*type == ResourceType::Pic2D && preloadImages) {
          std::shared_ptr<model::Resource> r;
          if (resourceManifest) {
            const auto& index = resourceManifest->ResourcesById();
            if (auto it = index.find(*name); it != index.end()) r = it->second;
          }
          // An image the manifest doesn't list is kept; only one known to be a GIF is excluded.
          if (!r || r->SubType != model::ResourceSubType::Gif) out.emplace(ResourceType::Pic2D, *name);
        }
      },
      experience, &reachableWorlds);
  return out;
}

// Compares whole seconds, so a difference below one second is no update: 25,000,000 and 29,000,000
// ticks both truncate to 20,000,000, while 30,000,000 is newer. A document without an experience
// gives false, which leaves the decision to the callers' hash comparison.
bool IsExperienceUpdated(const model::ExperienceEssentials& e, const model::ExperienceEssentials& previous) {
  if (!e.Experience || !previous.Experience) return false;
  constexpr std::int64_t second = 10'000'000;
  return DateTimeUtils::Truncate(e.Experience->ChangedDate, second) >
         DateTimeUtils::Truncate(previous.Experience->ChangedDate, second);
}

// Indexes one manifest list by resource name. A list that is present but null gives an empty map,
// whereas an absent manifest or list throws. Unnamed resources share the key "", so two of them
// throw as duplicates.
std::map<std::string, std::shared_ptr<model::Resource>> GetTypedResourceDict(const model::ExperienceEssentials& e,
                                                                              const std::string& mediaName) {
  if (!e.ResourceManifest) throw std::invalid_argument("The document has no resource manifest");
  for (const auto& [key, list] : e.ResourceManifest->Resources) {
    if (key != mediaName) continue;
    std::map<std::string, std::shared_ptr<model::Resource>> out;
    if (!list) return out;
    for (const auto& r : *list) {
      if (!r) continue;
      if (!out.emplace(r->Name.value_or(""), r).second)
        throw std::invalid_argument("The manifest lists " + r->Name.value_or("") + " twice under " + key);
    }
    return out;
  }
  throw std::invalid_argument("The new manifest has no list " + mediaName);
}

// Reports a change when the date is newer, or when a medium the new experience uses has a
// different hash. A resource that is gone from the new manifest, or changed but unused in
// reachable scenes, doesn't count.
bool IsExperienceEssentialsChanged(const model::ExperienceEssentials& e, const model::ExperienceEssentials& previous) {
  if (IsExperienceUpdated(e, previous)) return true;
  std::unordered_set<std::string> used;
  if (e.Experience)
    IterateOverExperienceMedias(
        [&](const std::optional<std::string>& name, std::optional<ResourceType>, const model::TopicWorld*,
            const model::Topic*) {
          if (name) used.insert(*name);
        },
        *e.Experience, nullptr);
  if (!previous.ResourceManifest) return false;
  for (const auto& [key, list] : previous.ResourceManifest->Resources) {
    // Looked up before the null check, so a list name missing from the new manifest throws even if
    // the previous list was null.
    auto fresh = GetTypedResourceDict(e, key);
    if (!list) continue;
    for (const auto& r : *list) {
      if (!r || !r->Name) continue;
      auto it = fresh.find(*r->Name);
      if (it != fresh.end() && it->second->Hash != r->Hash && used.count(*r->Name)) return true;
    }
  }
  return false;
}

// Stricter than the check above: usage is ignored, and additions and removals count too. The size
// comparison catches an added resource; the lookup catches a swap that keeps the size, such as {a,
// b} becoming {a, c}.
bool IsExperienceEssentialsChangedCheckAllMedias(const model::ExperienceEssentials& e,
                                                 const model::ExperienceEssentials& previous) {
  if (IsExperienceUpdated(e, previous)) return true;
  if (!previous.ResourceManifest) return false;
  for (const auto& [key, list] : previous.ResourceManifest->Resources) {
    auto fresh = GetTypedResourceDict(e, key);
    const size_t count = list ? list->size() : 0;
    if (fresh.size() != count) return true;
    if (!list) continue;
    for (const auto& r : *list) {
      if (!r) continue;
      auto it = fresh.find(r->Name.value_or(""));
      if (it == fresh.end() || it->second->Hash != r->Hash) return true;
    }
  }
  return false;
}

// An empty source brings back the default one.
void SetDocumentSource(DocumentSource source) {
  std::lock_guard lock(SourceMutex());
  Source() = std::move(source);
}

// Records in external which experiences the doors lead to, depth first. maxDepth counts door
// steps: with A leading to B and B to C, a depth of 1 fetches and records B but doesn't look at
// B's doors. The caller must keep external alive until the task ends.
engine::Task<void> GetReachableExperienceIdsAsync(std::shared_ptr<model::ExperienceEssentials> essentials,
                                                  model::ExternalExperiences* external, int maxDepth) {
  if (maxDepth <= 0 || !essentials || !essentials->Experience || !external) co_return;
  DocumentSource source;
  {
    // Copied so that the lock is released before the first await; each nested walk takes its own
    // copy.
    std::lock_guard lock(SourceMutex());
    source = Source();
  }
  if (!source) source = DefaultDocument;
  if (!essentials->Experience->Worlds) co_return;
  for (const auto& world : *essentials->Experience->Worlds) {
    if (!world || !world->Topics) continue;
    for (const auto& tag : *world->Topics) {
      auto* door = tag ? dynamic_cast<const model::DoorDestinationExperience*>(tag->ToDestination.get()) : nullptr;
      if (!door || !door->Id) continue;
      model::ExternalExperiences::Key key{*door->Id, door->Language.value_or("")};
      // The language is part of the key, so one id in two languages is fetched twice. Failed keys
      // are skipped as well, so they aren't retried.
      if (external->reachableExperiences.count(key) || external->unreachableExperiences.count(key)) continue;
      try {
        auto fetch = source(key.first, key.second);
        auto doc = co_await fetch;
        if (!doc) throw std::runtime_error("No document for experience " + key.first);
        // Recorded before the nested walk, which is what stops experiences whose doors lead to
        // each other from recursing.
        external->reachableExperiences.insert(key);
        auto walk = GetReachableExperienceIdsAsync(doc, external, maxDepth - 1);
        co_await walk;
      } catch (...) {
        // A failed fetch marks only this destination; the loop goes on with the next door.
        external->unreachableExperiences.insert(key);
      }
    }
  }
}

}  // namespace ExperienceHelper

namespace DateTimeUtils {
// Rounds down to a multiple of resolution, in ticks, and keeps the date's kind. A resolution of
// zero or less returns the date unchanged, which also avoids a division by zero.
engine::json::DateTime Truncate(const engine::json::DateTime& date, std::int64_t resolution) {
  if (resolution <= 0) return date;
  return engine::json::DateTime(date.Ticks() - date.Ticks() % resolution, date.Kind());
}
}  // namespace DateTimeUtils

}  // namespace content
