#pragma once
// OpenXR headers with the GL bindings this backend uses (inside the openxr folder only), and the
// conversions between OpenXR's right-handed space (-Z forward) and ours (left-handed, +Z forward).
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <string>

#include "engine/xr/XRTypes.h"

namespace engine::openxr {

inline Vector3 ToEngine(const XrVector3f& v) { return {v.x, v.y, -v.z}; }
inline Quaternion ToEngine(const XrQuaternionf& q) { return {-q.x, -q.y, q.z, q.w}; }
inline XRPose ToEngine(const XrPosef& p) { return {ToEngine(p.position), ToEngine(p.orientation)}; }

std::string ResultName(XrResult r);

}  // namespace engine::openxr
