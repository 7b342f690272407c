#pragma once
// The editor's document services: the push of the pending operations, the lookup of original
// objects, the display simplification, and the generic property setter of tags and scenes.
#include <memory>
#include <string>
#include <vector>

#include "editor/IEditableTag.h"
#include "editor/PatchHelper.h"
#include "engine/core/Task.h"
#include "model/ExperienceEssentials.h"
#include "model/PatchRequest.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace editor {

class EditWorldScript;

namespace EditHelper {

// What a push that the server accepted (2xx) left behind. The sent operations are done whatever
// it says: the server applied them.
enum class PushOutcome {
  Stored,        // the answer replaced the original copy's experience and was written to the device
  BadAnswer,     // the answer was unreadable or named another experience: nothing was stored
  WriteFailed,   // the answer is in memory but could not be written to the device (reported)
};

// Posts one patch request with these operations for experienceData's experience, as the
// signed-in user, who must have the edit right on its workspace. 409 throws ConflictException,
// another refused status PatchException; offline and network failures throw their errors.
engine::Task<PushOutcome> PatchExperienceAsync(std::vector<std::shared_ptr<model::PatchOperation>> pendingChanges,
                                               std::shared_ptr<model::ExperienceEssentials> experienceData);
// The request body a push sends.
std::string PatchRequestText(const std::vector<std::shared_ptr<model::PatchOperation>>& pendingChanges,
                             const std::string& experienceId);

// The original copy's world or topic with the same id; throws "No corresponding original world
// found." / "No corresponding original topic found.".
std::shared_ptr<model::TopicWorld> GetCorrespondingOriginalWorld(const model::TopicWorld& world);
std::shared_ptr<model::Topic> GetCorrespondingOriginalTopic(const model::Topic& topic,
                                                            const model::TopicWorld& originalWorld);

// Display simplification: every tag visible, static and grabbable; no world sound.
void InitializeVisualWorldData(model::TopicWorld& world);
void InitializeVisualTopicData(model::Topic& topic);

namespace detail {
// The steps after the original was changed (display copy, operation, redraw, telemetry).
void TagPropertyChanged(IEditableTag& topicScript, const std::string& propertyName, engine::json::Json newValue,
                        engine::json::Json currentValue, bool needsRedraw);
void ScenePropertyChanged(EditWorldScript& worldScript, const std::string& propertyName, engine::json::Json newValue,
                          engine::json::Json currentValue, bool needsRedraw);
bool InEditor();
}  // namespace detail

// Changes one field of a tag's original topic and records it: fieldSetter(Topic&, value),
// fieldGetter(const Topic&) -> value. Nothing outside the editor.
template <class V, class Setter, class Getter>
void SetProperty(IEditableTag* topicScript, const std::string& propertyName, Setter fieldSetter, Getter fieldGetter,
                 const V& newValue, bool needsRedraw) {
  if (!detail::InEditor() || !topicScript || !topicScript->OriginalTopic()) return;
  model::Topic& original = *topicScript->OriginalTopic();
  auto current = fieldGetter(static_cast<const model::Topic&>(original));
  engine::json::Json currentJson = PatchHelper::ToJToken(current);
  fieldSetter(original, newValue);
  detail::TagPropertyChanged(*topicScript, propertyName, PatchHelper::ToJToken(newValue), std::move(currentJson),
                             needsRedraw);
}

// The same for a scene: fieldSetter(TopicWorld&, value), fieldGetter(const TopicWorld&).
template <class V, class Setter, class Getter>
void SetProperty(EditWorldScript* worldScript, const std::string& propertyName, Setter fieldSetter, Getter fieldGetter,
                 const V& newValue, bool needsRedraw);

}  // namespace EditHelper
}  // namespace editor

#include "editor/EditWorldScript.h"

template <class V, class Setter, class Getter>
void editor::EditHelper::SetProperty(EditWorldScript* worldScript, const std::string& propertyName, Setter fieldSetter,
                                     Getter fieldGetter, const V& newValue, bool needsRedraw) {
  if (!detail::InEditor() || !worldScript || !worldScript->OriginalWorld) return;
  model::TopicWorld& original = *worldScript->OriginalWorld;
  auto current = fieldGetter(static_cast<const model::TopicWorld&>(original));
  engine::json::Json currentJson = PatchHelper::ToJToken(current);
  fieldSetter(original, newValue);
  detail::ScenePropertyChanged(*worldScript, propertyName, PatchHelper::ToJToken(newValue), std::move(currentJson),
                               needsRedraw);
}
