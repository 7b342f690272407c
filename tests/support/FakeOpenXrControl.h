#pragma once
// The test-side controls of the fake OpenXR runtime (FakeOpenXrRuntime.cc). Tests reach them
// through FakeOpenXr (FakeOpenXr.h), which opens the same library file the loader opens, so both
// see one runtime. Poses are in OpenXR's own space (right-handed, -Z forward).
#include <cstdint>

extern "C" {
// Forgets scripted input, counters and kept images (not live handles).
void fakexr_reset();
// The interaction profile the runtime pretends is plugged in.
void fakexr_set_interaction_profile(const char* profile);
void fakexr_set_connected(const char* hand, int connected);  // "/user/hand/left" or "/user/hand/right"
// A connected controller out of the headset's sight: its input stays, its poses go unlocated.
void fakexr_set_tracked(const char* hand, int tracked);
// Input sources by their full path, e.g. "/user/hand/right/input/a/click".
void fakexr_set_bool(const char* path, int value);
void fakexr_set_float(const char* path, float value);
void fakexr_set_vec2(const char* path, float x, float y);
// "/user/head" or a pose source such as "/user/hand/right/input/aim/pose".
void fakexr_set_pose(const char* path, const float position[3], const float orientation[4]);
// A tracked hand: active or not, every joint tracked or not, and its 26 joint positions (x, y, z
// each, in the joint order of XR_EXT_hand_tracking; null keeps the last ones).
void fakexr_set_hand(const char* hand, int active, int tracked, const float* positions);
int fakexr_live_hand_trackers();
// Runtime-side session changes: loss, or an exit the user asked for on the headset.
void fakexr_lose_session();
void fakexr_request_exit();
// Instance creation fails as with no headset runtime behind the manifest.
void fakexr_fail_instance(int fail);
// Counters: live instances and sessions, frames ended, views in the last frame's layer.
int fakexr_live_instances();
int fakexr_live_sessions();
int fakexr_frames_ended();
int fakexr_last_layer_views();
// The graphics binding of the last session ("egl" / "xlib") and its GL context.
const char* fakexr_binding();
void* fakexr_bound_context();
// The last released image of the n-th swapchain made (0-based) as RGBA rows, bottom row first;
// 0 when there is none.
// (What the headset shows: a linear image's values as the compositor encodes them for display.)
int fakexr_image(int swapchain, int* width, int* height, const uint8_t** pixels);
// The session's current state (XrSessionState; 0 without a session).
int fakexr_session_state();
// Calls made out of order (a frame begun without a wait, an image released before its wait...).
int fakexr_call_order_errors();
// What the last ended frame submitted for view 0 (left) or 1 (right): its field of view (left,
// right, up, down, radians) and pose (in the layer's space); 0 when it had no such view.
int fakexr_submitted_view(int view, float fov[4], float position[3], float orientation[4]);
// The reference space type of the last submitted layer's space.
int fakexr_submitted_space();
// The format the n-th swapchain was made with (0 when none).
long long fakexr_swapchain_format(int swapchain);
// A runtime without a STAGE space (only VIEW and LOCAL).
void fakexr_set_stage_supported(int on);
// The next count swapchain waits fail with a runtime error.
void fakexr_fail_swapchain_waits(int count);
// The time the last xrLocateSpace asked about, and the display time of the last ended frame.
long long fakexr_last_locate_time();
long long fakexr_last_ended_time();
// The lowest OpenGL version the runtime accepts.
void fakexr_set_min_gl_version(int major, int minor);
}
