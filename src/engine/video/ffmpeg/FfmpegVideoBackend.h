#pragma once
// Video on FFmpeg. Each session runs one thread that demuxes (libavformat, through an AVIOContext
// that reads the file from the source's start offset, so a stored head is skipped and never
// copied) and decodes (libavcodec with its own frame and slice threads). Decoded pictures wait
// in a bounded queue as reference-counted planes: 4:2:0 planar frames go as they are, other
// pixel formats are converted to it with libswscale. The sound is resampled with libswresample
// to interleaved float stereo at Options::audioRate and written to the session's AudioStream.
// Exact seeks decode from the key frame before the target and drop what lies before it.
#include <memory>

#include "engine/video/VideoSession.h"

namespace engine {

class FfmpegVideoBackend : public VideoBackend {
 public:
  struct Options {
    int threads = 0;        // codec threads; 0: FFmpeg picks by the number of cores
    int queueFrames = 6;    // decoded pictures held ahead of the clock
    int audioRate = 48000;
    double audioBufferSeconds = 2.0;
  };
  FfmpegVideoBackend() : FfmpegVideoBackend(Options{}) {}
  explicit FfmpegVideoBackend(Options options) : options_(options) {}
  std::string name() const override { return "ffmpeg"; }
  std::unique_ptr<VideoSession> Open(const VideoSource& source) override;

 private:
  Options options_;
};

}  // namespace engine
