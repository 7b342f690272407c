/*
 * Turns typed C++ values into JSON and passes them to the builders that make replace, add and
 * remove operations. A call with plain values picks a template, which runs each value through
 * ToJToken and calls the overload taking Json. The conversion is chosen at compile time from the
 * value's static type.
 */
#pragma once
// Builders of the editor's patch operations, with their values as JSON values: none is the null
// literal, a point its "x,y,z" text, a world or topic its document object.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/json/Json.h"
#include "model/DocumentJson.h"
#include "model/PatchRequest.h"

namespace editor::PatchHelper {

// These traits match the exact type only; ToJToken deduces T without reference or const, so that
// is enough.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// The order of the branches matters, as a type may fit several and the first one wins.
template <class T>
engine::json::Json ToJToken(const T& value) {
  // A value already in JSON passes through unchanged.
  if constexpr (std::is_same_v<T, engine::json::Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    // Taken before the text branch, where a null pointer must never become a string_view.
    return engine::json::Json(nullptr);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    if (!value) return engine::json::Json(nullptr);
    // Unwraps one level and starts again, so an optional shared pointer to a point still ends as
    // the point's text.
    return ToJToken(*value);
  } else if constexpr (std::is_same_v<T, model::Point3D>) {
    // Stands before the converter branch so that a bare point takes this direct route.
    return engine::json::Json(value.ToString());
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    // Covers std::string, string_view, literals and non-null char pointers; the characters are
    // copied, as a view does not own them.
    return engine::json::Json(std::string(std::string_view(value)));
  } else if constexpr (requires { typename T::JsonConverter; }) {
    // Points write through their converter, which takes the optional form.
    return engine::json::ToJson(std::optional<T>(value));
  } else {
    return engine::json::ToJson(value);
  }
}

// When every value is already Json, these overloads fit as well as the templates and win as
// non-templates. The templates rely on this: their inner calls land here and do not call
// themselves again.
std::shared_ptr<model::PatchOperation> CreateReplacePatchOperation(model::Target target, std::string property,
                                                                   engine::json::Json newValue,
                                                                   engine::json::Json currentValue);
std::shared_ptr<model::PatchOperation> CreateAddPatchOperation(model::Target target, std::string property,
                                                               engine::json::Json newValue);
std::shared_ptr<model::PatchOperation> CreateRemovePatchOperation(model::Target target, std::string property,
                                                                  engine::json::Json currentValue);

// The two values may have different types, such as a string replacing nullptr.
template <class N, class C>
std::shared_ptr<model::PatchOperation> CreateReplacePatchOperation(model::Target target, std::string property,
                                                                   const N& newValue, const C& currentValue) {
  return CreateReplacePatchOperation(std::move(target), std::move(property), ToJToken(newValue), ToJToken(currentValue));
}
template <class N>
std::shared_ptr<model::PatchOperation> CreateAddPatchOperation(model::Target target, std::string property,
                                                               const N& newValue) {
  return CreateAddPatchOperation(std::move(target), std::move(property), ToJToken(newValue));
}
template <class C>
std::shared_ptr<model::PatchOperation> CreateRemovePatchOperation(model::Target target, std::string property,
                                                                  const C& currentValue) {
  return CreateRemovePatchOperation(std::move(target), std::move(property), ToJToken(currentValue));
}

}  // namespace editor::PatchHelper
