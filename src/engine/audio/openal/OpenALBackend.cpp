/*
 * Plays clips by lending a limited pool of OpenAL sources to voices and sharing each uploaded PCM
 * buffer among the voices that use it. A voice's Play first gets the clip's buffer from BufferFor,
 * then a source from AcquireSource if it has none, and finally attaches and starts it. Pump comes
 * before groups of AL calls: it makes the context current and, in loopback, mixes the frames
 * already due, so a change takes effect at the current clock. Voices and buffers own the backend
 * through shared pointers, while the pool holds plain pointers to voices, cleared by
 * ReleaseSource.
 */
#include "engine/audio/openal/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"

namespace engine {

// Owns one AL buffer. The owner pointer keeps the context alive until the last voice lets go of
// the buffer.
struct OpenALBackend::ClipBuffer {
  std::shared_ptr<OpenALBackend> owner;
  ALuint buffer = 0;
  uint64_t version = 0;
  ~ClipBuffer() {
    owner->Pump();
    // Buffer 0, left by a failed alGenBuffers, is ignored by OpenAL.
    alDeleteBuffers(1, &buffer);
  }
};

namespace {

using RenderFn = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// Clamping comes first because a larger value would not fit the 16-bit cast: 1.5 gives 32767, and
// -1 gives -32767.
ALshort ToPcm16(float v) {
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<ALshort>(std::lrint(v * 32767.0f));
}

class OpenALVoice : public AudioVoice, public OpenALBackend::SourceUser {
 public:
  explicit OpenALVoice(std::shared_ptr<OpenALBackend> owner) : owner_(std::move(owner)) {}
  ~OpenALVoice() override {
    // The pool must forget this voice before it dies. Releasing also detaches the buffer, so
    // buffer_ can then be deleted.
    if (source_) owner_->ReleaseSource(source_);
  }

  // Called from AcquireSource when another voice takes the source. buffer_ is kept, so a later
  // Play of the unchanged clip needs no new upload.
  void LoseSource() override {
    source_ = 0;
    attached_ = false;
  }

  void SetClip(std::shared_ptr<AudioClip> clip) override {
    Stop();
    // Detached before buffer_ is reset, since OpenAL refuses to delete a buffer that a source
    // still uses.
    if (source_) alSourcei(source_, AL_BUFFER, 0);
    attached_ = false;
    buffer_.reset();
    clip_ = std::move(clip);
  }
  void SetLoop(bool loop) override {
    loop_ = loop;
    if (!source_) return;
    owner_->Pump();
    alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
  void SetVolume(float volume) override {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (!source_) return;
    // In loopback this mixes the frames already due at the old volume before the new one applies.
    owner_->Pump();
    alSourcef(source_, AL_GAIN, volume_);
  }
  void SetPitch(float pitch) override {
    // OpenAL accepts only pitches above zero.
    pitch_ = std::max(pitch, 0.0001f);
    if (!source_) return;
    owner_->Pump();
    alSourcef(source_, AL_PITCH, pitch_);
  }
  void SetSpatial(bool spatial) override {
    // During playback only the source settings change; the mono or stereo buffer is chosen again
    // at the next Play.
    if (spatial == spatial_) return;
    spatial_ = spatial;
    if (!source_) return;
    owner_->Pump();
    ApplySpatial();
  }
  void SetPosition(const Vector3& p) override {
    position_ = p;
    if (spatial_ && source_) {
      owner_->Pump();
      alSource3f(source_, AL_POSITION, p.x, p.y, -p.z);
    }
  }
  void Play() override {
    owner_->Pump();
    if (!clip_ || clip_->samples() == 0) return;
    // Fetched before a source is acquired, so a clip that cannot be uploaded takes no source from
    // another voice.
    auto wanted = owner_->BufferFor(clip_, spatial_);
    if (!wanted) return;
    if (!source_) {
      source_ = owner_->AcquireSource(this);
      if (!source_) {
        Log::Error("OpenAL: no source to play {}", clip_->name);
        return;
      }
      Configure();
    }
    if (!attached_ || wanted != buffer_) {
      // OpenAL does not let the buffer of a playing or paused source be changed, so the source
      // stops first.
      alSourceStop(source_);
      alSourcei(source_, AL_BUFFER, static_cast<ALint>(wanted->buffer));
      // The old buffer may be deleted by this assignment, which is why the new one is already on
      // the source.
      buffer_ = std::move(wanted);
      attached_ = true;
    }
    if (pendingOffset_ > 0) alSourcei(source_, AL_SAMPLE_OFFSET, pendingOffset_);
    pendingOffset_ = 0;
    alSourcePlay(source_);
    owner_->Touch(source_);
  }
  void Pause() override {
    if (!source_) return;
    owner_->Pump();
    alSourcePause(source_);
  }
  void Resume() override {
    if (!source_) return;
    owner_->Pump();
    // Checked because alSourcePlay on a playing or stopped source would start the clip from its
    // beginning.
    if (StateNow() == VoiceState::Paused) {
      alSourcePlay(source_);
      owner_->Touch(source_);
    }
  }
  void Stop() override {
    pendingOffset_ = 0;
    if (!source_) return;
    owner_->Pump();
    alSourceStop(source_);
    // Rewinding puts the source in AL_INITIAL at offset 0, which StateNow also reports as Stopped.
    alSourceRewind(source_);
  }
  VoiceState state() override {
    if (!source_) return VoiceState::Stopped;
    owner_->Pump();
    return StateNow();
  }
  int timeSamples() override {
    if (!source_ || !attached_) return pendingOffset_;
    owner_->Pump();
    // A stopped voice reports where it will start: after SetTimeSamples(22050) it reads 22050
    // until Play hands that offset to the source.
    if (StateNow() == VoiceState::Stopped) return pendingOffset_;
    ALint offset = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }
  void SetTimeSamples(int frames) override {
    frames = std::max(frames, 0);
    if (source_ && attached_) {
      owner_->Pump();
      if (StateNow() != VoiceState::Stopped) {
        alSourcei(source_, AL_SAMPLE_OFFSET, frames);
        return;
      }
    }
    pendingOffset_ = frames;  // applied when it plays
  }

 private:
  // Expects a source and a current context; callers check source_ and pump first.
  VoiceState StateNow() {
    ALint st = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &st);
    if (st == AL_PLAYING) return VoiceState::Playing;
    if (st == AL_PAUSED) return VoiceState::Paused;
    return VoiceState::Stopped;
  }
  // A pooled source comes with another voice's settings: all of ours go on it.
  void Configure() {
    attached_ = false;
    alSourcef(source_, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
    alSourcef(source_, AL_GAIN, volume_);
    alSourcef(source_, AL_PITCH, pitch_);
    ApplySpatial();
  }
  void ApplySpatial() {
    if (spatial_) {
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
      alSource3f(source_, AL_POSITION, position_.x, position_.y, -position_.z);
    } else {
      // Relative to the listener at the origin means right at the listener, so its movement
      // changes nothing.
      alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source_, AL_POSITION, 0, 0, 0);
    }
  }

  std::shared_ptr<OpenALBackend> owner_;
  ALuint source_ = 0;
  bool attached_ = false;  // buffer_ is on source_
  std::shared_ptr<OpenALBackend::ClipBuffer> buffer_;
  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1;
  float pitch_ = 1;
  bool spatial_ = false;
  Vector3 position_;
  int pendingOffset_ = 0;
};

// 16-bit PCM of the clip: mono (spatial voices) or at most stereo.
std::vector<ALshort> ToPcm(const AudioClip& clip, bool mono, int& outChannels) {
  std::vector<float> data = clip.CopyData();
  int ch = clip.channels();
  int outCh = mono ? 1 : std::min(ch, 2);
  outChannels = outCh;
  size_t frames = static_cast<size_t>(clip.samples());
  std::vector<ALshort> pcm(frames * static_cast<size_t>(outCh));
  for (size_t f = 0; f < frames; ++f) {
    const float* in = &data[f * static_cast<size_t>(ch)];
    if (outCh == 1) {
      float sum = 0;
      for (int c = 0; c < ch; ++c) sum += in[c];
      // The average, not the sum, keeps the mix within the range of the input channels.
      pcm[f] = ToPcm16(sum / static_cast<float>(ch));
    } else if (ch == 2) {
      pcm[f * 2] = ToPcm16(in[0]);
      pcm[f * 2 + 1] = ToPcm16(in[1]);
    } else {
      // More than two channels: odd channels left, even channels right.
      float l = 0, r = 0;
      for (int c = 0; c < ch; ++c) (c % 2 == 0 ? l : r) += in[c];
      // Each side is divided by its own number of channels: with 5, indices 0, 2 and 4 go left
      // over 3, and 1 and 3 go right over 2.
      pcm[f * 2] = ToPcm16(l / static_cast<float>((ch + 1) / 2));
      pcm[f * 2 + 1] = ToPcm16(r / static_cast<float>(ch / 2));
    }
  }
  return pcm;
}

}  // namespace

std::shared_ptr<OpenALBackend> OpenALBackend::Open(Options options) {
  // The constructor is private, so make_shared cannot be used. Shared ownership is required, since
  // CreateVoice and BufferFor call shared_from_this.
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
    // Stereo float output must match scratch_ in Pump, which holds two floats per frame. The list
    // ends with 0.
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
    // Cleared because the throw destroys b, whose destructor would otherwise destroy and close
    // both again.
    b->context_ = nullptr;
    b->device_ = nullptr;
    throw AudioDeviceException("OpenAL: cannot create a context");
  }
  // With the reference distance of 1 set in Configure and the default rolloff, a source at
  // distance 2 has half gain, and one nearer than 1 gets no louder.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  ALCint mono = 0, stereo = 0;
  alcGetIntegerv(b->device_, ALC_MONO_SOURCES, 1, &mono);
  alcGetIntegerv(b->device_, ALC_STEREO_SOURCES, 1, &stereo);
  // Only a first estimate: AcquireSource lowers it when the device refuses to make another source.
  b->limit_ = mono + stereo > 0 ? mono + stereo : 256;
  if (options.maxSources > 0) b->limit_ = options.maxSources;
  return b;
}

// Dead entries stay in the map until the next upload, so they are skipped here.
int OpenALBackend::clipBufferCount() const {
  int n = 0;
  for (auto& [key, weak] : buffers_)
    if (!weak.expired()) ++n;
  return n;
}

std::shared_ptr<OpenALBackend::ClipBuffer> OpenALBackend::BufferFor(const std::shared_ptr<AudioClip>& clip,
                                                                    bool mono) {
  // A one-channel clip gives the same PCM for both layouts, so spatial and flat voices share one
  // entry.
  BufferKey key{clip->GetInstanceID(), mono || clip->channels() == 1};
  const uint64_t version = clip->version();
  // A buffer of an older version is not reused, but voices still holding it can play on.
  if (auto it = buffers_.find(key); it != buffers_.end())
    if (auto b = it->second.lock(); b && b->version == version) return b;
  Pump();
  int channels = 1;
  std::vector<ALshort> pcm = ToPcm(*clip, key.mono, channels);
  auto b = std::make_shared<ClipBuffer>();
  b->owner = shared_from_this();
  b->version = version;
  // Drops any earlier error, so the check below concerns alGenBuffers alone.
  alGetError();
  alGenBuffers(1, &b->buffer);
  if (alGetError() != AL_NO_ERROR) {
    b->buffer = 0;
    Log::Error("OpenAL: no buffer for clip {}", clip->name);
    return nullptr;
  }
  alBufferData(b->buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(ALshort)), clip->frequency());
  if (alGetError() != AL_NO_ERROR) {
    Log::Error("OpenAL: cannot upload clip {}", clip->name);
    // Returning destroys b, which deletes the buffer that was generated.
    return nullptr;
  }
  // Keeps the map from growing with clips that no voice uses any more.
  std::erase_if(buffers_, [](const auto& entry) { return entry.second.expired(); });
  buffers_[key] = b;
  return b;
}

unsigned OpenALBackend::AcquireSource(SourceUser* user) {
  Pump();
  for (auto& s : sources_)
    if (!s.user) {
      s.user = user;
      s.started = ++clock_;
      return s.id;
    }
  if (static_cast<int>(sources_.size()) < limit_) {
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() == AL_NO_ERROR && id != 0) {
      sources_.push_back({id, user, ++clock_});
      return id;
    }
    // The pool stays at this size, so the failing alGenSources is not tried again on later calls.
    limit_ = static_cast<int>(sources_.size());
    Log::Warning("OpenAL: the device gives no more than {} sources", limit_);
  }
  // Reuse: the oldest of the finished sources, else (every one busy) the oldest of all.
  PooledSource* pick = nullptr;
  for (auto& s : sources_) {
    ALint st = AL_INITIAL;
    alGetSourcei(s.id, AL_SOURCE_STATE, &st);
    // Among finished sources started at 3 and 7, the one at 3 is picked, even if a playing source
    // started at 1.
    if ((st == AL_STOPPED || st == AL_INITIAL) && (!pick || s.started < pick->started)) pick = &s;
  }
  if (!pick) {
    for (auto& s : sources_)
      if (!pick || s.started < pick->started) pick = &s;
    // The pool is empty only when not even one source could be made.
    if (!pick) return 0;
    if (!warnedBusy_) Log::Warning("OpenAL: all {} sources are busy; the oldest sounds stop", sources_.size());
    warnedBusy_ = true;
  }
  // The user is set here, because a free source would have been returned by the first loop. It
  // forgets the id before the source changes hands.
  pick->user->LoseSource();
  alSourceStop(pick->id);
  alSourcei(pick->id, AL_BUFFER, 0);
  pick->user = user;
  pick->started = ++clock_;
  return pick->id;
}

// The source itself is kept for the next voice; an unknown id does nothing.
void OpenALBackend::ReleaseSource(unsigned source) {
  Pump();
  for (auto& s : sources_)
    if (s.id == source) {
      alSourceStop(s.id);
      alSourcei(s.id, AL_BUFFER, 0);
      s.user = nullptr;
      return;
    }
}

// clock_ is a counter, not a time: a larger value means a later start, so a replayed source
// becomes the last choice for reuse.
void OpenALBackend::Touch(unsigned source) {
  for (auto& s : sources_)
    if (s.id == source) s.started = ++clock_;
}

OpenALBackend::~OpenALBackend() {
  if (context_ && !sources_.empty()) {
    alcMakeContextCurrent(context_);
    for (auto& s : sources_) alDeleteSources(1, &s.id);
  }
  if (context_) {
    // The context must not be current when it is destroyed, and it must be gone before its device
    // can close.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }
  if (device_) alcCloseDevice(device_);
}

void OpenALBackend::Pump() {
  if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  if (!loopback_) return;
  double now = AudioSystem::Now();
  if (clockBase_ < 0 || now < clockBase_ + static_cast<double>(rendered_) / frequency_ - 1.0) {
    // First use, or a new engine restarted the clock: mix from here on.
    clockBase_ = now - static_cast<double>(rendered_) / frequency_;
  }
  // Counted from the base rather than from the last call, so rounding does not add up: base 2.0
  // and now 2.5 at 44100 Hz give 22050 frames.
  long long target = std::llround((now - clockBase_) * frequency_);
  auto render = reinterpret_cast<RenderFn>(renderFn_);
  while (rendered_ < target) {
    // Chunks bound scratch_ at 8192 floats: 22050 frames take five chunks of 4096 and one of 1570.
    long long n = std::min<long long>(target - rendered_, 4096);
    scratch_.resize(static_cast<size_t>(n) * 2);
    render(device_, scratch_.data(), static_cast<ALCsizei>(n));
    for (float s : scratch_) peak_ = std::max(peak_, std::abs(s));
    rendered_ += n;
  }
}

// Pumps first so that the level covers everything up to now, then starts a new measurement. On a
// real device it stays 0.
float OpenALBackend::TakePeakLevel() {
  Pump();
  float p = peak_;
  peak_ = 0;
  return p;
}

std::unique_ptr<AudioVoice> OpenALBackend::CreateVoice() {
  return std::make_unique<OpenALVoice>(shared_from_this());
}

void OpenALBackend::SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) {
  Pump();
  alListener3f(AL_POSITION, position.x, position.y, -position.z);
  // OpenAL expects the forward vector followed by the up vector.
  ALfloat orientation[] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALBackend::SetMasterVolume(float volume) {
  Pump();
  alListenerf(AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
}

}  // namespace engine
