/*
 * Makes a test process use the fake OpenXR runtime for as long as one object lives. Construction
 * redirects the loader's environment variable, opens the runtime library and resolves its control
 * functions into callable members; destruction resets the runtime and restores the variable.
 * Create the object before the code under test makes its OpenXR instance, and let that code
 * release its handles first, because a reset leaves live handles alone.
 */
#pragma once
// Points the OpenXR loader at the fake runtime for one test and reaches its controls.
// The runtime's manifest and library are built with the tests (fakexr.cmake).
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/FakeOpenXrControl.h"

namespace testing_support {

class FakeOpenXr {
 public:
  FakeOpenXr() {
    const char* old = std::getenv("XR_RUNTIME_JSON");
    // The text is copied because the setenv below may invalidate the pointer. The flag tells a
    // variable that was unset from one that was set but empty.
    if (old) previous_ = old, hadPrevious_ = true;
    setenv("XR_RUNTIME_JSON", MORVEL_FAKE_OPENXR_MANIFEST, 1);
    lib_ = dlopen(MORVEL_FAKE_OPENXR_LIBRARY, RTLD_NOW);
    // RTLD_NOW binds all symbols at once, so an unresolved dependency shows up here rather than in
    // the middle of a test.
    if (!lib_) throw std::runtime_error(std::string("fake OpenXR runtime: ") + dlerror());
    Get(reset, "fakexr_reset");
    Get(setProfile, "fakexr_set_interaction_profile");
    Get(setConnected, "fakexr_set_connected");
    Get(setTracked, "fakexr_set_tracked");
    Get(setBool, "fakexr_set_bool");
    Get(setFloat, "fakexr_set_float");
    Get(setVec2, "fakexr_set_vec2");
    Get(setPose, "fakexr_set_pose");
    Get(setHand, "fakexr_set_hand");
    Get(liveHandTrackers, "fakexr_live_hand_trackers");
    Get(loseSession, "fakexr_lose_session");
    Get(requestExit, "fakexr_request_exit");
    Get(failInstance, "fakexr_fail_instance");
    Get(liveInstances, "fakexr_live_instances");
    Get(liveSessions, "fakexr_live_sessions");
    Get(framesEnded, "fakexr_frames_ended");
    Get(lastLayerViews, "fakexr_last_layer_views");
    Get(binding, "fakexr_binding");
    Get(boundContext, "fakexr_bound_context");
    Get(image, "fakexr_image");
    Get(lastLocateTime, "fakexr_last_locate_time");
    Get(lastEndedTime, "fakexr_last_ended_time");
    Get(sessionState, "fakexr_session_state");
    Get(callOrderErrors, "fakexr_call_order_errors");
    Get(submittedView, "fakexr_submitted_view");
    Get(submittedSpace, "fakexr_submitted_space");
    Get(swapchainFormat, "fakexr_swapchain_format");
    Get(setStageSupported, "fakexr_set_stage_supported");
    Get(failSwapchainWaits, "fakexr_fail_swapchain_waits");
    Get(setMinGlVersion, "fakexr_set_min_gl_version");
    // The library's state is static and may hold input from an earlier test in the same process.
    reset();
  }
  ~FakeOpenXr() {
    // This has to come before dlclose, since the member points into the library.
    reset();
    if (hadPrevious_) setenv("XR_RUNTIME_JSON", previous_.c_str(), 1);
    else unsetenv("XR_RUNTIME_JSON");
    dlclose(lib_);
  }
  // A copy would close the library and restore the environment a second time.
  FakeOpenXr(const FakeOpenXr&) = delete;
  FakeOpenXr& operator=(const FakeOpenXr&) = delete;

  // Taking each type from the control header keeps these pointers in step with the declared
  // signatures.
  decltype(&fakexr_reset) reset;
  decltype(&fakexr_set_interaction_profile) setProfile;
  decltype(&fakexr_set_connected) setConnected;
  decltype(&fakexr_set_tracked) setTracked;
  decltype(&fakexr_set_bool) setBool;
  decltype(&fakexr_set_float) setFloat;
  decltype(&fakexr_set_vec2) setVec2;
  decltype(&fakexr_set_pose) setPose;
  decltype(&fakexr_set_hand) setHand;
  decltype(&fakexr_live_hand_trackers) liveHandTrackers;
  decltype(&fakexr_lose_session) loseSession;
  decltype(&fakexr_request_exit) requestExit;
  decltype(&fakexr_fail_instance) failInstance;
  decltype(&fakexr_live_instances) liveInstances;
  decltype(&fakexr_live_sessions) liveSessions;
  decltype(&fakexr_frames_ended) framesEnded;
  decltype(&fakexr_last_layer_views) lastLayerViews;
  decltype(&fakexr_binding) binding;
  decltype(&fakexr_bound_context) boundContext;
  decltype(&fakexr_image) image;
  decltype(&fakexr_last_locate_time) lastLocateTime;
  decltype(&fakexr_last_ended_time) lastEndedTime;
  decltype(&fakexr_session_state) sessionState;
  decltype(&fakexr_call_order_errors) callOrderErrors;
  decltype(&fakexr_submitted_view) submittedView;
  decltype(&fakexr_submitted_space) submittedSpace;
  decltype(&fakexr_swapchain_format) swapchainFormat;
  decltype(&fakexr_set_stage_supported) setStageSupported;
  decltype(&fakexr_fail_swapchain_waits) failSwapchainWaits;
  decltype(&fakexr_set_min_gl_version) setMinGlVersion;

 private:
  // F is deduced from the member passed in, so the cast takes that member's type. A missing symbol
  // throws with its name instead of leaving a null pointer to be called later.
  template <typename F>
  void Get(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    if (!f) throw std::runtime_error(std::string("fake OpenXR runtime lacks ") + name);
  }
  void* lib_ = nullptr;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace testing_support
