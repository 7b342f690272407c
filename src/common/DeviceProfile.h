#pragma once
// What the layers below the devices read of the device profile. devices::DeviceSettings
// implements it and is the one profile of the run; start-up installs how to reach it
// (DeviceSettings::InstallAsDeviceProfile).
#include <stdexcept>
#include <string>

namespace app {

class IDeviceProfile {
 public:
  virtual ~IDeviceProfile() = default;
  virtual const std::string& DeviceModel() const = 0;
  virtual bool IsVR() const = 0;
  virtual bool Supports6Dof() const = 0;
  virtual bool IsMobile() const = 0;
  virtual bool IsWindows() const = 0;
  virtual bool SupportsEditorInVR() const = 0;
  virtual bool UseHiddenFileExtenstion() const = 0;
  virtual int ParallelDownloadFiles() const = 0;
  virtual int ParallelDownloadVideos() const = 0;
  virtual bool HasAccessToMicrophone() const = 0;
};

struct DeviceProfile {
  using Source = const IDeviceProfile& (*)();
  // The profile of the run, as the device layer gives it (detected at the first use on the main
  // thread). Throws std::logic_error when no device layer is installed.
  static const IDeviceProfile& Current();
  static void Install(Source source) noexcept;
};

}  // namespace app
