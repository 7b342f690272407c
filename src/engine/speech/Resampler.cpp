/*
 * Feeds mono float blocks through one libsamplerate converter and gathers whatever output each
 * pass yields. Equal rates skip the converter, so state_ stays null and blocks come back
 * unchanged.
 */
#include "engine/speech/Resampler.h"

#include <samplerate.h>

#include <stdexcept>
#include <string>

namespace engine {

Resampler::Resampler(int inRate, int outRate)
    : ratio_(static_cast<double>(outRate) / inRate), passThrough_(inRate == outRate) {
  // The ratio above is already computed, but as a double division, so a zero inRate reaches this
  // check.
  if (inRate <= 0 || outRate <= 0) throw std::invalid_argument("Resampler: rates must be positive");
  if (passThrough_) return;
  int error = 0;
  state_ = src_new(SRC_SINC_FASTEST, 1, &error);
  if (!state_) throw std::runtime_error(std::string("Resampler: ") + src_strerror(error));
}

Resampler::~Resampler() {
  if (state_) src_delete(static_cast<SRC_STATE*>(state_));
}

std::vector<float> Resampler::Process(const std::vector<float>& in, bool endOfInput) {
  if (passThrough_) return in;
  // Expected output plus slack: 800 samples from 8000 to 16000 Hz give 1600 + 256 = 1856.
  std::vector<float> out(static_cast<size_t>(static_cast<double>(in.size()) * ratio_) + 256);
  std::vector<float> result;
  SRC_DATA d{};
  d.data_in = in.data();
  d.input_frames = static_cast<long>(in.size());
  d.src_ratio = ratio_;
  d.end_of_input = endOfInput ? 1 : 0;
  // The converter may keep input back or need several passes to flush at the end.
  for (int pass = 0; pass < 64; ++pass) {
    // Each pass may overwrite out, because the pass before has been appended to result.
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    int error = src_process(static_cast<SRC_STATE*>(state_), &d);
    if (error) throw std::runtime_error(std::string("Resampler: ") + src_strerror(error));
    result.insert(result.end(), out.begin(), out.begin() + d.output_frames_gen);
    d.data_in += d.input_frames_used;
    d.input_frames -= d.input_frames_used;
    if (d.input_frames <= 0 && (!endOfInput || d.output_frames_gen == 0)) break;
  }
  return result;
}

}  // namespace engine
