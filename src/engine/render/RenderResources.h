#pragma once
// Resource loaders of the rendering types: Resources::Load<Texture2D>("Icons/star") reads
// resources/Icons/star with the extension given, or else the first of .png, .jpg, .jpeg, .gif
// that exists. A file that does not decode logs the error and loads as none.
namespace engine {

// Registers the loaders (again after Resources::Reset).
void RegisterRenderResourceLoaders();

}  // namespace engine
