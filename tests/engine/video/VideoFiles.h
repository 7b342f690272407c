#pragma once
// Small videos made with the ffmpeg command line in a temporary folder, each when first asked
// for (a test run as its own process makes only what it uses).
//   counter.mp4   H.264 + AAC (44.1 kHz sine), 320 x 240, 30 fps, 2 s, a key frame every second;
//                 the testsrc pattern with the frame number in binary along the top (CounterOf)
//   counter.webm  VP9, the same pictures, no sound
//   counter444.mp4  H.264 4:4:4 (converted to 4:2:0 by libswscale on decoding), no sound
//   head.mp4      128 random bytes, then counter.mp4 (a stored file with its head)
//   avsync.mp4    H.264 + AAC, 160 x 120, 10 s: a white frame and a 1 kHz beep at each second
//   shortsound.mp4  2 s of pictures with 0.5 s of sound
//   truncated.mp4 the first 60 % of counter.mp4 (its index is at the end: gone)
//   corrupt.mp4   4 KiB of random bytes
//   unknown.avi   an AVI whose video codec tag no decoder knows
//   tiny.mp4      100 bytes, shorter than a 128-byte head
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/render/Texture2D.h"

namespace testing_support {

class VideoFiles {
 public:
  VideoFiles() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("morvel-video-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~VideoFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  VideoFiles(const VideoFiles&) = delete;
  VideoFiles& operator=(const VideoFiles&) = delete;

  // The path of a file, made first if it has a recipe; a failed ffmpeg run is kept in error.
  std::string operator[](const std::string& name) {
    Make(name);
    return (dir_ / name).string();
  }
  const std::filesystem::path& dir() const { return dir_; }
  std::string error;

  // The frame number written along the top of a counter frame (Y plane, top row first).
  static int CounterOf(const engine::TexturePlanes& p) {
    if (!p.data[0]) return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (p.data[0][8 * p.stride[0] + bit * 40 + 20] > 128) n |= 1 << bit;
    return n;
  }

 private:
  bool Run(const std::string& args) {
    std::string cmd = "ffmpeg -nostdin -v error -y " + args;
    if (std::system(cmd.c_str()) == 0) return true;
    error = "ffmpeg failed: " + cmd;
    return false;
  }

  void Make(const std::string& name) {
    if (std::filesystem::exists(dir_ / name)) return;
    const std::string counter =
        "testsrc=size=320x240:rate=30:duration=2,format=yuv420p,"
        "geq=lum='if(lt(Y,16),255*mod(floor(N/pow(2,floor(X/40))),2),lum(X,Y))':"
        "cb='if(lt(Y,8),128,cb(X,Y))':cr='if(lt(Y,8),128,cr(X,Y))'";
    std::mt19937 rng(12345);
    std::vector<uint8_t> head(128);
    for (auto& b : head) b = static_cast<uint8_t>(rng());
    if (name == "counter.mp4") {
      Run("-f lavfi -i \"" + counter + "\" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
          "-c:v libx264 -preset ultrafast -crf 18 -g 30 -pix_fmt yuv420p -c:a aac -b:a 96k " + Q(name));
    } else if (name == "shortsound.mp4") {
      Run("-f lavfi -i testsrc=size=160x120:rate=30:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 "
          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + Q(name));
    } else if (name == "counter444.mp4") {
      Run("-f lavfi -i \"" + counter + "\" -c:v libx264 -preset ultrafast -crf 18 -g 30 -pix_fmt yuv444p " + Q(name));
    } else if (name == "counter.webm") {
      Run("-f lavfi -i \"" + counter + "\" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -crf 20 -b:v 0 -g 30 " + Q(name));
    } else if (name == "avsync.mp4") {
      Run("-f lavfi -i \"color=black:size=160x120:rate=30:duration=10,format=yuv420p,"
          "geq=lum='if(eq(mod(N,30),0),235,16)':cb=128:cr=128\" "
          "-f lavfi -i \"aevalsrc='if(lt(mod(t,1),0.1),0.8*sin(2*PI*1000*t),0)':s=44100:d=10\" "
          "-c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac -b:a 96k " + Q(name));
    } else if (name == "head.mp4" || name == "truncated.mp4") {
      Make("counter.mp4");
      std::vector<uint8_t> mp4 = Read("counter.mp4");
      if (name == "head.mp4") {
        std::vector<uint8_t> padded = head;
        padded.insert(padded.end(), mp4.begin(), mp4.end());
        Write(name, padded);
      } else {
        Write(name, std::vector<uint8_t>(mp4.begin(), mp4.begin() + static_cast<ptrdiff_t>(mp4.size() * 6 / 10)));
      }
    } else if (name == "corrupt.mp4") {
      std::vector<uint8_t> junk(4096);
      for (auto& b : junk) b = static_cast<uint8_t>(rng());
      Write(name, junk);
    } else if (name == "tiny.mp4") {
      Write(name, std::vector<uint8_t>(head.begin(), head.begin() + 100));
    } else if (name == "unknown.avi") {
      if (!Run("-f lavfi -i testsrc=size=160x120:rate=30:duration=1 -c:v mpeg4 -vtag XVID " + Q("xvid.avi"))) return;
      std::vector<uint8_t> avi = Read("xvid.avi");
      for (size_t i = 0; i + 4 <= avi.size(); ++i)
        if (std::equal(avi.begin() + static_cast<ptrdiff_t>(i), avi.begin() + static_cast<ptrdiff_t>(i) + 4, "XVID"))
          std::copy_n("QZQZ", 4, avi.begin() + static_cast<ptrdiff_t>(i));
      Write(name, avi);
    }
  }

  std::string Q(const std::string& name) const { return "\"" + (dir_ / name).string() + "\""; }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path dir_;
};

}  // namespace testing_support
