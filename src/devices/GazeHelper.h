#pragma once
// Predicates over gaze mode and the device profile.
namespace devices {

class GazeStatusHandler;

namespace GazeHelper {

// The profile supports hands-free interaction.
bool IsGazeModeAvailable();
// Gaze mode is on, or phone VR is.
bool ShouldGazeInExperience();
// checkHandsFreeSettings and gaze mode is on.
bool IsControllerInputDisabled(bool checkHandsFreeSettings);
// The run's shared gaze state (the main component's); none before it exists.
GazeStatusHandler* Status();
// Uses this gaze state instead of the main component's (tests; null goes back to it).
void UseStatus(GazeStatusHandler* status);

}  // namespace GazeHelper

}  // namespace devices
