#include "identity/Identity.h"

#include <chrono>

namespace identity {

engine::Clock::TimePoint Identity::ExpirationDate() const {
  using namespace std::chrono;
  return AuthTokenRetrievedTime + duration_cast<system_clock::duration>(nanoseconds(ExpiresIn.Ticks() * 100));
}

}  // namespace identity
