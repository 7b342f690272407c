#pragma once
// Deep copies of document objects: written to JSON with the document's mapping and read back into
// a new object, so a copy shares nothing with its source. The JSON value is read as the parsed
// text would be, without the text in between.
#include <memory>

#include "model/DocumentJson.h"

namespace editor::CommonHelper {

template <class T>
T Clone(const T& value) {
  return engine::json::FromOwnedJson<T>(engine::json::ToJson(value));
}

// Through the pointer's mapping, so a subtype (a quiz tag) stays itself.
template <class T>
std::shared_ptr<T> Clone(const std::shared_ptr<T>& value) {
  if (!value) return nullptr;
  return engine::json::FromOwnedJson<std::shared_ptr<T>>(engine::json::ToJson(value));
}

}  // namespace editor::CommonHelper
