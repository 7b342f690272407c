#pragma once
// Random identifiers: UUID version 4, variant 1, as 8-4-4-4-12 lowercase hexadecimal.
#include <string>

namespace engine {

// Thread-safe: each thread draws from its own generator, seeded from the system's entropy.
std::string NewUuid();

}  // namespace engine
