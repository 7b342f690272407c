/*
 * Records edits as patch operations and pushes them to the server. The header's property setters
 * change the original object first. The detail functions here then clone it, simplify the clone
 * for display, hand it to the view and append one replace operation to the editor's
 * PendingChanges. PatchExperienceAsync posts a list of such operations and puts the server's
 * answer in place of the original experience. Originals and display copies are separate objects
 * matched by id, so an id has to survive cloning and saving.
 */
#include "editor/EditHelper.h"

#include <stdexcept>

#include "common/ErrorReport.h"
#include "common/ServerUrls.h"
#include "content/storage/StorageHelper.h"
#include "editor/CommonHelper.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditWorldScript.h"
#include "editor/PatchException.h"
#include "engine/core/Log.h"
#include "identity/AuthorizationHelper.h"
#include "identity/IdentityEvents.h"
#include "identity/Identity.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DocumentJson.h"
#include "telemetry/InsightsManager.h"

namespace editor::EditHelper {

namespace {
// Every config's media field carries this name.
constexpr const char* kMediaField = "Media";

// Swaps each entry with the same id and skips null ones; without a match the list stays as it is.
void ReplaceById(model::TopicList& topics, const std::shared_ptr<model::Topic>& topic) {
  for (auto& t : topics)
    if (t && t->Id == topic->Id) t = topic;
}
}  // namespace

// The request shares the operation objects with the caller's list, so the text shows their state
// at the moment of this call.
std::string PatchRequestText(const std::vector<std::shared_ptr<model::PatchOperation>>& pendingChanges,
                             const std::string& experienceId) {
  model::PatchRequest request;
  request.ExperienceId = experienceId;
  request.PatchOperations = pendingChanges;
  return engine::json::Write(request);
}

// The list is taken by value, so operations appended to the editor's list while the request runs
// are not part of this push. A failed check throws before anything is sent.
engine::Task<PushOutcome> PatchExperienceAsync(std::vector<std::shared_ptr<model::PatchOperation>> pendingChanges,
                                               std::shared_ptr<model::ExperienceEssentials> experienceData) {
  if (!experienceData || !experienceData->Experience || !experienceData->Experience->Id)
    throw std::invalid_argument("There is no experience to save.");
  // Copied out because the Experience object it comes from is replaced further down, while the id
  // is still needed for the device write.
  const std::string experienceId = *experienceData->Experience->Id;
  // The server checks the right too; the editor never sends for someone who may not edit.
  std::shared_ptr<identity::UserIdentity> user = identity::IdentityEvents::CurrentUser();
  if (!user) throw std::runtime_error("Saving needs a signed-in user.");
  if (!identity::AuthorizationHelper::CurrentUserCanEdit(experienceData->Experience->GroupName))
    throw std::runtime_error("The signed-in user may not edit this experience.");

  std::string body = PatchRequestText(pendingChanges, experienceId);
  std::string url = identity::ServerUrls::GetUrl(identity::ApiUrl::PatchExperience);
  auto post = identity::HttpClientHelpers::PostJsonAsync<std::string>(
      std::move(url), std::move(body), identity::TokenSourceOf(user), std::nullopt, std::nullopt, false);
  engine::HttpResponse response = co_await post;
  // On either throw experienceData is still as it was passed in, with the unsaved edits in it.
  if (!response.IsSuccessStatusCode()) {
    if (response.statusCode == 409) throw ConflictException();
    throw PatchException(response.statusCode);
  }

  // From here the server has applied the operations: whatever follows, they are done.
  std::shared_ptr<model::Experience> answer;
  // An exception leaving this point would look to the caller like a refused save, and operations
  // already applied could be sent a second time.
  try {
    answer = engine::json::Read<std::shared_ptr<model::Experience>>(response.body);
  } catch (const std::exception& e) {
    engine::Log::Error("The saved experience's answer is unreadable: {}", e.what());
  }
  // An unreadable answer leaves the pointer null and ends here too. The id comparison keeps
  // another experience from replacing the one being edited.
  if (!answer || !answer->Id || *answer->Id != experienceId) {
    engine::Log::Error("The save's answer does not hold experience {}", experienceId);
    co_return PushOutcome::BadAnswer;
  }
  // The former worlds and topics are no longer part of experienceData after this. Views that still
  // hold them have to be bound again by id, or their edits would change detached objects.
  experienceData->Experience = answer;
  PushOutcome outcome = PushOutcome::Stored;
  // A failed write does not take the answer back out of memory; it only changes the outcome.
  try {
    auto write = content::StorageHelper::WriteExperienceDataAsync(experienceId, "", experienceData);
    co_await write;
  } catch (const std::exception& e) {
    app::ErrorReport::Report(e, std::string("The saved experience could not be stored on the device"));
    outcome = PushOutcome::WriteFailed;
  }
  // Sent after a failed device write as well, since the server has the changes, but not after
  // BadAnswer, which has returned by now.
  telemetry::InsightsManager::EditorEvent(telemetry::InsightsManager::EditorEventType::Push);
  co_return outcome;
}

// Ends in the same exception when there is no editor or no loaded original, so a returned pointer
// is not null.
std::shared_ptr<model::TopicWorld> GetCorrespondingOriginalWorld(const model::TopicWorld& world) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (editor && editor->OriginalExperienceData && editor->OriginalExperienceData->Experience &&
      editor->OriginalExperienceData->Experience->Worlds)
    for (const auto& w : *editor->OriginalExperienceData->Experience->Worlds)
      if (w && w->Id == world.Id) return w;
  throw std::runtime_error("No corresponding original world found.");
}

// Searches only the given world: a topic with this id in another world counts as not found.
std::shared_ptr<model::Topic> GetCorrespondingOriginalTopic(const model::Topic& topic,
                                                            const model::TopicWorld& originalWorld) {
  if (originalWorld.Topics)
    for (const auto& t : *originalWorld.Topics)
      if (t && t->Id == topic.Id) return t;
  throw std::runtime_error("No corresponding original topic found.");
}

// Works in place, so it has to be given a clone. On an original it would erase the sound, timings,
// rules and links that copy exists to keep.
void InitializeVisualWorldData(model::TopicWorld& world) {
  world.Sound.reset();
  world.VideoVolume = 0.0f;
  if (world.Topics)
    for (const auto& topic : *world.Topics)
      if (topic) InitializeVisualTopicData(*topic);
}

void InitializeVisualTopicData(model::Topic& topic) {
  using T = model::Topic::TopicTypeEnum;
  topic.AppearsAt = 0;
  topic.DiesAt = 0;
  topic.InteractionType = model::Topic::Interaction3DObjectEnum::Move;
  topic.DependsOn = model::StringSet{};
  topic.DiesAfter = model::StringSet{};
  topic.Rules = std::vector<std::shared_ptr<model::Rule>>{};
  topic.IsStarable = false;
  topic.IsInvisible = false;
  topic.ToDestination.reset();
  topic.ToWorld.reset();
  topic.ToUrl.reset();
  // Types without a case keep IsOpened and HasBubble as the document has them.
  switch (topic.Type) {
    case T::Door:
    case T::Mic:
    case T::Audio:
    case T::Marker:
      topic.IsOpened = false;
      break;
    case T::Info:
    case T::Image2D:
    case T::Video2D:
    case T::Slides2D:
    case T::QCM:
    case T::Text:
      topic.HasBubble = true;
      break;
    case T::Object3D:
      topic.HasBubble = true;
      // With a model the document's IsOpened stays; without one there is nothing to open, so the
      // tag is shown closed.
      if (!topic.Media || topic.Media->empty()) topic.IsOpened = false;
      break;
    case T::Special:
      topic.HasBubble = true;
      if (topic.Kind == model::Topic::KindEnum::Timer) topic.IsOpened = false;
      break;
  }
}

namespace detail {

bool InEditor() { return EditExperienceScript::Current() != nullptr; }

// Must run after the original was changed, because the clone takes its values from there. For a
// volume changed from 1 to 2 the original already holds 2, so the display copy shows 2, and
// currentValue carries the 1 read beforehand.
void TagPropertyChanged(IEditableTag& topicScript, const std::string& propertyName, engine::json::Json newValue,
                        engine::json::Json currentValue, bool needsRedraw) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return;
  auto display = CommonHelper::Clone(topicScript.OriginalTopic());
  InitializeVisualTopicData(*display);
  topicScript.set_Topic(display);
  // The display world's list holds the same tag: lookups by id find the new copy.
  EditWorldScript* parent = topicScript.ParentWorld();
  if (parent && parent->World && parent->World->Topics) ReplaceById(*parent->World->Topics, display);
  // Recorded ahead of the redraw, so an exception thrown while redrawing cannot lose an edit the
  // original already contains.
  editor->PendingChanges.push_back(PatchHelper::CreateReplacePatchOperation(
      topicScript.GetTarget(), propertyName, std::move(newValue), std::move(currentValue)));
  if (needsRedraw) topicScript.Redraw();
  if (propertyName == kMediaField)
    telemetry::InsightsManager::EditorEvent(telemetry::InsightsManager::EditorEventType::UpdateMedia,
                                            parent && parent->World ? parent->World.get() : nullptr, display.get());
}

// Clones the whole world with its topics, so the display topics are replaced too, not just the
// changed field.
void ScenePropertyChanged(EditWorldScript& worldScript, const std::string& propertyName, engine::json::Json newValue,
                          engine::json::Json currentValue, bool needsRedraw) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return;
  auto display = CommonHelper::Clone(worldScript.OriginalWorld);
  InitializeVisualWorldData(*display);
  worldScript.Initialize(display);
  editor->PendingChanges.push_back(PatchHelper::CreateReplacePatchOperation(
      worldScript.GetTarget(), propertyName, std::move(newValue), std::move(currentValue)));
  // A scene is redrawn by a world change to its own id.
  if (needsRedraw) editor->ChangeWorld(display->Id);
  if (propertyName == kMediaField)
    telemetry::InsightsManager::EditorEvent(telemetry::InsightsManager::EditorEventType::UpdateMedia, display.get(),
                                            nullptr);
}

}  // namespace detail

}  // namespace editor::EditHelper
