/*
 * Decodes a media file on a thread owned by its session, handing pictures over through a bounded
 * queue and sound through an AudioStream. Run opens the input, then repeats one step at a time:
 * take a pending seek, begin the next pass, or read a packet and decode it. Seek raises serial_,
 * and output still carrying an older serial is dropped before it reaches the queue or the stream.
 * What both threads touch is guarded by m_, with cv_ signalling in both directions; demuxer,
 * decoders and timing belong to the decode thread until the destructor has joined it.
 */
#include "engine/video/ffmpeg/FfmpegVideoBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/Log.h"

namespace engine {

namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

class FfmpegSession : public VideoSession {
 public:
  FfmpegSession(VideoSource source, FfmpegVideoBackend::Options options)
      : source_(std::move(source)), options_(options) {
    // Started in the body, not the initialiser list, because Run uses members declared after
    // thread_, which must be constructed first.
    thread_ = std::thread([this] { Run(); });
  }

  ~FfmpegSession() override {
    {
      // stop_ is set under the lock so that a thread about to wait on cv_ cannot miss it. The lock
      // is released before audio(), which takes the same non-recursive mutex. The stream is
      // interrupted separately, since a thread inside its Write is not waiting on cv_. Cleanup
      // comes after the join because it frees what the decode thread uses.
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (auto a = audio()) a->Interrupt();
    thread_.join();
    Cleanup();
  }

  Status status() override {
    std::lock_guard lock(m_);
    return status_;
  }
  std::string error() override {
    std::lock_guard lock(m_);
    return error_;
  }
  VideoInfo info() override {
    std::lock_guard lock(m_);
    return info_;
  }
  std::shared_ptr<AudioStream> audio() override {
    std::lock_guard lock(m_);
    return audio_;
  }
  std::string runtimeError() override {
    std::lock_guard lock(m_);
    return runtimeError_;
  }

  bool Front(VideoFrame& out) override {
    std::lock_guard lock(m_);
    if (queue_.empty()) return false;
    // The caller gets the plane pointers together with their owner, so the picture stays valid
    // after Pop or Seek has removed it from the queue.
    out = queue_.front();
    return true;
  }
  bool WaitFront(VideoFrame& out, int timeoutMs) override {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue_.empty() || finished_ || stop_; });
    // The queue decides the result, not the reason for waking: a frame left after the end was
    // reached is still delivered.
    if (queue_.empty()) return false;
    out = queue_.front();
    return true;
  }
  void Pop() override {
    {
      std::lock_guard lock(m_);
      if (!queue_.empty()) queue_.pop_front();
    }
    cv_.notify_all();
  }
  bool finished() override {
    std::lock_guard lock(m_);
    // The decode thread sets finished_ while its last pictures may still be queued, so the end is
    // reported once they have been popped.
    return finished_ && queue_.empty();
  }
  void Seek(double seconds) override {
    {
      std::lock_guard lock(m_);
      // Serial, request, queue and stream change under one lock, so the decode thread sees the
      // whole seek or none of it. A push blocked on a full queue wakes, finds its serial stale and
      // drops its frame. Two seeks in quick succession leave just the later one in seekRequest_.
      ++serial_;
      seekRequest_ = seconds;
      queue_.clear();
      finished_ = false;
      if (audio_) audio_->Flush(serial_, seconds);
    }
    cv_.notify_all();
  }
  void SetLoop(bool loop) override {
    {
      std::lock_guard lock(m_);
      loop_ = loop;
    }
    cv_.notify_all();
  }

 private:
  // ---- decode thread ----
  void Fail(const std::string& message) {
    std::lock_guard lock(m_);
    // Until the first picture is queued a failure is an opening failure; after that it goes to
    // runtimeError_, where the first message is kept.
    if (status_ == Status::Opening) {
      status_ = Status::Failed;
      error_ = message;
    } else if (runtimeError_.empty()) {
      runtimeError_ = message;
    }
    finished_ = true;
    cv_.notify_all();
  }

  static int ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* s = static_cast<FfmpegSession*>(opaque);
    size_t n = std::fread(buf, 1, static_cast<size_t>(size), s->file_);
    // A short read is passed on as it is; end of file or an error is reported when nothing at all
    // was read.
    if (n > 0) return static_cast<int>(n);
    return std::ferror(s->file_) ? AVERROR(EIO) : AVERROR_EOF;
  }

  // Offsets seen by FFmpeg start at the source's start offset.
  static int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<FfmpegSession*>(opaque);
    // For a 1000-byte file with a 100-byte head, media is 900. SEEK_END with offset -10 gives pos
    // 890, moves the file to byte 990 and returns 890. A size query answers without moving the
    // file.
    const int64_t start = s->source_.startOffset, media = s->fileSize_ - start;
    if (whence & AVSEEK_SIZE) return media;
    whence &= ~AVSEEK_FORCE;
    int64_t pos = 0;
    if (whence == SEEK_SET) pos = offset;
    else if (whence == SEEK_CUR) pos = (ftello(s->file_) - start) + offset;
    else if (whence == SEEK_END) pos = media + offset;
    else return AVERROR(EINVAL);
    if (pos < 0) return AVERROR(EINVAL);
    if (fseeko(s->file_, start + pos, SEEK_SET) != 0) return AVERROR(errno);
    return pos;
  }

  // FFmpeg calls this during blocking work and gives up with AVERROR_EXIT when it returns 1. It
  // locks m_, so calls that may read the file must not be made with m_ held.
  static int Interrupted(void* opaque) {
    auto* s = static_cast<FfmpegSession*>(opaque);
    std::lock_guard lock(s->m_);
    return s->stop_ ? 1 : 0;
  }

  bool OpenInput() {
    const std::string& path = source_.path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
      Fail("Cannot open video file \"" + path + "\": " + std::strerror(errno));
      return false;
    }
    fseeko(file_, 0, SEEK_END);
    fileSize_ = ftello(file_);
    // A head as long as the file fails too, as no media bytes would remain.
    if (source_.startOffset < 0 || fileSize_ <= source_.startOffset) {
      Fail("Video file \"" + path + "\" (" + std::to_string(fileSize_) + " bytes) is shorter than its " +
           std::to_string(source_.startOffset) + "-byte head");
      return false;
    }
    fseeko(file_, source_.startOffset, SEEK_SET);
    constexpr int kIoBuffer = 1 << 16;
    // The buffer has to come from av_malloc because FFmpeg may free and replace it. That is also
    // why Cleanup frees io_->buffer and not this pointer.
    auto* buf = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    io_ = avio_alloc_context(buf, kIoBuffer, 0, this, &ReadPacket, nullptr, &SeekFile);
    if (!io_) {
      av_free(buf);
      Fail("Out of memory opening \"" + path + "\"");
      return false;
    }
    fmt_ = avformat_alloc_context();
    fmt_->pb = io_;
    // Marks the I/O context as the caller's, so closing the input leaves io_ for Cleanup to free.
    fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt_->interrupt_callback = {&Interrupted, this};
    int r = avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr);
    if (r < 0) {
      fmt_ = nullptr;  // freed by avformat_open_input
      Fail("Cannot read video \"" + path + "\": " + AvError(r));
      return false;
    }
    r = avformat_find_stream_info(fmt_, nullptr);
    if (r < 0) {
      Fail("Cannot read video \"" + path + "\": " + AvError(r));
      return false;
    }
    const AVCodec* vcodec = nullptr;
    vIdx_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
    if (vIdx_ == AVERROR_STREAM_NOT_FOUND) {
      Fail("No video stream in \"" + path + "\"");
      return false;
    }
    if (vIdx_ < 0 || !vcodec) {
      // A second lookup without asking for a decoder finds the stream that could not be decoded,
      // to name its codec in the message.
      int any = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      std::string name = any >= 0 ? avcodec_get_name(fmt_->streams[any]->codecpar->codec_id) : "unknown";
      Fail("Unsupported video codec \"" + name + "\" in \"" + path + "\"");
      return false;
    }
    AVStream* vs = fmt_->streams[vIdx_];
    vctx_ = avcodec_alloc_context3(vcodec);
    avcodec_parameters_to_context(vctx_, vs->codecpar);
    vctx_->thread_count = options_.threads;
    vctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    r = avcodec_open2(vctx_, vcodec, nullptr);
    if (r < 0) {
      Fail("Cannot decode video \"" + path + "\" (" + vcodec->name + "): " + AvError(r));
      return false;
    }
    // Converts stream ticks to seconds. With a time base of 1/90000 and a start of 3600 ticks, a
    // picture stamped 9000 is at 0.1 - 0.04 = 0.06 s.
    vtb_ = av_q2d(vs->time_base);
    // Time 0 is the first picture; sound before it (an encoder's priming) is cut.
    if (vs->start_time != AV_NOPTS_VALUE) startTime_ = vs->start_time * vtb_;
    else if (fmt_->start_time != AV_NOPTS_VALUE) startTime_ = static_cast<double>(fmt_->start_time) / AV_TIME_BASE;

    const AVCodec* acodec = nullptr;
    aIdx_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, vIdx_, &acodec, 0);
    // Sound is optional: without a usable decoder aIdx_ goes back to -1, no stream is created and
    // hasAudio stays false.
    if (aIdx_ >= 0 && acodec) {
      AVStream* as = fmt_->streams[aIdx_];
      actx_ = avcodec_alloc_context3(acodec);
      avcodec_parameters_to_context(actx_, as->codecpar);
      if (avcodec_open2(actx_, acodec, nullptr) < 0) {
        Log::Warning("Video \"{}\": its sound ({}) cannot be decoded; playing without", path, acodec->name);
        avcodec_free_context(&actx_);
        aIdx_ = -1;
      } else {
        atb_ = av_q2d(as->time_base);
      }
    } else {
      aIdx_ = -1;
    }

    VideoInfo info;
    info.width = vctx_->width;
    info.height = vctx_->height;
    AVRational fr = av_guess_frame_rate(fmt_, vs, nullptr);
    // The fallback of 30 keeps the rate positive, which the division for frameDur_ relies on.
    info.frameRate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 30.0;
    if (fmt_->duration != AV_NOPTS_VALUE) info.length = static_cast<double>(fmt_->duration) / AV_TIME_BASE;
    else if (vs->duration != AV_NOPTS_VALUE) info.length = vs->duration * vtb_;
    // Without a count from the container it is estimated: 10 s at 29.97 fps gives 299.7, rounded
    // to 300.
    info.frameCount = vs->nb_frames > 0 ? vs->nb_frames : std::llround(info.length * info.frameRate);
    if (vs->nb_frames > 0 && info.frameRate > 0) info.length = std::max(info.length, 0.0);
    info.hasAudio = aIdx_ >= 0;
    info.codec = vcodec->name;
    frameDur_ = 1.0 / info.frameRate;
    if (info.width <= 0 || info.height <= 0) {
      Fail("Video \"" + path + "\" has no picture size");
      return false;
    }
    // Locked only from here on, because Fail takes m_ itself and the probing above reads the file.
    std::lock_guard lock(m_);
    info_ = info;
    if (aIdx_ >= 0) {
      audio_ = std::make_shared<AudioStream>(options_.audioRate, 2, options_.audioBufferSeconds);
      audio_->Flush(serial_, 0);
    }
    return true;
  }

  // Waits for room in the queue; false when the frame must be dropped (stop or a newer seek).
  bool PushFrame(VideoFrame f, uint64_t serial) {
    std::unique_lock lock(m_);
    // A full queue is what paces decoding. The same thread decodes the sound, so no sound is
    // written either while it waits here.
    cv_.wait(lock, [&] {
      return stop_ || serial != serial_ || static_cast<int>(queue_.size()) < options_.queueFrames;
    });
    if (stop_ || serial != serial_) return false;
    queue_.push_back(std::move(f));
    // Ready is set under the lock that queued the first picture, so opening counts as done only
    // once something has decoded.
    if (status_ == Status::Opening) status_ = Status::Ready;
    cv_.notify_all();
    return true;
  }

  bool MakePlanes(AVFrame* frame, TexturePlanes& p) {
    AVFrame* keep = nullptr;
    auto fmt = static_cast<AVPixelFormat>(frame->format);
    if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
      // The clone is a new reference to the same pixel buffers, without a copy; it outlives the
      // unref that Decode does on its reused frame.
      keep = av_frame_clone(frame);
    } else {
      // Size stays the same and only the pixel format changes. The cached context is reused until
      // the size or format of the pictures changes.
      sws_ = sws_getCachedContext(sws_, frame->width, frame->height, fmt, frame->width, frame->height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      keep = av_frame_alloc();
      keep->format = AV_PIX_FMT_YUV420P;
      keep->width = frame->width;
      keep->height = frame->height;
      if (!sws_ || av_frame_get_buffer(keep, 0) < 0) {
        av_frame_free(&keep);
        return false;
      }
      sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, keep->data, keep->linesize);
      keep->color_range = frame->color_range;
      keep->colorspace = frame->colorspace;
    }
    if (!keep) return false;
    // From here the frame is freed when the last holder of the planes lets go, which can be after
    // the session is gone.
    std::shared_ptr<AVFrame> owner(keep, FrameDeleter{});
    for (int i = 0; i < 3; ++i) {
      p.data[static_cast<size_t>(i)] = keep->data[i];
      p.stride[static_cast<size_t>(i)] = keep->linesize[i];
    }
    p.owner = owner;
    p.fullRange = keep->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P;
    // Pictures with another tag or none are judged by height: 1280x720 is taken as BT.709, 640x480
    // as BT.601.
    if (keep->colorspace == AVCOL_SPC_BT709) p.colorSpace = YuvColorSpace::BT709;
    else if (keep->colorspace == AVCOL_SPC_SMPTE170M || keep->colorspace == AVCOL_SPC_BT470BG) p.colorSpace = YuvColorSpace::BT601;
    else p.colorSpace = frame->height >= 720 ? YuvColorSpace::BT709 : YuvColorSpace::BT601;
    return true;
  }

  void OnVideoFrame(AVFrame* frame, uint64_t serial) {
    int64_t ts = frame->best_effort_timestamp;
    double pts = ts != AV_NOPTS_VALUE ? ts * vtb_ - startTime_ : lastVideoPts_ + frameDur_;
    lastVideoPts_ = pts;
    // Pictures discarded during a seek count as well, since this becomes the length of the pass
    // when looping: a last picture at 2.967 s at 30 fps ends it at 3.0.
    passEnd_ = std::max(passEnd_, pts + frameDur_);
    // A seek normally lands on a key frame before the target, so pictures are held back one at a
    // time until a later one shows which was on screen. For 1.0 s at 30 fps, 0.967 is replaced by
    // 1.000; then 1.033 arrives, releases 1.000 and is queued after it.
    if (videoDiscardUntil_ >= 0) {
      // The frame showing at the target is the last one starting at or before it (half a
      // millisecond of slack: containers round times to their ticks).
      if (pts <= videoDiscardUntil_ + std::min(5e-4, frameDur_ / 4)) {
        if (!lastDiscarded_) lastDiscarded_.reset(av_frame_alloc());
        // The holder is reused, so its old reference must go before it takes the next.
        av_frame_unref(lastDiscarded_.get());
        av_frame_ref(lastDiscarded_.get(), frame);
        lastDiscardedPts_ = pts;
        return;
      }
      videoDiscardUntil_ = -1;
      if (lastDiscarded_ && lastDiscardedPts_ >= 0) Emit(lastDiscarded_.get(), lastDiscardedPts_, serial);
      lastDiscarded_.reset();
    }
    Emit(frame, pts, serial);
  }

  void Emit(AVFrame* frame, double pts, uint64_t serial) {
    VideoFrame f;
    if (!MakePlanes(frame, f.planes)) {
      Log::Warning("Video \"{}\": a picture could not be converted", source_.path);
      return;
    }
    // In the second pass of a 3 s video the picture at 0.5 s gets pts 3.5, loopStart 3 and loop 1.
    f.pts = pts + loopStart_;
    f.loopStart = loopStart_;
    f.loop = loop_count_;
    PushFrame(std::move(f), serial);
  }

  void OnAudioFrame(AVFrame* frame, uint64_t serial) {
    // Built from the first decoded frame, whose real format is known by then, and again after each
    // SeekTo, which frees it so that no samples from the old position remain inside.
    if (!swr_) {
      if (swr_alloc_set_opts2(&swr_, &stereo_, AV_SAMPLE_FMT_FLT, options_.audioRate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr_) < 0) {
        swr_free(&swr_);
        Log::Warning("Video \"{}\": its sound cannot be resampled", source_.path);
        // Turns the sound off for the rest of the session: Run and Decode both test aIdx_ before
        // decoding more of it.
        aIdx_ = -1;
        audio_->SetEnded(true);  // the pictures follow the engine clock then
        return;
      }
    }
    int64_t ts = frame->best_effort_timestamp;
    double pts = ts != AV_NOPTS_VALUE ? ts * atb_ - startTime_ : -1;
    // An upper bound that includes samples the resampler still holds; the buffer takes two
    // interleaved floats for each.
    int maxOut = swr_get_out_samples(swr_, frame->nb_samples) + 32;
    audioBuf_.resize(static_cast<size_t>(maxOut) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audioBuf_.data())};
    int n = swr_convert(swr_, out, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n <= 0) return;
    const double rate = options_.audioRate;
    // Position follows from the samples written, not from timestamps. At 48000 Hz, a base of 2.0 s
    // and 24000 written, the next is due at 2.5 s. A chunk stamped 2.48 loses its first 960
    // samples per channel; one stamped 2.51 gets 480 of silence before it.
    double expected = audioBase_ + static_cast<double>(audioWritten_) / rate;  // stream time of the next frame
    double at = pts >= 0 ? pts + loopStart_ : expected;
    const float* data = audioBuf_.data();
    // Drop what lies before the seek target or overlaps what was written; fill gaps with silence.
    double from = std::max(expected, audioDiscardUntil_ >= 0 ? audioDiscardUntil_ + loopStart_ : expected);
    if (at < from) {
      int skip = static_cast<int>(std::lround((from - at) * rate));
      // The whole chunk lies too early. The discard limit stays set, so the next chunk is tested
      // against it too.
      if (skip >= n) return;
      data += static_cast<size_t>(skip) * 2;
      n -= skip;
      at = from;
    }
    audioDiscardUntil_ = -1;
    int gap = static_cast<int>(std::lround((at - expected) * rate));
    // Differences of up to a millisecond are taken as timestamp rounding and not padded.
    if (gap > static_cast<int>(rate / 1000)) {
      std::vector<float> silence(static_cast<size_t>(gap) * 2, 0.0f);
      WriteAudio(silence.data(), gap, serial);
    }
    WriteAudio(data, n, serial);
  }

  void WriteAudio(const float* data, int n, uint64_t serial) {
    int done = 0;
    while (done < n) {
      {
        // Checked again before each attempt, as a write may take only part of the data and a stop
        // or seek can come in between. The lock is released before Write, so the main thread is
        // not held up while it waits for room.
        std::lock_guard lock(m_);
        if (stop_ || serial != serial_) return;
      }
      done += audio_->Write(serial, data + static_cast<size_t>(done) * 2, n - done, 50);
    }
    audioWritten_ += n;
  }

  void Decode(AVCodecContext* ctx, const AVPacket* pkt, bool video, uint64_t serial) {
    // A null packet starts draining, and the loop below must then run whatever the call returns.
    // Receiving until nothing is left also makes room for the next packet.
    if (avcodec_send_packet(ctx, pkt) < 0 && pkt) return;  // a damaged packet: skipped
    while (avcodec_receive_frame(ctx, frame_) >= 0) {
      if (video) OnVideoFrame(frame_, serial);
      else if (aIdx_ >= 0) OnAudioFrame(frame_, serial);
      av_frame_unref(frame_);
    }
  }

  void SeekTo(double target) {
    // Adds back the start time that was subtracted from the pictures: target 2 with a start of
    // 0.04 s asks for 2040000 microseconds. The upper bound equals the target, so the position
    // found is not past it and the discarding can do the rest.
    int64_t ts = static_cast<int64_t>((target + startTime_) * AV_TIME_BASE);
    int r = avformat_seek_file(fmt_, -1, INT64_MIN, ts, ts, 0);
    if (r < 0) r = av_seek_frame(fmt_, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) Log::Warning("Video \"{}\": seek to {} s failed: {}", source_.path, target, AvError(r));
    // Decoders still hold frames from the old position, and one drained at the end of the file
    // takes no more packets until it is flushed.
    avcodec_flush_buffers(vctx_);
    if (actx_) avcodec_flush_buffers(actx_);
    if (swr_) swr_free(&swr_);
  }

  void Run() {
    if (!OpenInput()) return;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    uint64_t serial = 0;
    bool eof = false;
    while (true) {
      std::optional<double> seek;
      {
        std::unique_lock lock(m_);
        // Test and wait share one lock, so a seek, a loop change or a stop cannot slip in between
        // and leave the thread asleep.
        if (eof && !seekRequest_ && !loop_) {
          finished_ = true;
          if (audio_) audio_->SetEnded(true);
          cv_.notify_all();
          cv_.wait(lock, [&] { return stop_ || seekRequest_ || loop_; });
        }
        if (stop_) break;
        if (seekRequest_) {
          // The serial is taken together with the request, so what is decoded from here on carries
          // the number of that seek.
          seek = seekRequest_;
          seekRequest_.reset();
          serial = serial_;
        }
      }
      if (seek) {
        SeekTo(*seek);
        videoDiscardUntil_ = audioDiscardUntil_ = *seek;
        lastDiscarded_.reset();
        loopStart_ = 0;
        loop_count_ = 0;
        passEnd_ = 0;
        // Sound positions restart from the target, matching the flush that Seek gave the stream;
        // the loop count restarts as well.
        audioBase_ = *seek;
        audioWritten_ = 0;
        eof = false;
        continue;
      }
      if (eof) {  // looping: the next pass follows on in stream time
        SeekTo(0);
        // Passes of a 3 s video begin at 0, 3 and 6. The audio counters are left alone: sound
        // ending at 2.9 s is padded by 0.1 s before the next pass, and sound ending at 3.02 s
        // costs that pass its first 0.02 s.
        loopStart_ += passEnd_;
        ++loop_count_;
        passEnd_ = 0;
        videoDiscardUntil_ = audioDiscardUntil_ = -1;
        eof = false;
        continue;
      }
      int r = av_read_frame(fmt_, pkt_);
      // Any read error with the file at its end counts as the end, so a cut-off file plays as far
      // as it decodes.
      if (r == AVERROR_EOF || (r < 0 && avio_feof(fmt_->pb))) {
        // Decoders hold back their last frames, above all with frame threading, and release them
        // when drained.
        Decode(vctx_, nullptr, true, serial);
        if (actx_ && aIdx_ >= 0) Decode(actx_, nullptr, false, serial);
        // A seek onto the last picture itself also ends here, as no later one comes to release it.
        if (videoDiscardUntil_ >= 0 && lastDiscarded_) {  // sought past the last frame: show the last
          videoDiscardUntil_ = -1;
          Emit(lastDiscarded_.get(), lastDiscardedPts_, serial);
        }
        bool none;
        {
          std::lock_guard lock(m_);
          none = status_ == Status::Opening;
        }
        if (none) {
          Fail("Video \"" + source_.path + "\" has no picture that decodes (truncated or damaged)");
          break;
        }
        eof = true;
        continue;
      }
      if (r < 0) {
        // The read was interrupted by the destructor, which is not a failure to report.
        if (r == AVERROR_EXIT) break;
        Fail("Cannot read video \"" + source_.path + "\": " + AvError(r));
        break;
      }
      if (pkt_->stream_index == vIdx_) Decode(vctx_, pkt_, true, serial);
      else if (pkt_->stream_index == aIdx_ && actx_) Decode(actx_, pkt_, false, serial);
      // Each packet read holds a reference, including those of streams that are not played.
      av_packet_unref(pkt_);
    }
  }

  void Cleanup() {
    // Also runs after a failed opening, when many of these are still null. The format context goes
    // before the I/O context it reads through, and the file goes last because the I/O callbacks
    // use it.
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    lastDiscarded_.reset();
    avcodec_free_context(&vctx_);
    avcodec_free_context(&actx_);
    swr_free(&swr_);
    sws_freeContext(sws_);
    if (fmt_) avformat_close_input(&fmt_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    if (file_) std::fclose(file_);
  }

  const VideoSource source_;
  const FfmpegVideoBackend::Options options_;
  std::thread thread_;

  // Shared with the main thread, under m_.
  std::mutex m_;
  std::condition_variable cv_;
  Status status_ = Status::Opening;
  std::string error_, runtimeError_;
  VideoInfo info_;
  std::shared_ptr<AudioStream> audio_;
  std::deque<VideoFrame> queue_;
  // Number of the latest seek; Run keeps its own copy, and a difference marks its output as stale.
  uint64_t serial_ = 0;
  std::optional<double> seekRequest_;
  bool finished_ = false, stop_ = false;
  std::atomic<bool> loop_{false};

  // Decode thread only.
  std::FILE* file_ = nullptr;
  int64_t fileSize_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* vctx_ = nullptr;
  AVCodecContext* actx_ = nullptr;
  SwrContext* swr_ = nullptr;
  SwsContext* sws_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::unique_ptr<AVFrame, FrameDeleter> lastDiscarded_;
  double lastDiscardedPts_ = 0;
  AVChannelLayout stereo_ = AV_CHANNEL_LAYOUT_STEREO;
  int vIdx_ = -1, aIdx_ = -1;
  double vtb_ = 0, atb_ = 0, startTime_ = 0, frameDur_ = 1.0 / 30;
  // passEnd_ is measured within the current pass, without loopStart_.
  double lastVideoPts_ = -1, passEnd_ = 0, loopStart_ = 0;
  int loop_count_ = 0;
  // Seek targets while earlier output is being discarded; -1 when nothing is.
  double videoDiscardUntil_ = -1, audioDiscardUntil_ = -1;
  double audioBase_ = 0;
  // Counts samples per channel since audioBase_, inserted silence included.
  int64_t audioWritten_ = 0;
  std::vector<float> audioBuf_;
};

}  // namespace

std::unique_ptr<VideoSession> FfmpegVideoBackend::Open(const VideoSource& source) {
  // Returns before the file has been opened; the outcome shows later through status().
  return std::make_unique<FfmpegSession>(source, options_);
}

}  // namespace engine
