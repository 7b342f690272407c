#pragma once
// The experience-wide settings with the ordered worlds; the first world is
// where every launch starts.
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/json/DateTime.h"
#include "model/TagStyle.h"
#include "model/TopicWorld.h"

namespace model {

using engine::json::DateTime;

// The server's storage record fields.
class BaseCosmosDbDocument {
 public:
  virtual ~BaseCosmosDbDocument() = default;
  std::optional<std::string> Id;  // "id"
  DateTime Timestamp;             // "_ts", whole seconds since 1970; not used by the player
  // "_etag": never set by the player, ignored when read, written as null.
  std::optional<std::string> ETag() const { return std::nullopt; }
  template <class Self = void>
  static auto JsonMembers();
};

struct LoadingScreen {
  std::optional<std::string> MediaId;  // the 360-degree picture shown while loading
  bool HideTags = false;
  template <class Self = void>
  static auto JsonMembers();
};

class Experience : public BaseCosmosDbDocument {
 public:
  // Legacy form of the playback and delivery modes, still read and written.
  enum class LaunchModeEnum : std::int32_t { Smartload = 0, Stream = 1, Preload = 2, Distributed = 3 };
  enum class PlaybackModeEnum : std::int32_t { Preload = 0, Smartload = 1, Stream = 2 };
  enum class DeliveryModeEnum : std::int32_t { Server = 0, CDN = 1 };
  enum class TransitionTypeEnum : std::int32_t { None = 0, Fade = 1, Zoom = 2 };
  enum class RegistrationModeEnum : std::int32_t {
    None = 0,
    Email = 1,
    Name = 2,
    EmailName = 3,
    UserList = 4,
    CompanyName = 5,
  };
  using IconSetsEnum = model::IconSetsEnum;

  static constexpr std::int32_t MediaMigrationV0 = 0;
  static constexpr std::int32_t MediaMigrationV1 = 1;

  std::optional<std::string> Parent;
  DateTime CreatedDate;
  DateTime ChangedDate;
  std::optional<std::string> ThumbnailPath;
  std::optional<std::string> GroupName;  // the workspace id
  std::optional<std::string> ProgramName;
  std::optional<std::string> Title;
  std::optional<std::string> Description;
  bool HideRestart = false;
  bool HideLoading = false;
  bool HideFloor = false;
  bool isPublic = false;
  bool LaunchWithMenu = false;
  std::optional<std::string> Logo;
  std::optional<WorldList> Worlds;
  LaunchModeEnum LaunchMode = LaunchModeEnum::Smartload;
  // The value read or set, else derived from LaunchMode.
  PlaybackModeEnum PlaybackMode() const;
  void set_PlaybackMode(PlaybackModeEnum mode) { playbackMode_ = mode; }
  DeliveryModeEnum DeliveryMode() const;
  void set_DeliveryMode(DeliveryModeEnum mode) { deliveryMode_ = mode; }
  TransitionTypeEnum WorldTransition = TransitionTypeEnum::None;
  std::int32_t Fov = 80;
  double EffectsVolume = 1.0;
  std::optional<std::string> Sound;
  std::optional<std::string> SoundVolume;  // decimal text with a point, such as 0.5
  bool SoundLoop = false;
  std::optional<std::string> DefaultLanguage;
  std::optional<std::vector<std::string>> OtherLanguages;
  RegistrationModeEnum RegistrationMode = RegistrationModeEnum::None;
  std::optional<std::string> RegistrationText;
  bool IsDraft = false;
  std::int32_t StarSuccessThreshold = 0;  // 0: stars never give success
  bool IsFinalSceneRequiredForSuccess = false;
  bool AmbientSound = false;
  // The next four take their defaults when absent from the document.
  bool CanSoundOverlap = false;
  bool RegistrationHeadsetOnly = false;
  bool KeepRecords = false;
  std::int32_t Version = 0;
  std::optional<model::LoadingScreen> LoadingScreen;
  std::int32_t MigrationVersion = 0;
  std::optional<ExperienceStyle> Style;

  // CDN gives Distributed whatever the playback; Server gives the launch
  // mode of the same name; any other pair gives Smartload.
  static LaunchModeEnum DeliveryAndPlaybackModesToLaunchMode(DeliveryModeEnum delivery, PlaybackModeEnum playback);

  template <class Self = void>
  static auto JsonMembers();

 private:
  static PlaybackModeEnum LaunchModeToPlaybackMode(LaunchModeEnum launchMode);
  std::optional<PlaybackModeEnum> playbackMode_;
  std::optional<DeliveryModeEnum> deliveryMode_;
};

// The other experiences that doors lead to, split by whether they can be
// opened on this device: pairs of (experience id, language).
struct ExternalExperiences {
  using Key = std::pair<std::string, std::string>;
  std::set<Key> reachableExperiences;
  std::set<Key> unreachableExperiences;
};

}  // namespace model
