#pragma once
// What a video backend gives the player: one session per opened source, decoding where it likes
// (FFmpeg: threads of its own; the fake: on the caller's clock) and queueing frames in
// presentation order. Every method is called on the main thread.
//
// Times are stream seconds from the first frame. A looping session keeps counting across loops:
// a frame's pts is its time plus loopStart, the stream time at which its pass began, so the audio
// written for the next pass follows on without a jump and the clock never goes back.
// Backends:
//   ffmpeg/FfmpegVideoBackend  libavformat + libavcodec (+ libswscale for pixel formats other than
//                              4:2:0 planar, libswresample for the sound)
//   fake/FakeVideoBackend      deterministic frames and events for tests, no decoding
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioStream.h"
#include "engine/render/Texture2D.h"

namespace engine {

struct VideoSource {
  std::string path;
  int64_t startOffset = 0;  // bytes before the media file's own first byte (a stored head)
};

struct VideoInfo {
  int width = 0, height = 0;
  double frameRate = 0;
  int64_t frameCount = 0;
  double length = 0;  // seconds
  bool hasAudio = false;
  std::string codec;
};

struct VideoFrame {
  TexturePlanes planes;  // YUV 4:2:0, top row first
  double pts = 0;        // stream seconds, loopStart included
  double loopStart = 0;
  int loop = 0;          // passes completed before this frame's
};

class VideoSession {
 public:
  enum class Status { Opening, Ready, Failed };
  virtual ~VideoSession() = default;

  virtual Status status() = 0;
  // Why it failed (Status::Failed), for people.
  virtual std::string error() = 0;
  // Valid once Ready.
  virtual VideoInfo info() = 0;
  // The soundtrack, filled as frames decode; null without sound. Valid once Ready.
  virtual std::shared_ptr<AudioStream> audio() = 0;

  // The next frame of the current seek, if decoded.
  virtual bool Front(VideoFrame& out) = 0;
  virtual void Pop() = 0;
  // Front, waiting up to timeoutMs for a frame (benchmarks drain a session as fast as it decodes).
  virtual bool WaitFront(VideoFrame& out, int timeoutMs);
  // Nothing more will come for the current seek (the end of a source that does not loop).
  virtual bool finished() = 0;
  // Exact seek: the next frame is the one showing at seconds (the audio starts there too).
  virtual void Seek(double seconds) = 0;
  virtual void SetLoop(bool loop) = 0;
  // A runtime failure after Ready (a read error mid-file); empty when none.
  virtual std::string runtimeError() { return {}; }
};

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  virtual std::string name() const = 0;
  // Starts opening; never throws for bad input (the session fails instead).
  virtual std::unique_ptr<VideoSession> Open(const VideoSource& source) = 0;
};

// The backend new VideoPlayers open their sources with: FFmpeg unless a test installed another.
namespace VideoSystem {
std::shared_ptr<VideoBackend> backend();
void Use(std::shared_ptr<VideoBackend> backend);
// Back to FFmpeg (tests).
void Reset();
}  // namespace VideoSystem

}  // namespace engine
