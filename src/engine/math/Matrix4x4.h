#pragma once
// 4x4 matrix acting on column vectors (p' = M * p), stored column by column: mRC is row R,
// column C, and the fields are laid out m00, m10, m20, m30, m01, ... (ToArray gives that order,
// the one GL takes). The default value is the identity.
#include <array>
#include <iosfwd>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Matrix4x4 {
  // Column 0
  float m00 = 1.0f, m10 = 0.0f, m20 = 0.0f, m30 = 0.0f;
  // Column 1
  float m01 = 0.0f, m11 = 1.0f, m21 = 0.0f, m31 = 0.0f;
  // Column 2
  float m02 = 0.0f, m12 = 0.0f, m22 = 1.0f, m32 = 0.0f;
  // Column 3
  float m03 = 0.0f, m13 = 0.0f, m23 = 0.0f, m33 = 1.0f;

  constexpr Matrix4x4() = default;
  constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
      : m00(c0.x),
        m10(c0.y),
        m20(c0.z),
        m30(c0.w),
        m01(c1.x),
        m11(c1.y),
        m21(c1.z),
        m31(c1.w),
        m02(c2.x),
        m12(c2.y),
        m22(c2.z),
        m32(c2.w),
        m03(c3.x),
        m13(c3.y),
        m23(c3.z),
        m33(c3.w) {}

  static constexpr Matrix4x4 identity() { return {}; }
  static constexpr Matrix4x4 zero() {
    return {Vector4::zero(), Vector4::zero(), Vector4::zero(), Vector4::zero()};
  }

  // Element at (row, column); throws std::out_of_range outside 0..3.
  float operator()(int row, int col) const;
  float& operator()(int row, int col);
  // Element by column-major index (row + 4 * column), 0..15.
  float operator[](int index) const;
  float& operator[](int index);
  // Column-major, as GL takes it.
  std::array<float, 16> ToArray() const;

  Vector4 GetColumn(int index) const;
  void SetColumn(int index, const Vector4& column);
  Vector4 GetRow(int index) const;
  void SetRow(int index, const Vector4& row);

  // Translation, then rotation, then scale: TRS(t, r, s) * p == t + r * Scale(s, p).
  static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
  static Matrix4x4 Translate(const Vector3& v);
  static Matrix4x4 Rotate(const Quaternion& q);
  static Matrix4x4 Scale(const Vector3& v);
  // GL-style projection (camera space looks down -Z, clip depth -1..1); fov vertical, degrees.
  static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // The pose (not the view matrix) of an object at from looking at to: Z towards to, Y as
  // close to up as possible.
  static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);

  // Zero matrix for a singular matrix.
  Matrix4x4 inverse() const;
  static Matrix4x4 Inverse(const Matrix4x4& m) { return m.inverse(); }
  Matrix4x4 transpose() const;
  static Matrix4x4 Transpose(const Matrix4x4& m) { return m.transpose(); }
  float determinant() const;
  static float Determinant(const Matrix4x4& m) { return m.determinant(); }
  bool isIdentity() const;

  // Rotation of the upper 3x3 once scale (and any shear) is taken out.
  Quaternion rotation() const;
  // Scale along the axes of rotation(): the diagonal of rotation()^-1 * M (exact for a TRS
  // matrix, an approximation under shear).
  Vector3 lossyScale() const;

  // Full transform with the perspective divide.
  Vector3 MultiplyPoint(const Vector3& p) const;
  // Affine part only (no divide): rotation, scale and translation.
  Vector3 MultiplyPoint3x4(const Vector3& p) const;
  // Upper 3x3 only: rotation and scale, no translation.
  Vector3 MultiplyVector(const Vector3& v) const;

  std::string ToString() const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& m, const Vector4& v);
// Approximate, column by column (Vector4 ==).
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Matrix4x4& m);

}  // namespace engine
