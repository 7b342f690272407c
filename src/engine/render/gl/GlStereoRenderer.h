#pragma once
// Stereo frames for a headset: each eye is drawn through the scene's camera, moved for the call to
// that eye's pose (in the space of the camera's parent, the rig's tracking origin) and with its
// stereoEye set, into the headset's swapchain image for that eye (one framebuffer per eye, with a
// depth buffer of its own). The left eye is copied into a texture of our own before the image
// goes back to the runtime, so the window can mirror it.
// Each eye is drawn with the runtime's own off-axis frustum for it (real headsets report
// asymmetric ones), so what is submitted with the frame is what was drawn. The two eyes share one
// draw list per frame (the sources asked, culled and sorted once). Main thread only, with
// the window's context current.
#include <array>

#include "engine/render/gl/GlRenderer.h"
#include "engine/xr/XRTypes.h"

namespace engine {

class Scene;
class Camera;

class GlEyeTarget {
 public:
  GlEyeTarget() = default;
  ~GlEyeTarget();
  GlEyeTarget(const GlEyeTarget&) = delete;
  GlEyeTarget& operator=(const GlEyeTarget&) = delete;
  // Points the framebuffer at colorTexture (sized width x height); false when incomplete.
  bool Bind(unsigned colorTexture, int width, int height);
  unsigned framebuffer() const { return fbo_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  unsigned fbo_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

class GlStereoRenderer {
 public:
  explicit GlStereoRenderer(GlRenderer& renderer) : renderer_(renderer) {}
  ~GlStereoRenderer();
  GlStereoRenderer(const GlStereoRenderer&) = delete;
  GlStereoRenderer& operator=(const GlStereoRenderer&) = delete;
  // One headset frame through the XR layer; false when the headset took none (no session).
  bool RenderXRFrame(Scene& scene, Camera& camera);
  // Builds the one draw list both eyes of these views draw: culled by a view from just behind the
  // eyes that holds both eyes' frustums, sorted from there. Then RenderEye with sharedList.
  void PrepareEyes(Scene& scene, Camera& camera, const std::array<XREyeView, 2>& views);
  // Draws one eye (used by RenderXRFrame; also for eyes that are not a headset's); with
  // sharedList, the list PrepareEyes built instead of one of its own.
  void RenderEye(Scene& scene, Camera& camera, int eye, const XREyeView& view, GlEyeTarget& target,
                 bool sharedList = false);
  // Copies the last left eye image over the given framebuffer (0: the window), scaled to fit.
  bool MirrorLeftEye(unsigned framebuffer, int width, int height) const;
  const GlEyeTarget& eye(int i) const { return eyes_[i]; }
  // The view each eye was last drawn with.
  const XREyeView& lastView(int i) const { return views_[i]; }

 private:
  GlRenderer& renderer_;
  std::array<GlEyeTarget, 2> eyes_;
  std::array<XREyeView, 2> views_{};
  bool shared_ = false;  // PrepareEyes built the list the eyes draw
  void KeepLeft(const GlEyeTarget& left);
  unsigned mirrorFbo_ = 0, mirrorTexture_ = 0;
  int mirrorWidth_ = 0, mirrorHeight_ = 0;
};

}  // namespace engine
