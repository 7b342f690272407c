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

template <class T>
std::shared_ptr<T> Clone(const std::shared_ptr<T>& value) {
  if (!value) return nullptr;
  return std::make_shared<T>(Clone(*value));
}

}  // namespace editor::CommonHelper
