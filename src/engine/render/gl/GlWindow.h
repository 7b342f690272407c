#pragma once
// Older name of the platform's window (platform/SdlWindow), kept for code written against it.
#include "engine/platform/SdlWindow.h"

namespace engine {

using GlWindow = SdlWindow;
using GlWindowOptions = SdlWindowOptions;

}  // namespace engine
