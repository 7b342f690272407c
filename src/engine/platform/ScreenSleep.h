#pragma once
// Keep-the-screen-awake: while a long download runs the screen must not blank; afterwards the
// system's own setting comes back. The SDL form toggles SDL's screensaver inhibition.
namespace engine {

class ScreenSleep {
 public:
  virtual ~ScreenSleep() = default;
  virtual void SetKeepAwake(bool on) = 0;
  virtual bool keepAwake() const = 0;
};

class SdlScreenSleep final : public ScreenSleep {
 public:
  void SetKeepAwake(bool on) override;
  bool keepAwake() const override;
};

class FakeScreenSleep final : public ScreenSleep {
 public:
  void SetKeepAwake(bool on) override {
    on_ = on;
    ++changes;
  }
  bool keepAwake() const override { return on_; }
  int changes = 0;

 private:
  bool on_ = false;
};

}  // namespace engine
