#pragma once
// Rules for the points the editor saves.
#include "model/Point3D.h"

namespace editor::Point3DHelper {

// X, Y and Z in place to whole numbers, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
void Round(model::Point3D& p);
// X, Y and Z in place into -180..180 (the remainder of a division by 360 keeps the dividend's
// sign; then above 180 loses 360, below -180 gains 360).
void StandardizeAngles(model::Point3D& p);
double GetMaxComponent(const model::Point3D& p);

}  // namespace editor::Point3DHelper
