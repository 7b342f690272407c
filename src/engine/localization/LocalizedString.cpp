/*
 * Binds a table and entry name to handlers that receive the translated text whenever it may have
 * changed. Each object owns a State, which subscribes to the service's locale event and passes the
 * current text on to its own handlers. The State reads format arguments through a pointer to its
 * owner's public field, so every constructor must call Attach before the object is used.
 */
#include "engine/localization/LocalizedString.h"

#include "engine/localization/Localization.h"

namespace engine {

struct LocalizedString::State {
  std::string table;
  std::string entry;
  const std::vector<std::string>* arguments = nullptr;  // the owner's Arguments
  Event<const std::string&> changed;
  Subscription serviceSubscription;

  std::string Text() const {
    static const std::vector<std::string> none;
    return Localization::GetString(table, entry, arguments ? *arguments : none);
  }
  void Notify() {
    if (table.empty() && entry.empty()) return;
    // With no handlers the lookup is skipped, which also avoids loading the tables for nothing.
    if (changed.Count() == 0) return;
    changed.Invoke(Text());
  }
};

LocalizedString::LocalizedString() : LocalizedString(std::string(), std::string()) {}

LocalizedString::LocalizedString(std::string table, std::string entry) : state_(std::make_shared<State>()) {
  state_->table = std::move(table);
  state_->entry = std::move(entry);
  Attach();
}

// Creates a fresh State instead of sharing the pointer, so the copy has its own handlers and reads
// its own Arguments.
LocalizedString::LocalizedString(const LocalizedString& other)
    : Arguments(other.Arguments), state_(std::make_shared<State>()) {
  state_->table = other.state_->table;
  state_->entry = other.state_->entry;
  Attach();
}

LocalizedString& LocalizedString::operator=(const LocalizedString& other) {
  if (this == &other) return *this;
  // Arguments are copied first because SetReference may notify handlers, and their text must be
  // built from the new arguments. Handlers already subscribed to this object stay.
  Arguments = other.Arguments;
  SetReference(other.state_->table, other.state_->entry);
  return *this;
}

LocalizedString::~LocalizedString() { state_->serviceSubscription.Unsubscribe(); }

void LocalizedString::Attach() {
  state_->arguments = &Arguments;
  // The weak pointer keeps the service's event from owning the State. Locking it holds the State
  // alive while handlers run, even if one of them destroys this object.
  std::weak_ptr<State> weak = state_;
  state_->serviceSubscription = Localization::SelectedLocaleChanged().Subscribe([weak] {
    if (auto s = weak.lock()) s->Notify();
  });
}

const std::string& LocalizedString::TableReference() const { return state_->table; }
const std::string& LocalizedString::TableEntryReference() const { return state_->entry; }

void LocalizedString::SetReference(const std::string& table, const std::string& entry) {
  if (state_->table == table && state_->entry == entry) return;
  state_->table = table;
  state_->entry = entry;
  // Before the service is initialised nothing is sent, so setting a reference does not trigger
  // loading; Initialize raises the event later.
  if (Localization::IsInitialized()) state_->Notify();
}

bool LocalizedString::IsEmpty() const { return state_->table.empty() && state_->entry.empty(); }

std::string LocalizedString::GetLocalizedString() const { return state_->Text(); }

void LocalizedString::RefreshString() { state_->Notify(); }

Subscription LocalizedString::Subscribe(Handler handler) {
  Subscription s = state_->changed.Subscribe(handler);
  // Only the new handler is called here; existing ones are not notified again.
  if (Localization::IsInitialized() && !IsEmpty()) handler(state_->Text());
  return s;
}

}  // namespace engine
