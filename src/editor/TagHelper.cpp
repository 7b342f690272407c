/*
 * Creates tags in a common starting state and computes the size of slide pictures. The picture
 * size is found in two steps: proportions from the texture, then the tag's own size.
 */
#include "editor/TagHelper.h"

#include <algorithm>

#include "engine/render/Texture2D.h"

namespace editor::TagHelper {

using Type = model::Topic::TopicTypeEnum;

std::shared_ptr<model::Topic> CreateDefaultTopic(Type type) {
  std::shared_ptr<model::Topic> topic;
  // The subtype must be chosen at creation, as later code reaches its extra fields, such as a
  // quiz's answers, by a dynamic cast.
  if (type == Type::QCM) topic = std::make_shared<model::ExerciseTag>();
  else if (type == Type::Object3D) topic = std::make_shared<model::Object3DTag>();
  else topic = std::make_shared<model::Topic>(type);
  // Set for the subtypes too, which are constructed without being given the type.
  topic->Type = type;
  SetDefaultValues(*topic);
  return topic;
}

// Overwrites whatever the tag held, the id included, so it must run before a tag gets its own
// values. Type and name are not assigned here.
void SetDefaultValues(model::Topic& t) {
  t.Id = "";
  t.Caption = "";
  t.Color = "#14dbc0";
  t.Position = model::Point3D{0, 0, 0};
  t.Rotation = model::Point3D{0, 0, 0};
  t.Scale = model::Point3D{1, 1, 1};
  t.Size = model::Point3D{1, 1, 0};
  t.DependsOn = model::StringSet{};
  t.DiesAfter = model::StringSet{};
  // Present with default contents, unlike AnimateOnStart below, which is left without a value.
  t.Rules.emplace();
  t.SlideSequence.emplace();
  t.Content = model::Topic::TopicContent{};
  t.Volume = 1.0f;
  t.HasBubble = true;
  t.IsOpened = false;
  t.AnimateOnStart.reset();
  t.IsBordered = true;
  t.IsRotationAuto = true;
  t.IsRotating = false;
  t.KeepsProportion = true;
  t.IsTransparent = true;
  t.IsInvisible = false;
  t.IsStarable = false;
  t.CanRetry = true;
  t.ShowOutputText = true;
  t.AllowAnalysis = false;
}

std::pair<float, float> GetSlideShowPictureUnscaledDimensions(const engine::Texture2D* texture, const model::Topic& topic) {
  if (!topic.KeepsProportion || !texture) return {1, 1};
  const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  const float m = std::max(w, h);
  // An empty picture has no proportion to keep.
  if (!(m > 0)) return {1, 1};
  // A 1920 x 1080 picture gives (1, 0.5625).
  return {w / m, h / m};
}

std::pair<float, float> GetSlideShowPictureDimensions(const engine::Texture2D* texture, const model::Topic& topic) {
  const auto [w, h] = GetSlideShowPictureUnscaledDimensions(texture, topic);
  const float sx = topic.Size ? static_cast<float>(topic.Size->X) : 1;
  const float sy = topic.Size ? static_cast<float>(topic.Size->Y) : 1;
  // With a Size of 2 by 2 that picture becomes 2 by 1.125; without kept proportions it fills the
  // whole 2 by 2.
  return {w * sx, h * sy};
}

}  // namespace editor::TagHelper
