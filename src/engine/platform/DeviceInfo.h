#pragma once
// What the device is: its model, name and operating system, as telemetry and the device profile
// report them. LinuxDeviceInfo reads the firmware's product name and /etc/os-release.
#include <filesystem>
#include <string>

namespace engine {

class DeviceInfo {
 public:
  virtual ~DeviceInfo() = default;
  virtual std::string deviceModel() const = 0;      // e.g. "ThinkPad X1 Carbon"; "PC" when unknown
  virtual std::string deviceName() const = 0;       // the host name
  virtual std::string operatingSystem() const = 0;  // e.g. "Debian GNU/Linux 12 (bookworm) 6.1.0"
};

class LinuxDeviceInfo final : public DeviceInfo {
 public:
  // The files are parameters so tests can point them at their own.
  explicit LinuxDeviceInfo(std::filesystem::path productName = "/sys/devices/virtual/dmi/id/product_name",
                           std::filesystem::path osRelease = "/etc/os-release");
  std::string deviceModel() const override;
  std::string deviceName() const override;
  std::string operatingSystem() const override;

 private:
  std::filesystem::path productName_, osRelease_;
};

class FakeDeviceInfo final : public DeviceInfo {
 public:
  std::string model = "Test Model", name = "test-host", os = "Test OS 1.0";
  std::string deviceModel() const override { return model; }
  std::string deviceName() const override { return name; }
  std::string operatingSystem() const override { return os; }
};

}  // namespace engine
