#pragma once
// Deep copies of document objects: written to JSON text with the document's mapping and read back
// into a new object, so a copy shares nothing with its source.
#include <memory>

#include "model/DocumentJson.h"

namespace editor::CommonHelper {

template <class T>
T Clone(const T& value) {
  return engine::json::Read<T>(engine::json::Write(value));
}

// Through the pointer's mapping, so a subtype (a quiz tag) stays itself.
template <class T>
std::shared_ptr<T> Clone(const std::shared_ptr<T>& value) {
  if (!value) return nullptr;
  return engine::json::Read<std::shared_ptr<T>>(engine::json::Write(value));
}

}  // namespace editor::CommonHelper
