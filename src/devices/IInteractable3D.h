#pragma once
// What a 3D object of an experience does when the camera's mouse, touch or gaze pointer hovers,
// clicks or releases it. A component implements it; the pointer finds the first one on the hit
// object or its parents.
namespace devices {

class IInteractable3D {
 public:
  virtual ~IInteractable3D() = default;
  virtual void OnPointerEnter3D() {}
  virtual void OnPointerLeave3D() {}
  // clickUp: the click also releases (touch and gaze); a mouse press releases later by MouseUp3D.
  virtual void OnClick3D(bool clickUp) = 0;
  virtual void OnMouseUp3D() {}
};

}  // namespace devices
