/*
 * Builds the field lists and config objects that EditConfig.h declares. Both For factories switch
 * on a document enum and hand the caller sole ownership of a fresh config, and Fields then asks
 * that config about each option.
 */
#include "editor/EditConfig.h"

#include <stdexcept>

namespace editor {

std::vector<EditConfig::FieldConfig> TagConfig::Fields() const {
  // Each call is virtual, so a subtype's override answers where there is one. For a DoorTagConfig
  // the entries at indexes 0, 1, 7 and 8 come back editable and the other eleven do not.
  return {HasBubble(),  IsOpened(),   AnimateOnStart(), IsRotating(),     IsBordered(),
          IsTransparent(), IsControlsHidden(), IsStarable(), IsInvisible(), CanRetry(),
          CanRevive(),  AmbientSound(), ShowOutputText(), AllowAnalysis(), Media()};
}

std::unique_ptr<TagConfig> TagConfig::For(model::Topic::TopicTypeEnum type) {
  using T = model::Topic::TopicTypeEnum;
  switch (type) {
    case T::Door: return std::make_unique<DoorTagConfig>();
    case T::Info: return std::make_unique<InfoTagConfig>();
    case T::Image2D: return std::make_unique<Image2DTagConfig>();
    case T::Video2D: return std::make_unique<Video2DTagConfig>();
    case T::Slides2D: return std::make_unique<Slides2DTagConfig>();
    case T::Object3D: return std::make_unique<Object3DTagConfig>();
    case T::QCM: return std::make_unique<QCMTagConfig>();
    case T::Mic: return std::make_unique<MicTagConfig>();
    case T::Audio: return std::make_unique<AudioTagConfig>();
    case T::Text: return std::make_unique<TextTagConfig>();
    case T::Marker: return std::make_unique<MarkerTagConfig>();
    case T::Special: return std::make_unique<SpecialTagConfig>();
  }
  // Reached for a value outside the listed cases, so a caller gets an exception instead of a null
  // config.
  throw std::invalid_argument("Unknown Topic Type: " + std::to_string(static_cast<int>(type)));
}

std::unique_ptr<SceneConfig> SceneConfig::For(model::TopicWorld::WorldTypeEnum type) {
  using W = model::TopicWorld::WorldTypeEnum;
  switch (type) {
    case W::Void: return std::make_unique<VoidSceneConfig>();
    case W::Pic360: return std::make_unique<Pic360SceneConfig>();
    case W::Video360: return std::make_unique<Vid360SceneConfig>();
  }
  // As for tags, an unlisted value throws.
  throw std::invalid_argument("Unknown world type: " + std::to_string(static_cast<int>(type)));
}

}  // namespace editor
