/*
 * Draws a headset frame as two passes through one scene camera and keeps a copy of the left result
 * for the window. RenderXRFrame hands two callbacks to the XR layer: the first builds a draw list
 * both eyes can use, the second draws one eye into the texture it is given. PlacedCamera moves the
 * camera for the length of a scope, so building the list and drawing both work from a temporary
 * pose. The shared_ flag tells RenderEye whether the kept list belongs to the current frame.
 * MirrorLeftEye reads the copy, so it can run after the frame has ended.
 */
#include "engine/render/gl/GlStereoRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/xr/XR.h"

namespace engine {

// Bind creates both objects on first use, so a target that was never bound has nothing to delete.
// The colour texture belongs to the caller and is left alone.
GlEyeTarget::~GlEyeTarget() {
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
}

bool GlEyeTarget::Bind(unsigned colorTexture, int width, int height) {
  if (!fbo_) glGenFramebuffers(1, &fbo_);
  // Depth storage is remade only for a new size, while the colour texture is attached on each
  // call, since the caller may pass a different one every time.
  if (!depth_ || width != width_ || height != height_) {
    if (!depth_) glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    width_ = width;
    height_ = height;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // The check looks at the bound framebuffer, so it must come before the unbind.
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

namespace {

// Puts the camera at view's pose (in the space of its parent) with view's frustum; gives back what
// it changed.
struct PlacedCamera {
  Camera& camera;
  Vector3 position;
  Quaternion rotation;
  bool hadFrustum;
  float nearPlane, farPlane;
  PlacedCamera(Camera& c, const XRPose& pose, const Camera::Frustum& frustum)
      : camera(c), position(c.transform().position()), rotation(c.transform().rotation()),
        hadFrustum(c.hasOffAxisFrustum()), nearPlane(c.nearClipPlane), farPlane(c.farClipPlane) {
    Transform& t = c.transform();
    // Without a parent the pose is taken as a world pose.
    Transform* origin = t.parent();
    t.set_position(origin ? origin->TransformPoint(pose.position) : pose.position);
    t.set_rotation(origin ? origin->rotation() * pose.rotation : pose.rotation);
    c.SetOffAxisFrustum(frustum);
  }
  ~PlacedCamera() {
    if (!hadFrustum) camera.ClearOffAxisFrustum();
    camera.nearClipPlane = nearPlane;
    camera.farClipPlane = farPlane;
    camera.transform().set_position(position);
    camera.transform().set_rotation(rotation);
  }
};

// The angles are in radians and signed; their tangents are the frustum's extents at distance 1. An
// eye seeing 45 degrees to each side gives -1 for left and 1 for right.
Camera::Frustum EyeFrustum(const XREyeView& v) {
  return {std::tan(v.angleLeft), std::tan(v.angleRight), std::tan(v.angleUp), std::tan(v.angleDown)};
}

}  // namespace

void GlStereoRenderer::PrepareEyes(Scene& scene, Camera& camera, const std::array<XREyeView, 2>& views) {
  const Camera::Frustum a = EyeFrustum(views[0]), b = EyeFrustum(views[1]);
  // Left and down are negative, so the wider extent is the smaller number there and the larger one
  // for right and up.
  Camera::Frustum both{std::min(a.tanLeft, b.tanLeft), std::max(a.tanRight, b.tanRight), std::max(a.tanUp, b.tanUp),
                       std::min(a.tanDown, b.tanDown)};
  // From the point between the eyes, moved back until its frustum's sides hold each eye's: half
  // the distance between the eyes over the narrower side's tangent.
  const Quaternion facing = views[0].pose.rotation;
  const Vector3 middle = (views[0].pose.position + views[1].pose.position) * 0.5f;
  const float half = (views[1].pose.position - views[0].pose.position).magnitude() * 0.5f;
  const float side = std::min(-both.tanLeft, both.tanRight);
  // With eyes 0.06 apart and a narrower tangent of 1.2, the apex moves back 0.03 / 1.2 = 0.025. A
  // side close to zero or negative would give a huge or reversed move, so the apex then stays
  // between the eyes.
  const float back = side > 1e-3f ? half / side : 0.0f;
  XRPose apex;
  apex.rotation = facing;
  apex.position = middle - facing * Vector3(0, 0, back);
  PlacedCamera placed(camera, apex, both);
  // The apex sits behind the eyes, so the far plane moves out by the same amount to reach as far
  // in front of them as before. PlacedCamera puts the old value back.
  camera.farClipPlane += back;
  renderer_.KeepDrawList(scene, camera);
  shared_ = true;
}

void GlStereoRenderer::RenderEye(Scene& scene, Camera& camera, int eye, const XREyeView& view, GlEyeTarget& target,
                                 bool sharedList) {
  if (!target.Bind(view.colorTexture, view.width, view.height)) {
    Log::Warning("Eye {} framebuffer is incomplete; the eye stays black", eye);
    return;
  }
  // Saved outside the inner scope: the camera's pose is restored first, then its stereoEye.
  const StereoEye stereo = camera.stereoEye;
  {
    // The runtime's own (asymmetric) frustum: the same one goes back with the frame.
    PlacedCamera placed(camera, view.pose, EyeFrustum(view));
    camera.stereoEye = eye == 0 ? StereoEye::Left : StereoEye::Right;
    // Our shaders write display (sRGB-encoded) values: stored as they are into the sRGB image, the
    // compositor decodes them back to what the flat view shows. GL must not encode them again.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // Without a preceding PrepareEyes, shared_ is false and the eye builds its own list even when
    // sharedList was asked for.
    renderer_.DrawCameraInto(scene, camera, target.framebuffer(), view.width, view.height, sharedList && shared_);
  }
  camera.stereoEye = stereo;
}

GlStereoRenderer::~GlStereoRenderer() {
  if (mirrorFbo_) glDeleteFramebuffers(1, &mirrorFbo_);
  if (mirrorTexture_) glDeleteTextures(1, &mirrorTexture_);
}

void GlStereoRenderer::KeepLeft(const GlEyeTarget& left) {
  if (!mirrorFbo_) {
    glGenFramebuffers(1, &mirrorFbo_);
    glGenTextures(1, &mirrorTexture_);
  }
  // Both sizes start at 0, so the first left eye with a real size also allocates the texture and
  // attaches it.
  if (left.width() != mirrorWidth_ || left.height() != mirrorHeight_) {
    glBindTexture(GL_TEXTURE_2D, mirrorTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, left.width(), left.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, mirrorFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mirrorTexture_, 0);
    mirrorWidth_ = left.width();
    mirrorHeight_ = left.height();
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, left.framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mirrorFbo_);
  glBlitFramebuffer(0, 0, mirrorWidth_, mirrorHeight_, 0, 0, mirrorWidth_, mirrorHeight_, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlStereoRenderer::RenderXRFrame(Scene& scene, Camera& camera) {
  // Cleared before and after the frame, so a list kept for earlier views is not drawn by a later
  // RenderEye call.
  shared_ = false;
  const bool drawn = XR::RenderFrame([&](const std::array<XREyeView, 2>& views) { PrepareEyes(scene, camera, views); },
                                     [&](int eye, const XREyeView& view) {
                                       views_[eye] = view;
                                       RenderEye(scene, camera, eye, view, eyes_[eye], true);
                                       if (eye == 0) KeepLeft(eyes_[0]);
                                     });
  shared_ = false;
  return drawn;
}

bool GlStereoRenderer::MirrorLeftEye(unsigned framebuffer, int width, int height) const {
  // Nothing to show until KeepLeft has stored a left eye.
  if (!mirrorFbo_ || mirrorWidth_ == 0) return false;
  // Keep the eye's aspect, centred.
  float s = std::min(static_cast<float>(width) / mirrorWidth_, static_cast<float>(height) / mirrorHeight_);
  // The smaller ratio wins, so the whole image fits: a 1600 x 1600 eye in a 1200 x 800 window
  // gives s = 0.5, an 800 x 800 copy at x = 200, y = 0. Pixels outside that rectangle are not
  // written here.
  int w = static_cast<int>(mirrorWidth_ * s), h = static_cast<int>(mirrorHeight_ * s);
  int x = (width - w) / 2, y = (height - h) / 2;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, mirrorFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(0, 0, mirrorWidth_, mirrorHeight_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

}  // namespace engine
