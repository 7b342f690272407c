/*
 * Draws a scene's cameras with OpenGL into an off-screen framebuffer and copies the result to the
 * window. RenderFrame first offers the frame to the headset path, then either mirrors the left eye
 * or runs DrawCamera for the scene's cameras; DrawCamera builds list_ and hands its items to Draw,
 * which uploads meshes on demand. One shader program serves the materials, and state_ remembers
 * values already sent so that repeats can be skipped. DrawCameraInto uses the same path for a
 * framebuffer the caller provides. GL calls need the window's context current, so the entry points
 * make it so first; the swap waits for AfterFrame.
 */
#include "engine/render/gl/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture2D.h"
#include "engine/render/gl/GlStereoRenderer.h"
#include "engine/core/Engine.h"
#include "engine/xr/XR.h"

namespace engine {

namespace {

// vWorld is passed on for the clip test, which is done in world space. Normals go through the
// inverse transpose, since a plain model matrix with uneven scale would tilt them off the surface;
// that costly step runs only for lit draws. The attribute locations must match those set in
// Upload.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aNormal;
uniform mat4 uMVP;
uniform mat4 uModel;
uniform int uMode;
out vec2 vUV;
out vec4 vColor;
out vec3 vWorld;
out vec3 vNormal;
void main() {
  vUV = aUV;
  vColor = aColor;
  vWorld = (uModel * vec4(aPos, 1.0)).xyz;
  vNormal = uMode == 2 ? transpose(inverse(mat3(uModel))) * aNormal : vec3(0.0);
  gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

// uMode 0: unlit; 1: equirectangular sky (uLayout 0 mono, 1 top-bottom, 2 left-right; uEye 0
// left, 1 right; uHalf: the picture covers u 0.25..0.75 only); 2: lit, ambient plus one
// directional light in world space (a vertex without a normal stays unlit). uYuv: the main
// texture is a video frame in three planes, top row first (GlTextures.h), converted here.
const char* kFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
in vec3 vWorld;
in vec3 vNormal;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec4 uST;
uniform int uMode;
uniform int uLayout;
uniform int uEye;
uniform bool uHalf;
uniform float uCutoff;
uniform bool uClip;
uniform mat4 uClipMatrix;
uniform vec4 uClipRect;
uniform bool uYuv;
uniform sampler2D uTexU;
uniform sampler2D uTexV;
uniform mat3 uYuvMatrix;
uniform vec3 uYuvOffset;
out vec4 fragColor;
vec4 SampleMain(vec2 uv) {
  if (!uYuv) return texture(uTex, uv);
  uv.y = 1.0 - uv.y;
  vec3 yuv = vec3(texture(uTex, uv).r, texture(uTexU, uv).r, texture(uTexV, uv).r) - uYuvOffset;
  return vec4(clamp(uYuvMatrix * yuv, 0.0, 1.0), 1.0);
}
void main() {
  if (uClip) {
    vec4 p = uClipMatrix * vec4(vWorld, 1.0);
    if (p.x < uClipRect.x || p.y < uClipRect.y || p.x > uClipRect.x + uClipRect.z || p.y > uClipRect.y + uClipRect.w)
      discard;
  }
  vec2 uv = vUV;
  if (uMode == 1) {
    if (uHalf) {
      uv.x = (uv.x - 0.25) * 2.0;
      if (uv.x < 0.0 || uv.x > 1.0) { fragColor = vec4(0.0, 0.0, 0.0, uColor.a); return; }
    }
    if (uLayout == 1) uv.y = uv.y * 0.5 + (uEye == 0 ? 0.5 : 0.0);
    else if (uLayout == 2) uv.x = uv.x * 0.5 + (uEye == 0 ? 0.0 : 0.5);
  }
  uv = uv * uST.xy + uST.zw;
  vec4 c = uColor * vColor * SampleMain(uv);
  if (uMode == 2 && dot(vNormal, vNormal) > 1e-8) {
    // Seen from behind (a two-sided material), a face is lit as its back.
    vec3 n = normalize(vNormal) * (gl_FrontFacing ? 1.0 : -1.0);
    c.rgb *= min(uAmbient + uLightColor * max(dot(n, -uLightDir), 0.0), vec3(1.0));
  }
  if (uCutoff >= 0.0 && c.a < uCutoff) discard;
  fragColor = c;
}
)";

// Returns a shader the caller must delete. On failure the log is read first, because deleting the
// shader discards it.
unsigned Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw GlException(std::string("shader compilation failed: ") + log);
  }
  return s;
}

// Writes to the program in use, so glUseProgram must come first. GL_FALSE means no transposing:
// the array has to be in column order, as GLSL expects.
void Mat(int location, const Matrix4x4& m) {
  auto a = m.ToArray();
  glUniformMatrix4fv(location, 1, GL_FALSE, a.data());
}

}  // namespace

// The GPU copy of one mesh. It holds the mesh weakly, so caching a mesh does not keep it alive and
// Sweep can tell when it is gone.
struct GlRenderer::GpuMesh {
  std::weak_ptr<Mesh> mesh;
  uint64_t version = 0;
  GLuint vao = 0, vbo = 0, ebo = 0;
  std::vector<std::pair<size_t, size_t>> ranges;  // (first index, count) per sub-mesh
  // Needs a current context, so entries may only be erased while the renderer's context is
  // current. GL ignores names that are still 0.
  ~GpuMesh() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
  }
};

// When a constructor throws, the destructor does not run, so each failing step deletes the GL
// objects made before it.
GlRenderer::GlRenderer(GlSurface& surface) : window_(surface) {
  window_.MakeCurrent();
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
  GLuint fs = 0;
  try {
    fs = Compile(GL_FRAGMENT_SHADER, kFragment);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // A shader attached to a program is only marked for deletion here and goes away together with
  // the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    glDeleteProgram(program_);
    throw GlException(std::string("shader link failed: ") + log);
  }
  auto loc = [&](const char* n) { return glGetUniformLocation(program_, n); };
  // The values fill the fields of u_ by position, so this order has to follow the order in which
  // the fields are declared.
  u_ = {loc("uMVP"),    loc("uModel"),  loc("uColor"), loc("uST"),         loc("uMode"),     loc("uLayout"), loc("uEye"),
        loc("uHalf"),   loc("uCutoff"), loc("uClip"),  loc("uClipMatrix"), loc("uClipRect"), loc("uTex")};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // The scene's light: from above, a little from the left and from behind the viewer.
  const Vector3 light = Light::direction.normalized();
  // glUniform writes to the program in use. The light is sent just once, here, so a later change
  // to the Light values would not reach the shader.
  glUseProgram(program_);
  glUniform3f(loc("uLightDir"), light.x, light.y, light.z);
  glUniform3f(loc("uLightColor"), Light::color.r, Light::color.g, Light::color.b);
  glUniform3f(loc("uAmbient"), Light::ambient.r, Light::ambient.g, Light::ambient.b);
  glUseProgram(0);

  textures_ = std::make_unique<GlTextures>(program_, maxTextureSize_);

  int w = 0, h = 0;
  // The target is made at once, so ReadPixels has a complete framebuffer even before the first
  // frame.
  window_.drawableSize(w, h);
  EnsureTarget(w, h);
}

GlRenderer::~GlRenderer() {
  Detach();
  // Mesh buffers and textures are freed by hand below, while the context is current, rather than
  // left to the destruction of the members.
  window_.MakeCurrent();
  meshes_.clear();
  textures_.reset();
  glDeleteFramebuffers(1, &fbo_);
  glDeleteRenderbuffers(1, &colorRb_);
  glDeleteRenderbuffers(1, &depthRb_);
  glDeleteProgram(program_);
}

// Makes the framebuffer on the first call and afterwards only gives its renderbuffers new storage
// when the size changes. width_ and height_ are set last, so after an incomplete framebuffer
// throws, the next call tries again.
void GlRenderer::EnsureTarget(int w, int h) {
  // A window can report a size of 0, for example while minimised, and a framebuffer with empty
  // attachments is not complete.
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (fbo_ && w == width_ && h == height_) return;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colorRb_);
    glGenRenderbuffers(1, &depthRb_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw GlException("framebuffer incomplete");
  width_ = w;
  height_ = h;
}

// Finds the GPU copy by mesh id and rebuilds it when the mesh's version has moved. The GL names
// are kept across rebuilds, only the buffer contents are replaced. The entry sits behind a
// unique_ptr, so the returned reference survives growth of the map but not the entry's removal in
// Sweep.
GlRenderer::GpuMesh& GlRenderer::Upload(const std::shared_ptr<Mesh>& mesh) {
  auto& slot = meshes_[mesh->id()];
  if (slot && slot->version == mesh->version()) return *slot;
  if (!slot) {
    slot = std::make_unique<GpuMesh>();
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->vbo);
    glGenBuffers(1, &slot->ebo);
  }
  slot->mesh = mesh;
  slot->version = mesh->version();
  state_.vao = 0;  // the upload below leaves no vertex array bound
  const auto& v = mesh->vertices();
  const auto& uv = mesh->uv();
  const auto& col = mesh->colors();
  const auto& nrm = mesh->normals();
  std::vector<float> data;
  // A vertex is 12 floats: position 3, UV 2, colour 4, normal 3.
  data.reserve(v.size() * 12);
  for (size_t i = 0; i < v.size(); ++i) {
    // Attribute arrays may be shorter than the vertex array. A missing colour becomes white, which
    // leaves the material's colour unchanged in the product, and a missing normal becomes zero,
    // which the shader takes as unlit.
    Vector2 t = i < uv.size() ? uv[i] : Vector2::zero();
    Color c = i < col.size() ? col[i] : Color::white();
    Vector3 n = i < nrm.size() ? nrm[i] : Vector3::zero();
    data.insert(data.end(), {v[i].x, v[i].y, v[i].z, t.x, t.y, c.r, c.g, c.b, c.a, n.x, n.y, n.z});
  }
  std::vector<uint32_t> idx;
  slot->ranges.clear();
  for (int s = 0; s < mesh->subMeshCount(); ++s) {
    const auto& tris = mesh->GetTriangles(s);
    // The sub-meshes share one index buffer, one after another. With 6 and 3 indices the ranges
    // are (0, 6) and (6, 3).
    slot->ranges.emplace_back(idx.size(), tris.size());
    idx.insert(idx.end(), tris.begin(), tris.end());
  }
  glBindVertexArray(slot->vao);
  glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  // The element buffer binding is stored in the bound vertex array, so this must happen between
  // binding the array and unbinding it; Draw then binds the array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  // 48 bytes per vertex; the attributes start at bytes 0, 12, 20 and 36, in the order in which the
  // loop above writes them.
  const GLsizei stride = 12 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(9 * sizeof(float)));
  glBindVertexArray(0);
  return *slot;
}

// Sends the item's matrices, uniforms, texture and fixed state, then draws one sub-mesh. Expects
// the framebuffer and program_ to be bound already. An item is cheap when it shares the previous
// item's material, since equal values are not sent again.
void GlRenderer::Draw(const DrawItem& d, const Camera& cam, const Matrix4x4& viewProjection) {
  const Material& m = *d.material;
  const ShaderDesc& desc = m.shader()->desc();
  const Material::DrawState& ms = m.drawState();
  // Uploading comes before the state is compared, because it can change the bound vertex array and
  // record that in state_.
  GpuMesh& g = Upload(d.mesh);
  auto [first, count] = g.ranges[static_cast<size_t>(d.subMesh)];
  // An empty sub-mesh leaves before it has touched a uniform or the cache.
  if (count == 0) return;

  Mat(u_.mvp, viewProjection * d.localToWorld);
  Mat(u_.model, d.localToWorld);
  StateCache& c = state_;
  // An invalid cache says nothing about what GL holds, so the comparisons below are overridden and
  // the values sent even if they look equal.
  const bool all = !c.valid;
  auto setInt = [&](int location, int& cached, int value) {
    if (all || cached != value) glUniform1i(location, value);
    cached = value;
  };
  auto set4 = [&](int location, float* cached, float x, float y, float z, float w) {
    if (all || cached[0] != x || cached[1] != y || cached[2] != z || cached[3] != w) glUniform4f(location, x, y, z, w);
    cached[0] = x;
    cached[1] = y;
    cached[2] = z;
    cached[3] = w;
  };
  set4(u_.color, c.color, ms.color.r, ms.color.g, ms.color.b, ms.color.a);
  const Vector4& st = ms.mainTextureST;
  set4(u_.st, c.st, st.x, st.y, st.z, st.w);
  setInt(u_.mode, c.mode, desc.program == ShaderProgram::Sky ? 1 : desc.program == ShaderProgram::Lit ? 2 : 0);
  setInt(u_.layout, c.layout, ms.stereoLayout);
  // Cameras that are not for the right eye, mono ones included, use the left half of a stereo
  // picture.
  setInt(u_.eye, c.eye, cam.stereoEye == StereoEye::Right ? 1 : 0);
  setInt(u_.half, c.half, ms.half ? 1 : 0);
  if (all || c.cutoff != ms.cutoff) glUniform1f(u_.cutoff, ms.cutoff);
  c.cutoff = ms.cutoff;
  setInt(u_.clip, c.clip, d.clip ? 1 : 0);
  // The clip matrix and rectangle are not cached but sent with each clipped item; with uClip off
  // the shader does not read them.
  if (d.clip) {
    Mat(u_.clipMatrix, d.clip->worldToClip);
    glUniform4f(u_.clipRect, d.clip->rect.x, d.clip->rect.y, d.clip->rect.width, d.clip->rect.height);
  }
  textures_->Bind(ms.mainTexture);
  // The main texture's sampler reads from texture unit 0.
  if (all) glUniform1i(u_.tex, 0);

  int blend = desc.blend ? 1 : 0;
  if (all || c.blend != blend) {
    if (blend) {
      glEnable(GL_BLEND);
      // Alpha has its own factors so that the target's coverage adds up. Drawing alpha 0.5 over an
      // opaque pixel gives 0.5 + 1 * 0.5 = 1; with the colour factors it would be 0.25 + 0.5 =
      // 0.75 and the pixel would turn translucent.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
  }
  c.blend = blend;
  // A blended item does not write depth even if its shader asks for it, as it would hide what is
  // drawn behind it later.
  int depthMask = desc.zWrite && !desc.blend ? 1 : 0;
  if (all || c.depthMask != depthMask) glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
  c.depthMask = depthMask;
  // The item's own cull mode, when it has one, wins over the material's.
  CullMode cullMode = d.cull ? *d.cull : ms.cull;
  int cull = static_cast<int>(cullMode);
  if (all || c.cull != cull) {
    if (cullMode == CullMode::Off) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(cullMode == CullMode::Back ? GL_BACK : GL_FRONT);
    }
  }
  c.cull = cull;
  if (cullMode != CullMode::Off) {
    // A mirroring transform turns the winding on screen; its outside stays the front.
    int front = d.localToWorld.determinant() < 0 ? 1 : 0;
    if (all || c.front != front) glFrontFace(front ? GL_CCW : GL_CW);
    c.front = front;
  }
  if (all || c.vao != g.vao) glBindVertexArray(g.vao);
  c.vao = g.vao;
  c.valid = true;
  // The last argument is a byte offset into the index buffer: a range starting at index 6 begins
  // at byte 24.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(first * sizeof(uint32_t)));
}

// Draws one camera into the framebuffer that is bound now. With keptList the items already in
// list_ are used; otherwise the list is rebuilt, which discards a kept one.
void GlRenderer::DrawCamera(Scene& scene, const Camera& cam, bool keptList) {
  Rect r = cam.pixelRect();
  int x = static_cast<int>(std::lround(r.x)), y = static_cast<int>(std::lround(r.y));
  int w = static_cast<int>(std::lround(r.width)), h = static_cast<int>(std::lround(r.height));
  glViewport(x, y, w, h);
  // glClear ignores the viewport but obeys the scissor, so without it a camera covering part of
  // the target would wipe out what the others have drawn.
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  GLbitfield clear = 0;
  // Skybox also clears to the background colour, which shows wherever no sky is drawn. Flags other
  // than these three clear nothing, so the camera draws over what is there.
  if (cam.clearFlags == CameraClearFlags::Skybox || cam.clearFlags == CameraClearFlags::SolidColor) {
    glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
    clear |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  } else if (cam.clearFlags == CameraClearFlags::Depth) {
    clear |= GL_DEPTH_BUFFER_BIT;
  }
  // The depth mask applies to glClear too, and a blended item drawn last by an earlier camera
  // leaves it off; the depth would then not be cleared.
  glDepthMask(GL_TRUE);
  if (clear) glClear(clear);
  glDisable(GL_SCISSOR_TEST);

  if (!keptList) BuildDrawList(scene, cam, list_);
  state_.valid = false;  // uploads and the clear above changed bindings
  // Matrices apply from right to left: world to camera, then projection. Draw puts localToWorld on
  // the right of this.
  Matrix4x4 viewProjection = cam.projectionMatrix() * cam.worldToCameraMatrix();
  for (const DrawItem& d : list_.items) Draw(d, cam, viewProjection);
  // With no vertex array bound, later buffer bindings cannot change a mesh's stored one.
  glBindVertexArray(0);
}

// Answers false, and so leaves the frame to the desktop path, when XR is off, when there is no
// main camera or when that camera belongs to another scene. The stereo renderer is made on first
// need and then kept.
bool GlRenderer::RenderHeadsetFrame(Scene& scene) {
  if (!XR::enabled()) return false;
  Camera* eye = Camera::main();
  if (!eye || &eye->sceneObject()->scene() != &scene) return false;
  if (!stereo_) stereo_ = std::make_unique<GlStereoRenderer>(*this);
  return stereo_->RenderXRFrame(scene, *eye);
}

// Produces one frame and copies it to the window's back buffer. The headset goes first because its
// drawing may bind other framebuffers and programs; everything the desktop part needs is bound
// again after it.
void GlRenderer::RenderFrame(Scene& scene) {
  window_.MakeCurrent();
  const bool stereo = RenderHeadsetFrame(scene);
  // Vsync and the engine's pacing flag are touched only when the mode flips. During headset frames
  // the window does not wait for its own display, and the engine is told that pacing comes from
  // outside.
  if (stereo != lastStereo_) {
    lastStereo_ = stereo;
    window_.SetVsync(!stereo);
    if (Engine* e = engine()) e->pacedExternally = stereo;
  }
  int w = 0, h = 0;
  // The size is asked for each frame, so a resized window gets a matching target before its
  // cameras are drawn.
  window_.drawableSize(w, h);
  Screen::SetSize(w, h);
  EnsureTarget(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
  glDepthMask(GL_TRUE);
  // The whole target is cleared to opaque black first, so areas no camera covers do not show the
  // last frame.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Front faces wind clockwise here, the opposite of GL's default.
  glFrontFace(GL_CW);

  // After a headset frame the window shows a copy of the left eye, which saves drawing the scene
  // once more. Otherwise the scene's cameras are drawn in list order, later ones over earlier
  // ones.
  if (stereo)
    stereo_->MirrorLeftEye(fbo_, width_, height_);
  else
    for (Camera* c : Camera::allCameras())
      if (&c->sceneObject()->scene() == &scene) DrawCamera(scene, *c);

  // Present: copy to the window's framebuffer.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Both rectangles have the same size, so pixels are copied one to one and GL_NEAREST loses
  // nothing. Depth is not copied.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Fetches one recorded error, which may stem from any GL call since the last check, not just
  // from the drawing above.
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) Log::Warning("OpenGL error {:#x} while rendering", err);
  Sweep();
}

void GlRenderer::DrawCameraInto(Scene& scene, const Camera& camera, unsigned framebuffer, int width, int height) {
  DrawCameraInto(scene, camera, framebuffer, width, height, false);
}

// Leaves the camera's items in list_ for DrawCameraInto calls with keptList set. Those have to
// follow before another camera is drawn without it, because that overwrites the list.
void GlRenderer::KeepDrawList(Scene& scene, const Camera& camera) { BuildDrawList(scene, camera, list_); }

// Draws into a framebuffer the caller owns. The Screen size is switched to the target's for the
// duration and put back afterwards, so code that asks Screen while drawing sees the size being
// drawn. On return framebuffer 0 is bound, not the one bound before.
void GlRenderer::DrawCameraInto(Scene& scene, const Camera& camera, unsigned framebuffer, int width, int height,
                                bool keptList) {
  window_.MakeCurrent();
  int sw = Screen::width(), sh = Screen::height();
  Screen::SetSize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glUseProgram(program_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  DrawCamera(scene, camera, keptList);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  Screen::SetSize(sw, sh);
}

// The swap is kept apart from RenderFrame, so the finished frame reaches the display only when
// this is called.
void GlRenderer::AfterFrame() { window_.Swap(); }

// Frees the GPU copies of meshes that no longer exist. Erasing an entry runs its GL deletes, so
// the context must be current, as it is at the end of RenderFrame.
void GlRenderer::Sweep() {
  for (auto it = meshes_.begin(); it != meshes_.end();)
    it = it->second->mesh.expired() ? meshes_.erase(it) : std::next(it);
  textures_->Sweep();
}

// Reads the off-screen target, not the window, so the last frame is still there after the swap. GL
// delivers the bottom row first; the flip puts the top row first, as images keep them.
ImageData GlRenderer::ReadPixels() const {
  window_.MakeCurrent();
  ImageData img(width_, height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return ImageCodec::FlipVertical(img);
}

// Unlike in ReadPixels, y counts from the bottom, as GL does. A position outside the target gives
// transparent black without a read.
Color32 GlRenderer::ReadPixel(int x, int y) const {
  window_.MakeCurrent();
  uint8_t p[4] = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return {p[0], p[1], p[2], p[3]};
}

bool GlRenderer::Screenshot(const std::filesystem::path& path) {
  // The bytes run R, G, B, A, so the alphas sit at 3, 7, 11 and so on.
  ImageData img = ReadPixels();
  // The saved picture is opaque, whatever alpha the blending left.
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  ImageCodec::WritePng(path, img);
  return true;
}

}  // namespace engine
