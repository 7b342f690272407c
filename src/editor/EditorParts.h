#pragma once
// The editor's parts that live on their own objects, as the editor component drives them: the
// radial menu on the main controller and the side panels. Their components implement these.
namespace editor {

class IRadialMenu {
 public:
  virtual ~IRadialMenu() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // No mode toggle stays on.
  virtual void ResetMenu() = 0;
  // The grab gate of the window's handle: whether the thumb is on the menu now, and its fade
  // while the window is held.
  virtual bool IsBeingUsed() const { return false; }
  virtual void MakeInactive() {}
  virtual void MakeActive() {}
};

class IEditorPanels {
 public:
  virtual ~IEditorPanels() = default;
  // Placed in front of the camera unless already shown.
  virtual void Open() = 0;
  virtual void Close() = 0;
};

}  // namespace editor
