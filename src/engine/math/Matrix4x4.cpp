/*
 * Builds, combines, inverts and takes apart 4x4 transforms. Indexed access goes through one table
 * of member pointers in column-major order, which ties (row, column), the flat index and the
 * exported array to the same layout. The factories start from the identity or zero matrix and fill
 * in only the elements that differ. Going the other way, rotation and scale are both read from one
 * orthonormal basis taken from the upper 3x3, so the two results fit together. Inversion, the
 * determinant and that basis are computed in double and narrowed to float at the end.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace engine {

namespace {

// Element access by (row, column) without pointer arithmetic across members.
constexpr float Matrix4x4::*kElements[16] = {
    &Matrix4x4::m00, &Matrix4x4::m10, &Matrix4x4::m20, &Matrix4x4::m30,
    &Matrix4x4::m01, &Matrix4x4::m11, &Matrix4x4::m21, &Matrix4x4::m31,
    &Matrix4x4::m02, &Matrix4x4::m12, &Matrix4x4::m22, &Matrix4x4::m32,
    &Matrix4x4::m03, &Matrix4x4::m13, &Matrix4x4::m23, &Matrix4x4::m33};

// Row and column are tested separately because a bad pair can still give a valid flat index: (4,
// 0) would become 4, which is m01.
int CheckedIndex(int row, int col) {
  if (row < 0 || row > 3 || col < 0 || col > 3) throw std::out_of_range("Invalid matrix index");
  return row + col * 4;
}

struct DVec {
  double x, y, z;
};
double Dot(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec Cross(const DVec& a, const DVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
DVec Minus(const DVec& a, const DVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DVec Scaled(const DVec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// Normalizes in place and leaves v as it was on failure. The negated comparison also rejects NaN,
// which a plain l <= 1e-20 would let through.
bool Unit(DVec& v) {
  double l = std::sqrt(Dot(v, v));
  if (!(l > 1e-20) || !std::isfinite(l)) return false;
  v = Scaled(v, 1.0 / l);
  return true;
}
// Removes the part of v that lies along unit. The second argument must have length 1, or the wrong
// amount is subtracted.
DVec Orthogonalized(const DVec& v, const DVec& unit) {
  return Minus(v, Scaled(unit, Dot(v, unit)));
}

// Orthonormal basis (determinant +1) nearest the upper 3x3 (Gram-Schmidt from the two
// best columns); false when fewer than two columns are usable.
bool RotationBasis(const Matrix4x4& m, DVec out[3]) {
  DVec c[3] = {{m.m00, m.m10, m.m20}, {m.m01, m.m11, m.m21}, {m.m02, m.m12, m.m22}};
  DVec x = c[0], y = c[1];
  if (Unit(x)) {
    // Column 0 fixes the X axis and column 1 only gives up its part along X, so under shear X
    // keeps its direction and Y moves.
    DVec yy = Orthogonalized(c[1], x);
    if (Unit(yy)) {
      out[0] = x;
      out[1] = yy;
      // The third axis comes from a cross product rather than from column 2. This keeps the basis
      // right-handed even for a mirrored matrix; the mirroring then shows up as a negative scale
      // in lossyScale().
      out[2] = Cross(x, yy);
      return true;
    }
    // Column 1 is zero or parallel to X, so Z is taken from column 2 and Y is derived. The operand
    // order matters: Z x X gives Y, the reverse would give -Y and a left-handed basis.
    DVec zz = Orthogonalized(c[2], x);
    if (Unit(zz)) {
      out[0] = x;
      out[2] = zz;
      out[1] = Cross(zz, x);
      return true;
    }
    return false;
  }
  // Column 0 has no usable direction, for instance after a scale of 0 on X. Columns 1 and 2 still
  // define a full rotation.
  if (Unit(y)) {
    DVec zz = Orthogonalized(c[2], y);
    if (Unit(zz)) {
      out[1] = y;
      out[2] = zz;
      out[0] = Cross(y, zz);
      return true;
    }
  }
  return false;
}

}  // namespace

float Matrix4x4::operator()(int row, int col) const {
  return this->*kElements[CheckedIndex(row, col)];
}
float& Matrix4x4::operator()(int row, int col) { return this->*kElements[CheckedIndex(row, col)]; }

float Matrix4x4::operator[](int index) const {
  if (index < 0 || index > 15) throw std::out_of_range("Invalid matrix index");
  return this->*kElements[index];
}
float& Matrix4x4::operator[](int index) {
  if (index < 0 || index > 15) throw std::out_of_range("Invalid matrix index");
  return this->*kElements[index];
}

std::array<float, 16> Matrix4x4::ToArray() const {
  std::array<float, 16> a{};
  for (int i = 0; i < 16; ++i) a[i] = this->*kElements[i];
  return a;
}

// Goes through operator(), so an index outside 0..3 throws std::out_of_range.
Vector4 Matrix4x4::GetColumn(int index) const {
  return {(*this)(0, index), (*this)(1, index), (*this)(2, index), (*this)(3, index)};
}

// A bad index throws on the first assignment, before any element has changed.
void Matrix4x4::SetColumn(int index, const Vector4& c) {
  (*this)(0, index) = c.x;
  (*this)(1, index) = c.y;
  (*this)(2, index) = c.z;
  (*this)(3, index) = c.w;
}

Vector4 Matrix4x4::GetRow(int index) const {
  return {(*this)(index, 0), (*this)(index, 1), (*this)(index, 2), (*this)(index, 3)};
}

void Matrix4x4::SetRow(int index, const Vector4& r) {
  (*this)(index, 0) = r.x;
  (*this)(index, 1) = r.y;
  (*this)(index, 2) = r.z;
  (*this)(index, 3) = r.w;
}

// Expects a unit quaternion, since the 1 - (...) diagonal holds only for length 1. Half a right
// angle in each of z and w (0.7071) is 90 degrees about Z: zz and wz are 1, so m00 = 0, m10 = 1,
// m01 = -1, which takes X to Y.
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
  float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  Matrix4x4 m;
  m.m00 = 1.0f - (yy + zz);
  m.m10 = xy + wz;
  m.m20 = xz - wy;
  m.m01 = xy - wz;
  m.m11 = 1.0f - (xx + zz);
  m.m21 = yz + wx;
  m.m02 = xz + wy;
  m.m12 = yz - wx;
  m.m22 = 1.0f - (xx + yy);
  return m;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
  Matrix4x4 m;
  m.m03 = v.x;
  m.m13 = v.y;
  m.m23 = v.z;
  return m;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
  Matrix4x4 m;
  m.m00 = v.x;
  m.m11 = v.y;
  m.m22 = v.z;
  return m;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
  // Scaling the columns of the rotation equals Rotate(q) * Scale(s) without a full matrix product.
  // Scaling the rows instead would apply the scale after the rotation.
  Matrix4x4 m = Rotate(q);
  m.m00 *= s.x;
  m.m10 *= s.x;
  m.m20 *= s.x;
  m.m01 *= s.y;
  m.m11 *= s.y;
  m.m21 *= s.y;
  m.m02 *= s.z;
  m.m12 *= s.z;
  m.m22 *= s.z;
  m.m03 = pos.x;
  m.m13 = pos.y;
  m.m23 = pos.z;
  return m;
}

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
  float cotangent = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
  float deltaZ = zNear - zFar;
  // Starts from zero, not the identity, because m33 must be 0: with m32 = -1 the clip w is then
  // exactly -z, the divisor that makes distant things smaller.
  Matrix4x4 m = zero();
  m.m00 = cotangent / aspect;
  m.m11 = cotangent;
  // Maps the near plane to -1 and the far plane to 1 after the divide. With zNear 1 and zFar 3,
  // m22 = -2 and m23 = -3: z = -1 gives -1 / 1 = -1, z = -3 gives 3 / 3 = 1. The planes must
  // differ, or deltaZ is 0.
  m.m22 = (zFar + zNear) / deltaZ;
  m.m23 = 2.0f * zNear * zFar / deltaZ;
  m.m32 = -1.0f;
  return m;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
  Matrix4x4 m;
  // Each axis is scaled to a length of 2 and shifted to centre on 0. With left 0 and right 4, m00
  // = 0.5 and m03 = -1, so x = 0 lands on -1 and x = 4 on 1. Opposite sides must differ.
  m.m00 = 2.0f / (right - left);
  m.m11 = 2.0f / (top - bottom);
  // The minus sign turns the view direction -Z into increasing depth.
  m.m22 = -2.0f / (zFar - zNear);
  m.m03 = -(right + left) / (right - left);
  m.m13 = -(top + bottom) / (top - bottom);
  m.m23 = -(zFar + zNear) / (zFar - zNear);
  return m;
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
  // When from and to coincide there is no direction to look in; LookRotation then returns the
  // identity and only the translation remains.
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

float Matrix4x4::determinant() const {
  const Matrix4x4& m = *this;
  double a = m.m00, b = m.m01, c = m.m02, d = m.m03;
  double e = m.m10, f = m.m11, g = m.m12, h = m.m13;
  double i = m.m20, j = m.m21, k = m.m22, l = m.m23;
  double mm = m.m30, n = m.m31, o = m.m32, p = m.m33;
  // The 2x2 minors of rows 2 and 3, each shared by several terms of the expansion along row 0.
  double kp_lo = k * p - l * o, jp_ln = j * p - l * n, jo_kn = j * o - k * n;
  double ip_lm = i * p - l * mm, io_km = i * o - k * mm, in_jm = i * n - j * mm;
  // Narrowing can turn a tiny determinant into 0: a uniform scale of 1e-20 gives 1e-60, below the
  // float range. inverse() tests its own double value, so it can still invert such a matrix.
  return static_cast<float>(
      a * (f * kp_lo - g * jp_ln + h * jo_kn) - b * (e * kp_lo - g * ip_lm + h * io_km) +
      c * (e * jp_ln - f * ip_lm + h * in_jm) - d * (e * jo_kn - f * io_km + g * in_jm));
}

Matrix4x4 Matrix4x4::inverse() const {
  double a[16];
  for (int idx = 0; idx < 16; ++idx) a[idx] = this->*kElements[idx];  // column-major
  // Receives the adjugate, the cofactors already transposed, in the same layout as a. Dividing it
  // by the determinant gives the inverse.
  double inv[16];
  // Cofactors (column-major indexing: a[row + 4 * col]).
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Column 0 of the matrix times row 0 of the adjugate is the determinant, so no further minors
  // are needed.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact 0 or a non-finite value counts as singular. A nearly singular matrix is still
  // inverted and gives very large elements.
  if (det == 0.0 || !std::isfinite(det)) return zero();
  Matrix4x4 r;
  for (int idx = 0; idx < 16; ++idx) r.*kElements[idx] = static_cast<float>(inv[idx] / det);
  return r;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

// Uses the approximate ==, so a matrix that is off by rounding still passes.
bool Matrix4x4::isIdentity() const { return *this == identity(); }

Quaternion Matrix4x4::rotation() const {
  DVec b[3];
  // With fewer than two independent axes the rotation is undetermined, and the identity stands in
  // for it.
  if (!RotationBasis(*this, b)) return Quaternion::identity();
  // The basis is orthonormal with b[0] == Cross(b[1], b[2]), so it is exactly the frame that
  // looks along b[2] with b[1] up.
  auto f = [](const DVec& v) {
    return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
  };
  return Quaternion::LookRotation(f(b[2]), f(b[1]));
}

Vector3 Matrix4x4::lossyScale() const {
  DVec b[3];
  if (!RotationBasis(*this, b)) {
    // Fewer than two usable axes: lengths are all that is left.
    auto len = [](float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); };
    // Lengths carry no sign, so a negative factor reads as positive here: Scale(0, 0, -3) gives
    // (0, 0, 3).
    return {len(m00, m10, m20), len(m01, m11, m21), len(m02, m12, m22)};
  }
  DVec c0{m00, m10, m20}, c1{m01, m11, m21}, c2{m02, m12, m22};
  // Projecting onto the basis keeps signs, but a mirror always ends up on a derived axis.
  // Scale(-1, 1, 1) has the basis (-X, Y, -Z) and reads back as (1, 1, -1), which with the half
  // turn about Y from rotation() gives the same matrix.
  return {static_cast<float>(Dot(b[0], c0)), static_cast<float>(Dot(b[1], c1)),
          static_cast<float>(Dot(b[2], c2))};
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
  float x = m00 * p.x + m01 * p.y + m02 * p.z + m03;
  float y = m10 * p.x + m11 * p.y + m12 * p.z + m13;
  float z = m20 * p.x + m21 * p.y + m22 * p.z + m23;
  float w = m30 * p.x + m31 * p.y + m32 * p.z + m33;
  // For an affine matrix w is 1 and the result equals MultiplyPoint3x4. Under a projection, points
  // with w = 0 have no finite image.
  return {x / w, y / w, z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
  return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
          m20 * p.x + m21 * p.y + m22 * p.z + m23};
}

// Suits directions and offsets. Surface normals under uneven scale need the inverse transpose
// instead.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
  return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
          m20 * v.x + m21 * v.y + m22 * v.z};
}

// The right operand acts first: (a * b) * v equals a * (b * v). The product is built in r, so an
// operand may also be the destination of the assignment.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r(row, col) = a(row, 0) * b(0, col) + a(row, 1) * b(1, col) + a(row, 2) * b(2, col) +
                    a(row, 3) * b(3, col);
  return r;
}

Vector4 operator*(const Matrix4x4& m, const Vector4& v) {
  return {m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03 * v.w,
          m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13 * v.w,
          m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23 * v.w,
          m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33 * v.w};
}

// Being approximate, equality does not chain: a == b and b == c do not ensure a == c.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int c = 0; c < 4; ++c)
    if (a.GetColumn(c) != b.GetColumn(c)) return false;
  return true;
}

std::string Matrix4x4::ToString() const {
  std::string s;
  char buf[160];
  for (int row = 0; row < 4; ++row) {
    std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", (*this)(row, 0), (*this)(row, 1),
                  (*this)(row, 2), (*this)(row, 3));
    s += buf;
  }
  return s;
}

std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) { return os << m.ToString(); }

}  // namespace engine
