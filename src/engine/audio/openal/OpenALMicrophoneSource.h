#pragma once
// The OpenAL capture device as a microphone source; none on machines without one.
#include <string>
#include <vector>

#include "engine/audio/Microphone.h"

namespace engine {

class OpenALMicrophoneSource : public MicrophoneSource {
 public:
  ~OpenALMicrophoneSource() override;
  std::vector<std::string> devices() override;
  bool Open(const std::string& device, int frequency) override;
  void Read(std::vector<float>& out) override;
  void Close() override;

 private:
  void* device_ = nullptr;
};

}  // namespace engine
