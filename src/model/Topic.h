#pragma once
// A tag (topic): one placed element of a world. Read as an ExerciseTag when
// its "Type" is QCM, as an Object3DTag when it is Object3D (by name or by
// number), as a plain Topic otherwise. Equal by Id.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DoorDestination.h"
#include "model/Point3D.h"
#include "model/StringSet.h"
#include "model/TagStyle.h"

namespace model {

class Rule;

class Topic {
 public:
  enum class TopicTypeEnum : std::int32_t {
    Door = 0,
    Info = 1,
    Image2D = 2,
    Video2D = 3,
    Slides2D = 4,
    Object3D = 5,
    QCM = 6,
    Mic = 7,
    Audio = 8,
    Text = 9,
    Marker = 10,
    Special = 11,
  };
  enum class MicModeEnum : std::int32_t { RecordReplay = 0, ListenRecognize = 1 };
  enum class TimeBasisEnum : std::int32_t { RealTime = 0, VideoTime = 1 };
  enum class KindEnum : std::int32_t { Timer = 0, Score = 1 };
  enum class Interaction3DObjectEnum : std::int32_t { None = 0, Grab = 1, Move = 2 };
  enum class TextAlignEnum : std::int32_t { Center = 0, Left = 1, Right = 2 };
  enum class TopicContentFormatEnum : std::int32_t {
    TextOnly = 0,
    ImageTop = 1,
    ImageLeft = 2,
    ImageRight = 3,
    ImageBottom = 4,
  };

  // Panel content of Info and quiz tags; "/n" marks a line break.
  struct TopicContent {
    std::optional<std::string> Title;
    std::optional<std::string> Text;
    TopicContentFormatEnum Format = TopicContentFormatEnum::TextOnly;
    template <class Self = void>
    static auto JsonMembers();
  };

  // Settings of a Special tag.
  struct SpecialAttributes {
    std::int32_t Duration = 0;  // milliseconds, used in whole seconds
    bool ShowStars = false;
    bool ShowScenes = false;
    bool ShowTags = false;
    template <class Self = void>
    static auto JsonMembers();
  };

  Topic() = default;
  explicit Topic(TopicTypeEnum type) : Type(type) {}
  virtual ~Topic() = default;

  std::string Id;
  // The stored name, or Id when it is null or empty.
  std::optional<std::string> Name() const { return name_ && !name_->empty() ? name_ : std::optional(Id); }
  void set_Name(std::optional<std::string> name) { name_ = std::move(name); }
  std::optional<std::string> Description;
  std::optional<StringSet> DependsOn;
  std::optional<StringSet> DiesAfter;
  bool DependsOnAny = false;  // obsolete, still read by the run-time state
  bool DiesAfterAny = false;  // obsolete, still read by the run-time state
  std::int32_t DependsOnAnyMinimum = 0;
  std::int32_t DiesAfterAnyMinimum = 0;
  std::optional<std::vector<std::shared_ptr<Rule>>> Rules;
  TopicTypeEnum Type = TopicTypeEnum::Door;
  std::optional<Point3D> Size;
  std::optional<Point3D> Position;
  std::optional<Point3D> Rotation;
  std::optional<Point3D> Scale;
  std::optional<std::string> Color;
  std::optional<std::string> SecondColor;
  std::optional<std::string> Media;
  std::optional<std::string> Sound;
  std::optional<bool> AmbientSound;
  std::optional<bool> CanSoundOverlap;
  std::optional<std::string> TextNarration;
  bool HasBubble = false;
  bool IsOpened = false;
  std::optional<bool> AnimateOnStart;
  bool IsModal = false;
  bool IsBordered = false;
  bool IsRotationAuto = false;
  bool IsRotating = false;
  bool KeepsProportion = false;
  bool IsTransparent = false;
  bool IsInvisible = false;
  bool IsControlsHidden = false;
  std::int32_t AppearsAt = 0;  // milliseconds; 0: no appear timer
  std::int32_t DiesAt = 0;     // milliseconds; 0: no die timer
  std::optional<std::string> ToWorld;  // obsolete
  std::optional<std::string> ToUrl;    // obsolete
  std::optional<std::string> Caption;
  std::optional<std::string> InfoContent;  // obsolete
  std::optional<std::string> InfoStyle;
  std::optional<TopicContent> Content;
  std::optional<float> Volume;
  std::optional<std::vector<std::int32_t>> SlideSequence;
  std::optional<Interaction3DObjectEnum> InteractionType;
  std::optional<Point3D> HookPoint;
  std::optional<Point3D> DirectionToForward;
  std::optional<std::vector<std::string>> TargetObjectIDs;
  std::optional<std::string> Question;  // obsolete
  bool CanRetry = false;
  bool CanRevive = false;
  bool IsStarable = false;
  MicModeEnum MicMode = MicModeEnum::RecordReplay;
  std::optional<std::string> RecognizeText;  // obsolete
  std::optional<std::string> RecognizeLang;
  std::int32_t RecordDuration = 0;   // milliseconds; 0: no limit
  std::int32_t MinimalDuration = 0;  // milliseconds
  bool HasSmartStop = false;
  float PauseMaxDuration = 0;  // milliseconds
  std::optional<std::int32_t> MaxTryNumber;
  KindEnum Kind = KindEnum::Timer;
  std::optional<SpecialAttributes> SpecialAttributs;
  bool IsCurved = false;
  float Angle = 0;
  std::optional<std::string> ToWorldPositiveEmotion;  // obsolete
  std::optional<std::string> ToWorldNegativeEmotion;  // obsolete
  bool Loop = false;
  bool ShowOutputText = false;  // true when absent from the document
  bool AllowAnalysis = false;
  TextAlignEnum TextAlign = TextAlignEnum::Center;
  TimeBasisEnum TimeBasis = TimeBasisEnum::RealTime;
  std::shared_ptr<DoorDestination> ToDestination;
  bool RandomAnswersOrder = false;
  std::shared_ptr<TagStyle> Style;

  bool operator==(const Topic& other) const { return Id == other.Id; }

  template <class Self = void>
  static auto JsonMembers();

 private:
  std::optional<std::string> name_;
};

// A quiz tag.
class ExerciseTag : public Topic {
 public:
  struct Answer {
    std::optional<std::string> Text;  // obsolete
    std::int32_t Id = 0;
    std::optional<std::string> Title;
    bool Value = false;  // a right answer
    std::optional<std::string> Sound;
    std::optional<std::string> ToWorld;  // empty: none
    template <class Self = void>
    static auto JsonMembers();
  };

  ExerciseTag() : Topic(TopicTypeEnum::QCM) {}
  std::vector<Answer> Answers;
  template <class Self = void>
  static auto JsonMembers();
};

// A 3D object tag.
class Object3DTag : public Topic {
 public:
  Object3DTag() : Topic(TopicTypeEnum::Object3D) {}
  std::optional<std::string> AnimationConfigurationId;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model

template <>
struct std::hash<model::Topic> {
  std::size_t operator()(const model::Topic& t) const noexcept { return std::hash<std::string>{}(t.Id); }
};
