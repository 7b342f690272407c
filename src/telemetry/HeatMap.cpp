/*
 * Counts camera directions in a grid over the sky map and sends the counts as one event.
 * OnCameraFrame thins the frames and passes a direction to the current HeatMap, where HeatPoint
 * rotates and projects it and GridHeatPoint files it in a cell; SendHeatMap reads the cells out
 * through InsightsManager. The recorder is one shared object used without a lock. BeginSky and
 * Reset discard the current map, so it must be sent before either call if its samples matter.
 */
#include "telemetry/HeatMap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace telemetry {

namespace {

// R(v) = q v q*.
engine::Vector3 Rotate(const engine::Quaternion& q, float vx, float vy, float vz) {
  // Nothing normalises q, so the all-zero quaternion turns every vector into zero.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float tx = w * vx + y * vz - z * vy;
  const float ty = w * vy + z * vx - x * vz;
  const float tz = w * vz + x * vy - y * vx;
  const float tw = -x * vx - y * vy - z * vz;
  return {tx * w - tw * x - ty * z + tz * y, ty * w - tw * y - tz * x + tx * z, tz * w - tw * z - tx * y + ty * x};
}

}  // namespace

HeatPoint::HeatPoint(const engine::Vector3& d, float mapWidth, float mapHeight, const engine::Quaternion& q)
    : creationTime(engine::Clock::UtcNow()) {
  const auto rx = Rotate(q, 1, 0, 0), ry = Rotate(q, 0, 1, 0), rz = Rotate(q, 0, 0, 1);
  engine::Vector3 r{d.x * rx.x + d.y * ry.x + d.z * rz.x, d.x * rx.y + d.y * ry.y + d.z * rz.y,
                    d.x * rx.z + d.y * ry.z + d.z * rz.z};
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // A zero vector, as from an all-zero rotation, gives u 0 and v 0.5, so such samples fall in
  // column 0, row 7.
  engine::Vector3 n = len < 0.00001f ? engine::Vector3{0, 0, 0} : engine::Vector3{r.x / len, r.y / len, r.z / len};
  // The factor is -1/(2 pi), so the sum runs from 0.5 to 1.5 and the next line wraps it: +x gives
  // 1, then 0; +z gives 0.75.
  float u = std::atan2(n.z, n.x) * -0.15915494f + 0.5f + 0.5f;
  if (u >= 1) u -= 1;
  // Rounding can put |n.y| a hair above 1, where acos is NaN.
  const float v = std::acos(std::clamp(n.y, -1.0f, 1.0f)) * -0.31830987f + 1;
  Coordinnates[0] = u * mapWidth;
  Coordinnates[1] = v * mapHeight;
}

GridHeatPoint::GridHeatPoint(int s) : sampling(s), columns_(static_cast<size_t>(2 * s), std::vector<std::vector<HeatPoint>>(static_cast<size_t>(s))) {}

void GridHeatPoint::AddPoint(HeatPoint point) {
  const float u = point.Coordinnates[0], v = point.Coordinnates[1];
  const int s = sampling;
  // Checked before the casts, since converting NaN or infinity to int is undefined.
  if (!std::isfinite(u) || !std::isfinite(v)) {
    engine::Log::Error("Error {} {}", u, v);
    return;
  }
  int column = static_cast<int>(u * static_cast<float>(s) * 2.0f);
  if (column >= 2 * s) column = 2 * s - 1;
  int row = static_cast<int>(v * static_cast<float>(s));
  // The upper edge belongs to the last cell: v = 1 gives row 15, which becomes 14.
  if (row >= s) row = s - 1;
  if (column < 0 || row < 0) {
    engine::Log::Error("Error {} {}", u, v);
    return;
  }
  columns_[static_cast<size_t>(column)][static_cast<size_t>(row)].push_back(std::move(point));
}

std::vector<GridHeatCoord> GridHeatPoint::GetAsListGridCoord() const {
  std::vector<GridHeatCoord> out;
  for (size_t c = 0; c < columns_.size(); ++c)
    for (size_t r = 0; r < columns_[c].size(); ++r)
      if (!columns_[c][r].empty())
        out.push_back({static_cast<int>(c), static_cast<int>(r), static_cast<int>(columns_[c][r].size())});
  return out;
}

HeatMap::HeatMap() : Points(sampling) {}

void HeatMap::AddPoint(const engine::Vector3& direction) { Points.AddPoint(HeatPoint(direction, mapWidth, mapHeight, initialRotation)); }

void HeatMap::SendHeatMap(const std::optional<std::string>& workspaceId, const std::optional<std::string>& experienceName,
                          const std::optional<std::string>& experienceId, const std::optional<std::string>& launchId,
                          const std::optional<std::string>& worldId) const {
  InsightsManager::SendHeatMap(Points.GetAsListGridCoord(), workspaceId, experienceName, experienceId, launchId, worldId);
}

namespace {
struct Recorder {
  std::unique_ptr<HeatMap> current = std::make_unique<HeatMap>();
  int frames = 0;
};
Recorder& TheRecorder() {
  static Recorder r;
  return r;
}
}  // namespace

void GazeHeatMaps::OnCameraFrame(const engine::Vector3& forward) {
  auto& r = TheRecorder();
  // Five calls raise the count from 0 to 5; the sixth samples and starts again.
  if (r.frames > 4) {
    r.frames = 0;
    r.current->AddPoint(forward);
  } else {
    ++r.frames;
  }
}

void GazeHeatMaps::BeginSky(const engine::Quaternion& skyRotation) {
  auto map = std::make_unique<HeatMap>();
  map->initialRotation = skyRotation;
  // The old map is destroyed here, so a reference taken from Current() earlier is no longer valid.
  TheRecorder().current = std::move(map);
}

HeatMap& GazeHeatMaps::Current() { return *TheRecorder().current; }

void GazeHeatMaps::Reset() {
  auto& r = TheRecorder();
  r.current = std::make_unique<HeatMap>();
  r.frames = 0;
}

}  // namespace telemetry
