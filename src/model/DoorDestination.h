#pragma once
// Where a door leads: a world of this experience, another experience, or a web address.
#include <cstdint>
#include <optional>
#include <string>

namespace model {

class DoorDestination {
 public:
  enum class DoorType : std::int32_t { Scene = 0, Experience = 1, Url = 2 };
  virtual ~DoorDestination() = default;
  // Follows from the class; written, ignored when read.
  virtual DoorType Type() const = 0;
  template <class Self = void>
  static auto JsonMembers();
};

class DoorDestinationScene : public DoorDestination {
 public:
  std::optional<std::string> Scene;  // world id
  DoorType Type() const override { return DoorType::Scene; }
  template <class Self = void>
  static auto JsonMembers();
};

class DoorDestinationExperience : public DoorDestination {
 public:
  std::optional<std::string> Id;        // experience id
  std::optional<std::string> Language;  // none: the empty text
  DoorType Type() const override { return DoorType::Experience; }
  template <class Self = void>
  static auto JsonMembers();
};

class DoorDestinationUrl : public DoorDestination {
 public:
  std::optional<std::string> Url;
  DoorType Type() const override { return DoorType::Url; }
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
