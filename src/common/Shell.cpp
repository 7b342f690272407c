/*
 * Keeps two process-wide slots: one holds the three shell interfaces with their installer's life
 * record, the other the pop-ups pointer. Session, Navigation and Scene test that record on every
 * call, so a destroyed owner reads as nothing installed even without Uninstall. The pop-ups have
 * no such test, so whoever installs them must keep them alive or install null.
 */
#include "common/Shell.h"

#include <stdexcept>

#include "engine/core/Component.h"

namespace app {

namespace {

struct Installed {
  std::shared_ptr<engine::ObjectLife> owner;
  IShellSession* session = nullptr;
  IShellNavigation* navigation = nullptr;
  IShellScene* scene = nullptr;
  bool Alive() const { return owner && owner->alive; }
};

Installed& Slot() {
  static Installed installed;
  return installed;
}

IPopUps*& PopUpSlot() {
  static IPopUps* popUps = nullptr;
  return popUps;
}

}  // namespace

void Shell::Install(const engine::Object& owner, IShellSession* session, IShellNavigation* navigation,
                    IShellScene* scene) {
  Slot() = {owner.life(), session, navigation, scene};
}

void Shell::Uninstall(const engine::Object& owner) {
  // Compares life records, so a late Uninstall from a replaced owner leaves the newer owner's
  // interfaces in place.
  if (Slot().owner == owner.life()) Slot() = {};
}

IShellSession* Shell::Session() { return Slot().Alive() ? Slot().session : nullptr; }
IShellNavigation* Shell::Navigation() { return Slot().Alive() ? Slot().navigation : nullptr; }
IShellScene* Shell::Scene() { return Slot().Alive() ? Slot().scene : nullptr; }

void Shell::InstallPopUps(IPopUps* popUps) { PopUpSlot() = popUps; }
IPopUps* Shell::PopUps() { return PopUpSlot(); }

engine::Handle<engine::Component> Shell::ShowPopUp(const PopUpRequest& request) {
  IPopUps* popUps = PopUpSlot();
  if (!popUps) throw std::runtime_error("Pop-up templates missing: no pop-ups are installed");
  return popUps->Show(request);
}

void Shell::Reset() { Slot() = {}; }

}  // namespace app
