#pragma once

namespace devices {

// How sure the device is that a back press was meant: High leaves an experience at once, Low asks
// for a second press.
enum class BackPressConfidence { High = 0, Low = 1 };

}  // namespace devices
