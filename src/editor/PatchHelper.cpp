/*
 * Wraps a target, a property and JSON values into a shared operation, returned by its base type so
 * that different kinds can be handled alike. The header's templates convert their values and end
 * in these overloads.
 */
#include "editor/PatchHelper.h"

namespace editor::PatchHelper {

// The new value comes before the current one; both are Json, so swapped arguments would still
// compile.
std::shared_ptr<model::PatchOperation> CreateReplacePatchOperation(model::Target target, std::string property,
                                                                   engine::json::Json newValue,
                                                                   engine::json::Json currentValue) {
  return std::make_shared<model::ReplacePatchOperation>(std::move(target), std::move(property), std::move(newValue),
                                                        std::move(currentValue));
}

std::shared_ptr<model::PatchOperation> CreateAddPatchOperation(model::Target target, std::string property,
                                                               engine::json::Json newValue) {
  return std::make_shared<model::AddPatchOperation>(std::move(target), std::move(property), std::move(newValue));
}

// The value passed is the one being removed; there is no new one.
std::shared_ptr<model::PatchOperation> CreateRemovePatchOperation(model::Target target, std::string property,
                                                                  engine::json::Json currentValue) {
  return std::make_shared<model::RemovePatchOperation>(std::move(target), std::move(property), std::move(currentValue));
}

}  // namespace editor::PatchHelper
