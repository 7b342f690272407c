#pragma once
// Plays one video onto a texture, with its sound through a streaming voice.
//
// Use: SetSource(path, startOffset) (startOffset: bytes to skip, for stored files with a head),
// then Prepare() or Play() (which prepares first). The frames go to targetTexture(), a YUV420
// texture made at prepare time with the video's size; it is also set as targetMaterialProperty of
// targetMaterial (or, without one, of the first material of a Renderer on the same object) when
// the first frame is ready, as pictures are (a sky material takes it for every layout).
//
// Clock: with sound, the audio clock (what the voice has played); without, the engine's unscaled
// clock, held back while the decoder has nothing ready (no racing ahead of the pictures). Each
// Update shows the newest frame that is due; frames overtaken before being shown are dropped and
// counted. time() is the position in the video (wrapping at each loop), what tag timings count in.
//
// Events (always from Update on the main thread, never from inside a call to the player):
//   prepared          the source is open and its first frame decoded
//   started           playback started (Play, or autoStart once prepared)
//   firstFrameReady   the first frame is on the texture (once per prepare)
//   loopPointReached  the end was reached: once per loop, and at the end without looping
//   seekCompleted     the frame at the sought time is on the texture
//   error(message)    the source cannot be played (missing, unreadable, truncated, unsupported,
//                     shorter than its head) or a seek past the end; the player stays usable
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioStreamVoice.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/Material.h"
#include "engine/video/VideoSession.h"

namespace engine {

class VideoPlayer : public Component {
 public:
  VideoPlayer();
  ~VideoPlayer() override;

  // Closes what was open.
  void SetSource(const std::string& path, int64_t startOffset = 0);
  const std::string& source() const { return source_.path; }
  int64_t startOffset() const { return source_.startOffset; }
  // Another backend than VideoSystem's for this player (before Prepare).
  void SetBackend(std::shared_ptr<VideoBackend> backend) { backend_ = std::move(backend); }

  void Prepare();
  void Play();
  void Pause();
  // Pauses and goes back to the start (stays prepared).
  void Stop();
  // Releases the source (not prepared any more).
  void Close();
  // Exact: shows the frame at that time. Before Prepare completes, applied once prepared.
  void Seek(double milliseconds);

  bool isPrepared() const { return prepared_; }
  bool isPlaying() const { return playing_; }
  bool isSeeking() const { return seeking_; }
  // Played to its end without looping (cleared by Play, Seek and Stop).
  bool reachedEnd() const { return reachedEnd_; }
  double time() const;  // seconds
  double timeMs() const { return time() * 1000.0; }
  double length() const { return info_.length; }
  double lengthMs() const { return info_.length * 1000.0; }
  int64_t frame() const;  // index of the frame shown, -1 before the first
  int64_t frameCount() const { return info_.frameCount; }
  double frameRate() const { return info_.frameRate; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }
  const VideoInfo& info() const { return info_; }
  // Frames overtaken by the clock before being shown, and frames shown, since prepare.
  int64_t droppedFrames() const { return dropped_; }
  int64_t presentedFrames() const { return presented_; }
  // A decoded picture waits to be shown (tests and benchmarks pace the engine by it).
  bool frameReady() const;
  // The stream time the pictures follow (see the clock above).
  double clock() const { return clock_; }

  bool isLooping() const { return loop_; }
  void set_isLooping(bool loop);
  // Plays as soon as prepared.
  bool autoStart = false;
  float volume() const { return volume_; }
  void SetVolume(float v);
  bool mute() const { return mute_; }
  void SetMute(bool m);

  std::shared_ptr<Texture2D> targetTexture() const { return texture_; }
  std::shared_ptr<Material> targetMaterial;
  std::string targetMaterialProperty = "_MainTex";
  // The sound voice while prepared with sound (tests read its stream).
  AudioStreamVoice* voice() const { return voice_.get(); }

  Event<> prepared;
  Event<> started;
  Event<> firstFrameReady;
  Event<> loopPointReached;
  Event<> seekCompleted;
  Event<const std::string&> error;

  void Update() override;
  void OnDestroy() override;

 private:
  enum class Ev { Prepared, Started, FirstFrame, LoopPoint, SeekCompleted, Error };
  void Queue(Ev e, std::string message = {}) { events_.push_back({e, std::move(message)}); }
  void Dispatch();
  void Fail(const std::string& message);
  void OnReady();
  void StartSeek(double seconds, bool announce);
  void Present(VideoFrame& f);
  void PresentDue();
  void CheckEnd();
  void ApplyVolume();
  void BeginPlaying();

  VideoSource source_;
  std::shared_ptr<VideoBackend> backend_;
  std::unique_ptr<VideoSession> session_;
  std::unique_ptr<AudioStreamVoice> voice_;
  std::shared_ptr<Texture2D> texture_;
  VideoInfo info_;
  bool prepared_ = false, playing_ = false, playWhenReady_ = false, seeking_ = false, announceSeek_ = false;
  bool reachedEnd_ = false, firstShown_ = false, startedPending_ = false;
  bool hasPendingSeek_ = false;
  double pendingSeek_ = 0;
  bool loop_ = false, mute_ = false;
  float volume_ = 1;
  double clock_ = 0, lastNow_ = 0;
  bool haveFrame_ = false;
  double framePts_ = 0, frameLoopStart_ = 0;
  int frameLoop_ = 0;
  double seekTarget_ = 0;
  int64_t dropped_ = 0, presented_ = 0;
  struct Pending {
    Ev ev;
    std::string message;
  };
  std::vector<Pending> events_;
};

}  // namespace engine
