/*
 * Plays clips through OpenAL and owns the device and context. A voice has one source and one
 * buffer, into which the clip is converted to 16-bit PCM when playback needs it and the clip's
 * version differs from the uploaded one. Public voice methods run Pump before they touch OpenAL:
 * it makes this context current and, in loopback mode, mixes up to the sound clock, so a change
 * applies from the present moment on. Voices share ownership of the backend, so the context
 * outlives their sources.
 */
#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

using RenderFn = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

ALshort ToPcm16(float v) {
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<ALshort>(std::lrint(v * 32767.0f));
}

class OpenALVoice : public AudioVoice {
 public:
  explicit OpenALVoice(std::shared_ptr<OpenALBackend> owner) : owner_(std::move(owner)) {
    owner_->Pump();
    alGenSources(1, &source_);
    alGenBuffers(1, &buffer_);
    alSourcef(source_, AL_REFERENCE_DISTANCE, 1.0f);
    ApplySpatial();
  }
  ~OpenALVoice() override {
    owner_->Pump();
    alSourceStop(source_);
    // Detaching needs a stopped source, and OpenAL will not delete a buffer that a source still
    // uses.
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    alDeleteBuffers(1, &buffer_);
  }

  void SetClip(std::shared_ptr<AudioClip> clip) override {
    owner_->Pump();
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    clip_ = std::move(clip);
    // No upload has this version, so the next Play or SetTimeSamples converts the new clip even if
    // its version number equals the old clip's.
    uploadedVersion_ = ~0ull;
  }
  void SetLoop(bool loop) override {
    owner_->Pump();
    alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
  void SetVolume(float volume) override {
    owner_->Pump();
    alSourcef(source_, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
  }
  void SetPitch(float pitch) override {
    owner_->Pump();
    // Zero and negative pitch become a crawl at 0.0001 instead of halting or reversing playback.
    alSourcef(source_, AL_PITCH, std::max(pitch, 0.0001f));
  }
  void SetSpatial(bool spatial) override {
    if (spatial == spatial_) return;
    owner_->Pump();
    spatial_ = spatial;
    ApplySpatial();
    uploadedVersion_ = ~0ull;  // spatial voices need a mono buffer
  }
  void SetPosition(const Vector3& p) override {
    // Stored even while the voice is not spatial, so ApplySpatial can place the source when that
    // is turned on later.
    position_ = p;
    if (spatial_) {
      owner_->Pump();
      alSource3f(source_, AL_POSITION, p.x, p.y, -p.z);
    }
  }
  void Play() override {
    owner_->Pump();
    if (!clip_ || clip_->samples() == 0) return;
    if (!Upload()) return;
    // When the upload was already current, OpenAL restarts a playing source from the beginning and
    // continues a paused one.
    alSourcePlay(source_);
  }
  void Pause() override {
    owner_->Pump();
    alSourcePause(source_);
  }
  void Resume() override {
    owner_->Pump();
    if (StateNow() == VoiceState::Paused) alSourcePlay(source_);
  }
  void Stop() override {
    owner_->Pump();
    alSourceStop(source_);
    // Rewinding puts the source in OpenAL's initial state, which StateNow reports as Stopped.
    alSourceRewind(source_);
  }
  VoiceState state() override {
    owner_->Pump();
    return StateNow();
  }
  int timeSamples() override {
    owner_->Pump();
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }
  void SetTimeSamples(int frames) override {
    owner_->Pump();
    // An offset needs an attached buffer, so a clip still waiting for its upload is converted now.
    // On a source that is not playing, OpenAL holds the offset for the next play.
    if (clip_ && uploadedVersion_ == ~0ull) Upload();
    alSourcei(source_, AL_SAMPLE_OFFSET, std::max(frames, 0));
  }

 private:
  VoiceState StateNow() {
    ALint st = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &st);
    if (st == AL_PLAYING) return VoiceState::Playing;
    if (st == AL_PAUSED) return VoiceState::Paused;
    return VoiceState::Stopped;
  }
  void ApplySpatial() {
    if (spatial_) {
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
      alSource3f(source_, AL_POSITION, position_.x, position_.y, -position_.z);
    } else {
      // Position zero relative to the listener moves along with it, so listener movement neither
      // pans nor fades the voice.
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source_, AL_POSITION, 0, 0, 0);
    }
  }
  // Converts the clip to 16-bit PCM (mono for spatial voices, at most stereo otherwise).
  bool Upload() {
    uint64_t v = clip_->version();
    // Replaying an unchanged clip skips the conversion and leaves the source untouched.
    if (v == uploadedVersion_) return true;
    std::vector<float> data = clip_->CopyData();
    int ch = clip_->channels();
    int outCh = spatial_ ? 1 : std::min(ch, 2);
    size_t frames = static_cast<size_t>(clip_->samples());
    std::vector<ALshort> pcm(frames * static_cast<size_t>(outCh));
    for (size_t f = 0; f < frames; ++f) {
      const float* in = &data[f * static_cast<size_t>(ch)];
      if (outCh == 1) {
        float sum = 0;
        for (int c = 0; c < ch; ++c) sum += in[c];
        // The average stays in range where a sum might not: 0.8 and 0.4 give 0.6, not 1.2.
        pcm[f] = ToPcm16(sum / static_cast<float>(ch));
      } else if (ch == 2) {
        pcm[f * 2] = ToPcm16(in[0]);
        pcm[f * 2 + 1] = ToPcm16(in[1]);
      } else {
        // More than two channels: odd channels left, even channels right.
        float l = 0, r = 0;
        // With five channels, indices 0, 2 and 4 go left and 1 and 3 go right, hence the divisors
        // 3 and 2 below.
        for (int c = 0; c < ch; ++c) (c % 2 == 0 ? l : r) += in[c];
        pcm[f * 2] = ToPcm16(l / static_cast<float>((ch + 1) / 2));
        pcm[f * 2 + 1] = ToPcm16(r / static_cast<float>(ch / 2));
      }
    }
    alSourceStop(source_);
    // OpenAL refuses new data for a buffer in use, so the source is stopped and detached first.
    // Playback therefore ends here, and the caller has to start it again.
    alSourcei(source_, AL_BUFFER, 0);
    alBufferData(buffer_, outCh == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(ALshort)), clip_->frequency());
    if (alGetError() != AL_NO_ERROR) {
      Log::Error("OpenAL: cannot upload clip {}", clip_->name);
      // The source stays without a buffer and uploadedVersion_ is not advanced, so the next Play
      // tries again.
      return false;
    }
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    uploadedVersion_ = v;
    return true;
  }

  std::shared_ptr<OpenALBackend> owner_;
  ALuint source_ = 0;
  ALuint buffer_ = 0;
  std::shared_ptr<AudioClip> clip_;
  uint64_t uploadedVersion_ = ~0ull;
  bool spatial_ = false;
  Vector3 position_;
};

}  // namespace

std::shared_ptr<OpenALBackend> OpenALBackend::Open(Options options) {
  // The constructor is private, which rules out make_shared. If a later step throws, releasing b
  // runs the destructor, which closes a device already opened.
  std::shared_ptr<OpenALBackend> b(new OpenALBackend());
  b->loopback_ = options.loopback;
  b->frequency_ = options.frequency > 0 ? options.frequency : 44100;
  if (options.loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      throw AudioDeviceException("OpenAL: the loopback extension is missing");
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    b->renderFn_ = alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (!open || !b->renderFn_) throw AudioDeviceException("OpenAL: the loopback functions are missing");
    b->device_ = open(nullptr);
    if (!b->device_) throw AudioDeviceException("OpenAL: cannot open a loopback device");
    // Fixes the output format that Pump relies on: interleaved stereo floats, so two floats in
    // scratch_ per frame.
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                      ALC_FREQUENCY, b->frequency_, 0};
    b->context_ = alcCreateContext(b->device_, attrs);
    b->deviceName_ = "loopback";
  } else {
    b->device_ = alcOpenDevice(nullptr);
    if (!b->device_) throw AudioDeviceException("OpenAL: no output device");
    b->context_ = alcCreateContext(b->device_, nullptr);
    const ALCchar* n = alcGetString(b->device_, ALC_DEVICE_SPECIFIER);
    b->deviceName_ = n ? n : "";
  }
  if (!b->context_ || !alcMakeContextCurrent(b->context_)) {
    if (b->context_) alcDestroyContext(b->context_);
    alcCloseDevice(b->device_);
    // Cleared so that the destructor, run when the throw releases b, does not destroy the context
    // or close the device a second time.
    b->context_ = nullptr;
    b->device_ = nullptr;
    throw AudioDeviceException("OpenAL: cannot create a context");
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return b;
}

OpenALBackend::~OpenALBackend() {
  if (context_) {
    // A context should not be current when it is destroyed, and it has to go before its device
    // closes.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
}

void OpenALBackend::Pump() {
  // OpenAL calls act on the current context, which another backend or capture code may have
  // changed since the last call.
  if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  if (!loopback_) return;
  double now = AudioSystem::Now();
  if (clockBase_ < 0 || now < clockBase_ + static_cast<double>(rendered_) / frequency_ - 1.0) {
    // First use, or a new engine restarted the clock: mix from here on.
    clockBase_ = now - static_cast<double>(rendered_) / frequency_;
  }
  // The target is a total since clockBase_, so rounding does not build up from call to call: half
  // a second at 44100 Hz gives 22050 frames.
  long long target = std::llround((now - clockBase_) * frequency_);
  auto render = reinterpret_cast<RenderFn>(renderFn_);
  while (rendered_ < target) {
    // Blocks of at most 4096 frames bound the scratch buffer: 10000 due frames are mixed as 4096,
    // 4096 and 1808.
    long long n = std::min<long long>(target - rendered_, 4096);
    scratch_.resize(static_cast<size_t>(n) * 2);
    render(device_, scratch_.data(), static_cast<ALCsizei>(n));
    for (float s : scratch_) peak_ = std::max(peak_, std::abs(s));
    rendered_ += n;
  }
}

float OpenALBackend::TakePeakLevel() {
  // Mixes first, so the peak covers sound up to now. On a real device nothing is measured and the
  // result stays 0.
  Pump();
  float p = peak_;
  peak_ = 0;
  return p;
}

std::unique_ptr<AudioVoice> OpenALBackend::CreateVoice() {
  Pump();
  // Needs the backend to be held by a shared_ptr, which Open guarantees as the way to construct
  // one.
  return std::make_unique<OpenALVoice>(shared_from_this());
}

void OpenALBackend::SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) {
  Pump();
  alListener3f(AL_POSITION, position.x, position.y, -position.z);
  // OpenAL expects six values in one array, the forward vector followed by up.
  ALfloat orientation[] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALBackend::SetMasterVolume(float volume) {
  Pump();
  alListenerf(AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
}

}  // namespace engine
