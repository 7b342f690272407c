#pragma once
// One media entry of an experience. Read as an ExperienceSceneResource or an
// Object3DResource by its "type", as a plain Resource otherwise.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/TimeSpan.h"
#include "model/AnimationConfiguration.h"
#include "model/TopicWorld.h"

namespace model {

enum class ResourceType : std::int32_t {
  Pic2D = 0,
  Pic360 = 1,
  Slideshow = 2,
  Sound = 3,
  Video2D = 4,
  Video360 = 5,
  Object3D = 6,
  Gesture = 7,
  ExperienceScene = 8,
};
enum class ResourceSubType : std::int32_t { Obj = 0, Collada = 1, Glb = 2, Jpg = 3, Png = 4, Gif = 5, Fbx = 6 };
enum class ProcessingStatus : std::int32_t {
  EncodeRequested = 0,
  Encoding = 1,
  Processing = 2,
  Ready = 3,
  Error = 4,
  DeleteRequested = 5,
  Stitching = 6,
  StitchingRequested = 7,
};
enum class Gender : std::int32_t { Male = 0, Female = 1 };
enum class ResourceElement : std::int32_t { Main = 0, Fallback = 1, Thumbnail = 2, Timeline = 3, Secondary = 4, Preview = 5 };
enum class Quality : std::int32_t { HQ = 0, SD = 1 };

// The member of that exact name, or of that decimal number; nothing otherwise.
std::optional<ResourceType> ParseResourceType(const std::optional<std::string>& text);
const char* ResourceTypeName(ResourceType type);

// One picture of a slide show.
struct Slide {
  std::optional<std::string> Id;
  std::optional<std::string> Name;
  std::int64_t SizeInBytes = 0;
  std::optional<ResourceSubType> SubType;  // written as its number
  template <class Self = void>
  static auto JsonMembers();
};

class Resource {
 public:
  virtual ~Resource() = default;

  // The type name; the index sets it to its group's name. Subclasses always
  // answer their own constant.
  virtual std::optional<std::string> Type() const { return type_; }
  virtual void set_Type(std::optional<std::string> type) { type_ = std::move(type); }
  // Type as a ResourceType, remembered after the first success.
  std::optional<ResourceType> ParsedType() const;

  // The server's id, or Name when none was set.
  std::optional<std::string> Id() const { return id_ ? id_ : Name; }
  void set_Id(std::optional<std::string> id) { id_ = std::move(id); }

  std::optional<std::string> Name;  // the media name: key of the index, file name on the device
  bool IsStereo = false;
  bool Is180 = false;
  model::ProcessingStatus ProcessingStatus = ProcessingStatus::EncodeRequested;
  std::optional<std::vector<Slide>> Slides;
  std::optional<std::string> Text;
  std::optional<std::string> Language;
  Gender VoiceGender = Gender::Male;  // "Gender"
  std::optional<ResourceSubType> SubType;
  std::optional<engine::json::TimeSpan> StartTime;
  std::optional<engine::json::TimeSpan> EndTime;
  std::optional<std::string> RawFileWithExtension;
  bool IsHQ = false;
  std::int64_t SizeInBytes = 0;
  std::optional<std::string> Hash;
  std::int64_t DurationInMs = 0;

  template <class Self = void>
  static auto JsonMembers();

 private:
  std::optional<std::string> type_;
  std::optional<std::string> id_;
  // ParsedType once known (-1: not yet); read from any thread.
  struct TypeCache {
    std::atomic<std::int32_t> value{-1};
    TypeCache() = default;
    TypeCache(const TypeCache& other) : value(other.value.load()) {}
    TypeCache& operator=(const TypeCache& other) {
      value.store(other.value.load());
      return *this;
    }
  };
  mutable TypeCache parsedType_;
};

class ExperienceSceneResource : public Resource {
 public:
  static constexpr const char* ExperienceSceneType = "ExperienceScene";
  std::optional<std::string> Type() const override { return std::string(ExperienceSceneType); }
  void set_Type(std::optional<std::string>) override {}

  TopicWorld::WorldTypeEnum SceneType = TopicWorld::WorldTypeEnum::Void;
  std::int32_t TagCount = 0;
  std::optional<std::string> AssociatedExperienceId;
  template <class Self = void>
  static auto JsonMembers();
};

class Object3DResource : public Resource {
 public:
  static constexpr const char* Object3DType = "Object3D";
  std::optional<std::string> Type() const override { return std::string(Object3DType); }
  void set_Type(std::optional<std::string>) override {}

  std::optional<std::vector<ResourceAnimationConfiguration>> AnimationConfigurations;
  std::optional<std::vector<std::string>> AnimationClips;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
