#pragma once
// OpenGL 3.3 core renderer. Each frame it draws every enabled camera (in depth order) into its own
// framebuffer (colour + depth, the window's drawable size), then copies that to the window; the
// last frame therefore stays readable for Screenshot and ReadPixels until the next one.
// Per camera: clear by clearFlags, then the sorted draw list (DrawList.h): opaque items with depth
// writes, then blended items without. Meshes and textures are uploaded on first use and again when
// their version changes; GL objects of meshes and textures that no longer exist are freed at the
// end of the frame. Front faces are clockwise (the scene's convention).
// While the XR layer is enabled and a headset session runs, a frame is the headset's instead: both
// eyes of the main camera through the stereo renderer (GlStereoRenderer), handed to the runtime,
// then the left eye mirrored into the window; the runtime's frame wait paces the loop (no vsync,
// no frame-rate sleep). Otherwise the mono frame above.
// Main thread only, with the window's context current.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "engine/image/Image.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/gl/GlSurface.h"
#include "engine/render/gl/GlTextures.h"

namespace engine {

class Camera;
class GlStereoRenderer;
class Mesh;
class Texture2D;
struct DrawItem;

class GlRenderer : public RenderBackend {
 public:
  // Throws GlException when the shaders or the framebuffer cannot be made.
  explicit GlRenderer(GlSurface& surface);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  void RenderFrame(Scene& scene) override;
  bool Screenshot(const std::filesystem::path& path) override;
  // The last frame, top row first.
  ImageData ReadPixels() const;
  // One pixel of the last frame; (0, 0) is the lower-left corner (screen coordinates).
  Color32 ReadPixel(int x, int y) const;

  // Draws one camera into another framebuffer of width x height (a headset eye): the camera's
  // viewport and aspect follow that size for the call. Outside RenderFrame.
  void DrawCameraInto(Scene& scene, const Camera& camera, unsigned framebuffer, int width, int height);
  // The draw list of camera (culled by its view, sorted from its place) built now and kept:
  // DrawCameraInto with keptList draws it through another camera without building its own (both
  // eyes of a headset share one list, culled by a view that holds both).
  void KeepDrawList(Scene& scene, const Camera& camera);
  void DrawCameraInto(Scene& scene, const Camera& camera, unsigned framebuffer, int width, int height, bool keptList);

  int maxTextureSize() const { return maxTextureSize_; }
  size_t cachedMeshCount() const { return meshes_.size(); }
  size_t cachedTextureCount() const { return textures_->count(); }
  const GlTextures& textures() const { return *textures_; }
  // The last frame went to the headset (and the window shows its left eye).
  bool lastFrameWasStereo() const { return lastStereo_; }
  GlStereoRenderer* stereo() const { return stereo_.get(); }

 protected:
  void AfterFrame() override;

 private:
  struct GpuMesh;
  void EnsureTarget(int width, int height);
  void DrawCamera(Scene& scene, const Camera& camera, bool keptList = false);
  void Draw(const DrawItem& item, const Camera& camera, const Matrix4x4& viewProjection);
  GpuMesh& Upload(const std::shared_ptr<Mesh>& mesh);
  void Sweep();
  bool RenderHeadsetFrame(Scene& scene);
  std::unique_ptr<GlStereoRenderer> stereo_;
  bool lastStereo_ = false;

  GlSurface& window_;
  unsigned program_ = 0;
  unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
  int width_ = 0, height_ = 0;
  int maxTextureSize_ = 0;
  struct Uniforms {
    int mvp, model, color, st, mode, layout, eye, half, cutoff, clip, clipMatrix, clipRect, tex;
  } u_{};
  CameraDrawList list_;  // reused from camera to camera
  // GL state the previous draw of this camera left; a draw sets only what differs from it.
  struct StateCache {
    bool valid = false;
    float color[4], st[4];
    int mode, layout, eye, half, clip, blend, depthMask, cull, front;
    float cutoff;
    unsigned vao;
  } state_;
  std::unordered_map<uint64_t, std::unique_ptr<GpuMesh>> meshes_;
  std::unique_ptr<GlTextures> textures_;
};

}  // namespace engine
