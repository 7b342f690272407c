#pragma once
// Where the learner looks in each world: samples of the camera's forward direction, rotated by
// the world's sky, projected onto the sky's equirectangular map and counted in a grid of 30
// columns by 15 rows (row 0 at the bottom). The non-empty cells are sent as one "Launch_HeatMap"
// event when the learner leaves the world and when the session closes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "telemetry/InsightsManager.h"

namespace telemetry {

using GridHeatCoord = InsightsManager::GridHeatCoord;

struct HeatPoint {
  // u across the map in [0, 1), v from 0 at the bottom to 1 at the top (times the map's size).
  float Coordinnates[2] = {0, 0};
  engine::Clock::TimePoint creationTime;

  HeatPoint(const engine::Vector3& direction, float mapWidth, float mapHeight, const engine::Quaternion& rotation);
};

class GridHeatPoint {
 public:
  explicit GridHeatPoint(int sampling);
  // Puts the sample in its cell; a sample outside the grid is logged and dropped.
  void AddPoint(HeatPoint point);
  // The non-empty cells by column, then row.
  std::vector<GridHeatCoord> GetAsListGridCoord() const;
  int sampling;

 private:
  std::vector<std::vector<std::vector<HeatPoint>>> columns_;
};

class HeatMap {
 public:
  static constexpr int sampling = InsightsManager::HeatMapSampling;
  HeatMap();
  void AddPoint(const engine::Vector3& direction);
  void SendHeatMap(const std::optional<std::string>& workspaceId, const std::optional<std::string>& experienceName,
                   const std::optional<std::string>& experienceId, const std::optional<std::string>& launchId,
                   const std::optional<std::string>& worldId) const;

  GridHeatPoint Points;
  float mapWidth = 1;
  float mapHeight = 1;
  // All zeros until the world sets its sky's rotation.
  engine::Quaternion initialRotation{0, 0, 0, 0};
};

// The camera's current heat map, main thread. The camera calls OnCameraFrame every frame while
// an experience is shown (a sample every sixth frame); a world that draws its sky begins a new
// map; the player sends the current map when it leaves a world and when it closes the session.
namespace GazeHeatMaps {
void OnCameraFrame(const engine::Vector3& forward);
void BeginSky(const engine::Quaternion& skyRotation);
HeatMap& Current();
// Back to the camera's first map (all-zero rotation) and a zero frame count.
void Reset();
}  // namespace GazeHeatMaps

}  // namespace telemetry
