/*
 * Models each change as a small record: a base class holds where the change applies, and each
 * subclass fixes the operation type and carries just the JSON values that operation needs. A
 * request keeps the records through shared pointers to the base, so one ordered list can mix all
 * three kinds. The target checks its ids when constructed, before an operation can take it in. The
 * whole-experience push stands apart and uses none of these records.
 */
#pragma once
// The editor's change records: operations against the experience, a world or
// a tag, sent together in one request; and the whole-experience push.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/json/Context.h"
#include "model/Experience.h"

namespace model {

// A missing argument; the parameter name carries the explanation.
class ArgumentNullException : public std::invalid_argument {
 public:
  // The whole explanation is passed as the parameter name, so what() wraps it in the standard
  // sentence while ParamName() returns it bare.
  explicit ArgumentNullException(const std::string& paramName)
      : std::invalid_argument("Value cannot be null. (Parameter '" + paramName + "')"), paramName_(paramName) {}
  const std::string& ParamName() const { return paramName_; }

 private:
  std::string paramName_;
};

// Offers no setters, so ids checked by the public constructor change afterwards only by assigning
// a whole target.
class Target {
 public:
  enum class TargetTypeEnum : std::int32_t { Experience = 0, World = 1, Topic = 2 };
  static constexpr const char* MissingWorldId =
      "Invalid argument : target of type world or topic does not have a world Id.";
  static constexpr const char* MissingTopicId = "Invalid argument : target of type topic does not have a topic Id.";

  // A World or Topic target needs its world id, a Topic target its topic id
  // (ArgumentNullException); an empty text counts as present.
  Target(TargetTypeEnum type, std::optional<std::string> worldId, std::optional<std::string> topicId);

  TargetTypeEnum Type() const { return type_; }
  const std::optional<std::string>& WorldId() const { return worldId_; }
  const std::optional<std::string>& TopicId() const { return topicId_; }

  // The return type is deduced, so the definition must be visible before any code that calls this.
  template <class Self = void>
  static auto JsonMembers();

 private:
  Target() = default;  // for reading, which then runs the constructor's checks
  TargetTypeEnum type_ = TargetTypeEnum::Experience;
  std::optional<std::string> worldId_;
  std::optional<std::string> topicId_;
};

// Cannot be created on its own: the constructors are protected and Type() is pure virtual.
class PatchOperation {
 public:
  enum class PatchOperationType : std::int32_t { Replace = 0, Add = 1, Remove = 2 };
  virtual ~PatchOperation() = default;
  // Optional because a default-built operation has no target yet and Target's own default
  // constructor is private. The member hides the class name in this scope, hence the model::
  // qualifier.
  std::optional<model::Target> Target;
  std::optional<std::string> Property;  // the path of the changed member
  // Answered by the subclass rather than stored, so it cannot disagree with the values the record
  // carries.
  virtual PatchOperationType Type() const = 0;
  template <class Self = void>
  static auto JsonMembers();

 protected:
  PatchOperation() = default;
  PatchOperation(model::Target target, std::string property) : Target(std::move(target)), Property(std::move(property)) {}
};

// Carries both the value to write and the one it replaces.
class ReplacePatchOperation : public PatchOperation {
 public:
  ReplacePatchOperation() = default;
  ReplacePatchOperation(model::Target target, std::string property, engine::json::Json newValue,
                        engine::json::Json currentValue)
      : PatchOperation(std::move(target), std::move(property)),
        NewValue(std::move(newValue)),
        CurrentValue(std::move(currentValue)) {}
  engine::json::Json NewValue;
  engine::json::Json CurrentValue;
  PatchOperationType Type() const override { return PatchOperationType::Replace; }
  template <class Self = void>
  static auto JsonMembers();
};

// Has no current value, unlike the other two operations.
class AddPatchOperation : public PatchOperation {
 public:
  AddPatchOperation() = default;
  AddPatchOperation(model::Target target, std::string property, engine::json::Json newValue)
      : PatchOperation(std::move(target), std::move(property)), NewValue(std::move(newValue)) {}
  engine::json::Json NewValue;
  PatchOperationType Type() const override { return PatchOperationType::Add; }
  template <class Self = void>
  static auto JsonMembers();
};

// Carries only the value being taken away, since nothing replaces it.
class RemovePatchOperation : public PatchOperation {
 public:
  RemovePatchOperation() = default;
  RemovePatchOperation(model::Target target, std::string property, engine::json::Json currentValue)
      : PatchOperation(std::move(target), std::move(property)), CurrentValue(std::move(currentValue)) {}
  engine::json::Json CurrentValue;
  PatchOperationType Type() const override { return PatchOperationType::Remove; }
  template <class Self = void>
  static auto JsonMembers();
};

class PatchRequest {
 public:
  // The static type of an entry is the base, so Type() or a dynamic cast is needed to reach its
  // values.
  std::vector<std::shared_ptr<PatchOperation>> PatchOperations;  // oldest first
  std::optional<std::string> ExperienceId;  // must be set before writing
  template <class Self = void>
  static auto JsonMembers();
};

class PushRequest {
 public:
  PushRequest() = default;
  PushRequest(std::shared_ptr<model::Experience> experience, std::optional<std::string> language, bool force)
      : Experience(std::move(experience)), Language(std::move(language)), Force(force) {}
  // Null after default construction. The qualifier is needed because the member has the same name
  // as its class.
  std::shared_ptr<model::Experience> Experience;
  std::optional<std::string> Language;
  bool Force = false;
  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
