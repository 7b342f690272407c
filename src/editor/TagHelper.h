#pragma once
// Default values of a new tag and the size of a slide picture.
#include <memory>
#include <utility>

#include "model/Topic.h"

namespace engine {
class Texture2D;
}

namespace editor {

namespace TagHelper {

// A quiz subtype for QCM, a 3D-object subtype for Object3D (what reading the document back gives),
// a plain topic otherwise; of that type, with the defaults of SetDefaultValues.
std::shared_ptr<model::Topic> CreateDefaultTopic(model::Topic::TopicTypeEnum type);
// The values every new tag starts from, whatever its type.
void SetDefaultValues(model::Topic& topic);
// (width, height) of a slide picture before the tag's size: the longer side 1 when the tag keeps
// proportions, else (1, 1). A missing or empty (0 x 0) texture gives (1, 1).
std::pair<float, float> GetSlideShowPictureUnscaledDimensions(const engine::Texture2D* texture, const model::Topic& topic);
// The unscaled dimensions times the tag's Size X and Y (1 when it has no size).
std::pair<float, float> GetSlideShowPictureDimensions(const engine::Texture2D* texture, const model::Topic& topic);

}  // namespace TagHelper

}  // namespace editor
