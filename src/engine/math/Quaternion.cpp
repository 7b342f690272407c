/*
 * Creates, converts, blends and applies rotations stored as four floats. Most builders work in
 * double and narrow at the end, either directly when the formula already gives unit length or
 * through a normalizing helper that falls back to the identity. Looking along a direction goes
 * through a basis matrix and, when the up vector is of no use, through the shortest arc between
 * two vectors. Clamped blends and stepping by a maximum angle reduce to the unclamped blends.
 * Multiplying, rotating a vector and inverting do not normalize, so they rely on unit input.
 */
#include "engine/math/Quaternion.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace engine {

namespace {

// Conversions and interpolation run in double: the results are floats, but the intermediate
// cancellations (near gimbal lock, near-opposite vectors) would otherwise cost several digits.
constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;
constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;

struct DQuat {
  double x, y, z, w;
};

Quaternion ToFloat(const DQuat& q) {
  return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
          static_cast<float>(q.w)};
}

Quaternion NormalizedFloat(DQuat q) {
  double m = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Zero length, infinity and NaN give the identity, so no caller divides by them.
  if (m <= 0.0 || !std::isfinite(m)) return Quaternion::identity();
  return ToFloat({q.x / m, q.y / m, q.z / m, q.w / m});
}

// Rotation matrix with columns (right, up, forward) -> quaternion, choosing the branch with the
// largest diagonal term for accuracy. m[row][col].
Quaternion FromBasis(const double m[3][3]) {
  double trace = m[0][0] + m[1][1] + m[2][2];
  DQuat q;
  if (trace > 0.0) {
    // For a rotation the trace is 4w^2 - 1, so s is 4w. The other branches set s to four times x,
    // y or z in the same way, which keeps the divisor away from 0.
    double s = std::sqrt(trace + 1.0) * 2.0;
    q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25 * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    // Example: half a turn about X has the diagonal (1, -1, -1) and trace -1, so w is 0 and the
    // first branch would fail. Here s = 4 and the result is (1, 0, 0, 0).
    double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
    q = {0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
  } else if (m[1][1] > m[2][2]) {
    double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
    q = {(m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
  } else {
    double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
    q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s, (m[1][0] - m[0][1]) / s};
  }
  return NormalizedFloat(q);
}

struct DVec {
  double x, y, z;
};

DVec Cross(const DVec& a, const DVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DDot(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const DVec& a) { return std::sqrt(DDot(a, a)); }
DVec Scaled(const DVec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
DVec ToD(const Vector3& v) { return {v.x, v.y, v.z}; }

// Degrees in [0, 360) as a float; values that round up to 360 read as 0.
float WrapDegrees(double deg) {
  // fmod keeps the sign of its input: -450 becomes -90, then 270 after the next line.
  deg = std::fmod(deg, 360.0);
  if (deg < 0.0) deg += 360.0;
  float f = static_cast<float>(deg);
  if (f >= 360.0f || f == 0.0f) f = 0.0f;  // also turns -0 into 0
  return f;
}

}  // namespace

float Quaternion::operator[](int i) const {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return w;
    default: throw std::out_of_range("Invalid Quaternion index");
  }
}

float& Quaternion::operator[](int i) {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return w;
    default: throw std::out_of_range("Invalid Quaternion index");
  }
}

// Z is applied first, then X, then Y, all about fixed axes. eulerAngles() takes the rotation apart
// in this same order, so the two must change together.
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  double hx = xDeg * kDeg2Rad * 0.5, hy = yDeg * kDeg2Rad * 0.5, hz = zDeg * kDeg2Rad * 0.5;
  double cx = std::cos(hx), sx = std::sin(hx);
  double cy = std::cos(hy), sy = std::sin(hy);
  double cz = std::cos(hz), sz = std::sin(hz);
  // qY * qX * qZ expanded.
  return ToFloat({cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz,
                  cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz});
}

Vector3 Quaternion::eulerAngles() const {
  double qx = x, qy = y, qz = z, qw = w;
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  // Normalizing first matters because the matrix terms below hold only for unit length.
  if (n <= 0.0 || !std::isfinite(n)) return Vector3::zero();
  qx /= n;
  qy /= n;
  qz /= n;
  qw /= n;
  // Matrix terms of R = Ry * Rx * Rz (row, column):
  //   m12 = -sin X, m02 = sin Y cos X, m22 = cos Y cos X, m10 = sin Z cos X, m11 = cos Z cos X.
  double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
  double m01 = 2.0 * (qx * qy - qw * qz);
  double m02 = 2.0 * (qx * qz + qw * qy);
  double m10 = 2.0 * (qx * qy + qw * qz);
  double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  double m12 = 2.0 * (qy * qz - qw * qx);
  double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  double sinX = -m12;
  // Never negative, so X comes out within 90 degrees of level and other inputs return as an equal
  // rotation: Euler(100, 0, 0) reads back as (80, 180, 180).
  double cosX = std::sqrt(m02 * m02 + m22 * m22);
  double ex, ey, ez;
  // Below this, Y and Z are lost in the rounding of a float quaternion (gimbal lock): keep
  // their combination in Y.
  constexpr double kGimbal = 1e-5;
  if (cosX > kGimbal) {
    ex = std::atan2(sinX, cosX);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else if (sinX > 0.0) {
    ex = 0.5 * 3.14159265358979323846;
    // Facing straight along this pole, only Y - Z can be recovered: Euler(90, 50, 20) reads back
    // as (90, 30, 0).
    ey = std::atan2(m01, m00);  // Y - Z
    ez = 0.0;
  } else {
    ex = -0.5 * 3.14159265358979323846;
    // At the other pole the sum survives: Euler(-90, 50, 20) reads back as (270, 70, 0).
    ey = std::atan2(-m01, m00);  // Y + Z
    ez = 0.0;
  }
  return {WrapDegrees(ex * kRad2Deg), WrapDegrees(ey * kRad2Deg), WrapDegrees(ez * kRad2Deg)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
  DVec a = ToD(axis);
  double len = Length(a);
  if (len < 1e-12 || !std::isfinite(len)) return identity();
  double half = angleDeg * kDeg2Rad * 0.5;
  // Dividing by the length here lets the axis have any length. For 90 degrees about (0, 2, 0), y
  // becomes 2 * 0.7071 / 2 = 0.7071.
  double s = std::sin(half) / len;
  return ToFloat({a.x * s, a.y * s, a.z * s, std::cos(half)});
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
  Quaternion q = normalized();
  double len = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
  // No rotation means no defined axis, so a fixed one is reported with angle 0.
  if (len < 1e-12) {
    angleDeg = 0.0f;
    axis = Vector3::right();
    return;
  }
  // atan2 stays accurate near 0 and 180 degrees, where acos loses digits. A negative w gives more
  // than 180: (0, 0, 0.7071, -0.7071) reads as 270 about Z.
  angleDeg = static_cast<float>(2.0 * std::atan2(len, double(q.w)) * kRad2Deg);
  axis = {static_cast<float>(q.x / len), static_cast<float>(q.y / len),
          static_cast<float>(q.z / len)};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& upwards) {
  DVec f = ToD(forward);
  double fl = Length(f);
  if (fl < Vector3::kEpsilon || !std::isfinite(fl)) return identity();
  DVec zAxis = Scaled(f, 1.0 / fl);
  DVec xAxis = Cross(ToD(upwards), zAxis);
  double xl = Length(xAxis);
  // upwards is zero or parallel to forward, so roll is undefined and the shortest arc is used.
  // upwards is not normalized, so a very short one ends here as well.
  if (xl < Vector3::kEpsilon) return FromToRotation(Vector3::forward(), forward);
  xAxis = Scaled(xAxis, 1.0 / xl);
  // Both operands are perpendicular unit vectors, so the result needs no scaling. It is upwards
  // tilted until it is perpendicular to forward.
  DVec yAxis = Cross(zAxis, xAxis);
  const double m[3][3] = {
      {xAxis.x, yAxis.x, zAxis.x}, {xAxis.y, yAxis.y, zAxis.y}, {xAxis.z, yAxis.z, zAxis.z}};
  return FromBasis(m);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  DVec f = ToD(from), t = ToD(to);
  double fl = Length(f), tl = Length(t);
  if (fl < 1e-12 || tl < 1e-12 || !std::isfinite(fl) || !std::isfinite(tl)) return identity();
  f = Scaled(f, 1.0 / fl);
  t = Scaled(t, 1.0 / tl);
  double d = DDot(f, t);
  // Near opposite directions both the cross product and 1 + d approach 0, so the general formula
  // below would normalize rounding noise.
  if (d < -1.0 + 1e-9) {
    // Opposite: half a turn about an axis perpendicular to from, built from the coordinate
    // axis least aligned with it; its largest component is made positive.
    DVec e;
    // The least aligned axis keeps the cross product well away from zero. For from = (0, 0, 1) it
    // is Y, and Y x Z gives a half turn about X.
    if (std::fabs(f.x) < std::fabs(f.y))
      e = std::fabs(f.x) < std::fabs(f.z) ? DVec{1, 0, 0} : DVec{0, 0, 1};
    else
      e = std::fabs(f.y) < std::fabs(f.z) ? DVec{0, 1, 0} : DVec{0, 0, 1};
    DVec axis = Cross(e, f);
    axis = Scaled(axis, 1.0 / Length(axis));
    double ax = std::fabs(axis.x), ay = std::fabs(axis.y), az = std::fabs(axis.z);
    double dominant = ax >= ay && ax >= az ? axis.x : (ay >= az ? axis.y : axis.z);
    // With w = 0 both signs are the same rotation; fixing the sign gives one predictable answer.
    if (dominant < 0.0) axis = Scaled(axis, -1.0);
    return ToFloat({axis.x, axis.y, axis.z, 0.0});
  }
  DVec c = Cross(f, t);
  // Normalizing (sin a * n, 1 + cos a) gives (sin(a/2) * n, cos(a/2)), the half angle without
  // trigonometry. From X to Y the input is (0, 0, 1, 1), which becomes 90 degrees about Z.
  return NormalizedFloat({c.x, c.y, c.z, 1.0 + d});
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  double cosom = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  double sign = 1.0;
  // q and -q are the same rotation, so b is negated through its weight when the two lie more than
  // a quarter turn apart in 4D.
  if (cosom < 0.0) {  // the shorter way round
    cosom = -cosom;
    sign = -1.0;
  }
  double wa, wb;
  // For nearly equal inputs sinom tends to 0, and rounding can push cosom above 1, where acos
  // gives NaN. Linear weights are as good over so small an arc.
  if (cosom > 1.0 - 1e-9) {
    wa = 1.0 - t;
    wb = t;
  } else {
    double omega = std::acos(cosom);
    double sinom = std::sin(omega);
    wa = std::sin((1.0 - t) * omega) / sinom;
    wb = std::sin(t * omega) / sinom;
  }
  wb *= sign;
  return NormalizedFloat(
      {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Follows the same arc as SlerpUnclamped but at uneven angular speed, in return for no
// trigonometry. Normalizing brings the straight-line mix back to unit length.
Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  double wb = Dot(a, b) < 0.0f ? -double(t) : double(t);
  double wa = 1.0 - t;
  return NormalizedFloat(
      {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegreesDelta) {
  float angle = Angle(from, to);
  // Avoids dividing by 0 below and lands exactly on the goal.
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a step of 30, t is 1/3. The cap at 1 prevents overshoot, while a
  // negative step gives a negative t and turns away from to.
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // The absolute value treats q and -q as equal, which keeps the angle within 0..180; the cap
  // stops rounding from taking acos out of its domain.
  float dot = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
  return dot > 1.0f - kEpsilon ? 0.0f : std::acos(dot) * 2.0f * Mathf::Rad2Deg;
}

// This is the conjugate, which equals the inverse only for a unit quaternion.
Quaternion Quaternion::Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Quaternion Quaternion::Normalize(const Quaternion& q) {
  float mag = std::sqrt(Dot(q, q));
  if (mag < Mathf::Epsilon || !std::isfinite(mag)) return identity();
  return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

// The right operand acts first: (a * b) * v equals a * (b * v). Long chains drift from unit length
// through rounding and need Normalize now and then.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
      a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Uses the same terms as Matrix4x4::Rotate, so both must keep the same sign convention. Input of
// another length distorts v instead of purely rotating it.
Vector3 operator*(const Quaternion& q, const Vector3& v) {
  // The rotation matrix of a unit quaternion, applied to v.
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
          (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
          (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

std::string Quaternion::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", x, y, z, w);
  return buf;
}

// Follows the precision set on the stream, unlike ToString(), which prints five decimals.
std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
  return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

}  // namespace engine
