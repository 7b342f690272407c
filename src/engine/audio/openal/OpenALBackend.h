#pragma once
// OpenAL Soft output. Scene space is left-handed (+Z forward), OpenAL's right-handed (-Z
// forward): positions and directions have their z negated on the way in.
//
// Sources are pooled, at most maxSources of them (the device's limit when lower, found when
// alGenSources fails). A voice takes a source when it plays and keeps it until another voice needs
// one: a free source first, then a new one below the limit, then, of the sources that finished
// playing, the one started longest ago; only when every source is playing or paused is the
// oldest one taken over (logged once). A voice without a source reads as stopped.
//
// A clip is converted to 16-bit PCM and uploaded to an AL buffer once per clip (and layout: mono
// for spatial voices), shared by every voice that plays it; a clip changed by SetData is uploaded
// again for the voices that play it next.
//
// Loopback mode opens no sound device: the mixer renders into memory exactly as many frames as the
// sound clock (AudioSystem::Now) has advanced, before every query, so playback positions and the
// end of a clip follow Engine::Step deterministically.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

class AudioDeviceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OpenALBackend : public AudioBackend, public std::enable_shared_from_this<OpenALBackend> {
 public:
  struct Options {
    bool loopback = false;
    int frequency = 44100;  // loopback mixing rate
    int maxSources = 0;     // 0: the device's own limit
  };
  // Throws AudioDeviceException when no device or context can be made.
  static std::shared_ptr<OpenALBackend> Open(Options options);
  static std::shared_ptr<OpenALBackend> Open() { return Open(Options{}); }
  ~OpenALBackend() override;

  std::string name() const override { return loopback_ ? "openal-loopback" : "openal"; }
  std::string deviceName() const { return deviceName_; }
  bool loopback() const { return loopback_; }
  std::unique_ptr<AudioVoice> CreateVoice() override;
  void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) override;
  void SetMasterVolume(float volume) override;

  // Loopback: mixes up to the sound clock. Real device: only makes the context current.
  void Pump();
  // Loopback: frames mixed so far and the peak absolute sample level since the last call.
  long long renderedFrames() const { return rendered_; }
  float TakePeakLevel();

  // AL sources made so far (never more than sourceLimit) and clip buffers alive.
  int sourceCount() const { return static_cast<int>(sources_.size()); }
  int sourceLimit() const { return limit_; }
  int clipBufferCount() const;

  // Used by the voices (and any other kind of voice of this backend).
  class SourceUser {
   public:
    virtual ~SourceUser() = default;
    // The pool takes the source back: the user stops using it at once.
    virtual void LoseSource() = 0;
  };
  // A source for user, or 0 when OpenAL gives none at all. Counts as started now.
  unsigned AcquireSource(SourceUser* user);
  // The source goes back to the pool, stopped and without buffer.
  void ReleaseSource(unsigned source);
  // Marks the source as playing from now (its age for reuse).
  void Touch(unsigned source);
  struct ClipBuffer;
  // The AL buffer holding the clip as it is now (mono or at most stereo); none when it cannot
  // be uploaded.
  std::shared_ptr<ClipBuffer> BufferFor(const std::shared_ptr<AudioClip>& clip, bool mono);

 private:
  OpenALBackend() = default;
  struct PooledSource {
    unsigned id;
    SourceUser* user;
    uint64_t started;
  };
  std::vector<PooledSource> sources_;
  int limit_ = 256;
  uint64_t clock_ = 0;
  bool warnedBusy_ = false;  // said once per backend
  struct BufferKey {
    int clip;
    bool mono;
    bool operator<(const BufferKey& o) const { return clip != o.clip ? clip < o.clip : mono < o.mono; }
  };
  std::map<BufferKey, std::weak_ptr<ClipBuffer>> buffers_;
  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  bool loopback_ = false;
  int frequency_ = 44100;
  std::string deviceName_;
  double clockBase_ = -1;
  long long rendered_ = 0;
  float peak_ = 0;
  std::vector<float> scratch_;
  void* renderFn_ = nullptr;
};

}  // namespace engine
