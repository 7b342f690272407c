#pragma once
// A world (scene): a 360-degree picture, a 360-degree video or a void scene
// with its tags. Equal by Id.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Point3D.h"
#include "model/Topic.h"

namespace model {

using TopicList = std::vector<std::shared_ptr<Topic>>;

class TopicWorld {
 public:
  enum class WorldTypeEnum : std::int32_t { Void = 0, Pic360 = 1, Video360 = 2 };

  TopicWorld() = default;
  explicit TopicWorld(WorldTypeEnum type) : Type(type) {}

  // Id "", the grey gradient, no rotation, full volumes, and the given tags
  // (a new empty list when none).
  static std::shared_ptr<TopicWorld> CreateDefault(WorldTypeEnum type, std::optional<TopicList> topics = std::nullopt);

  std::string Id;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<TopicList> Topics;
  bool IsFinal = false;
  bool IsSuccess = false;
  bool IsFailure = false;
  std::optional<std::string> Media;
  std::optional<std::string> Sound;
  std::optional<float> VideoVolume;
  std::optional<float> SoundVolume;
  WorldTypeEnum Type = WorldTypeEnum::Void;
  std::optional<Point3D> Rotation;
  bool Loop = false;
  bool SoundLoop = false;
  std::optional<std::string> Color;
  std::optional<std::string> SecondColor;
  std::optional<std::string> TextNarration;
  std::optional<std::string> Scenario;
  float ForceCamAngle = 0;
  bool ForceCam = false;
  std::optional<bool> Replayable;
  std::optional<std::string> HeatMapFromScene;

  bool operator==(const TopicWorld& other) const { return Id == other.Id; }

  template <class Self = void>
  static auto JsonMembers();
};

using WorldList = std::vector<std::shared_ptr<TopicWorld>>;

}  // namespace model

template <>
struct std::hash<model::TopicWorld> {
  std::size_t operator()(const model::TopicWorld& w) const noexcept { return std::hash<std::string>{}(w.Id); }
};
