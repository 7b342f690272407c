#pragma once
// How one animation clip of a 3D model plays.
#include <cstdint>
#include <string>

namespace model {

class AnimationConfiguration {
 public:
  enum class LoopMode : std::int32_t { Once = 0, Repeat = 1, PingPong = 2 };
  static constexpr std::int32_t Infinity = -1;      // endless repetitions
  static constexpr std::int32_t DurationAuto = -1;  // the clip's own length

  std::string Clip;
  LoopMode Loop = LoopMode::Once;
  std::int32_t Repetitions = 0;
  std::int32_t DurationMs = 0;

  virtual ~AnimationConfiguration() = default;
  template <class Self = void>
  static auto JsonMembers();
};

// A named configuration listed by a 3D resource.
class ResourceAnimationConfiguration : public AnimationConfiguration {
 public:
  std::string Id;
  std::string Name;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
