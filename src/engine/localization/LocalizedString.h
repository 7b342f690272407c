#pragma once
// A reference to one entry of a string table, following the selected locale.
// Handlers added with Subscribe get the text at once when the service is initialised, then after
// every locale change and every RefreshString. Copies refer to the same entry but have their own
// handlers. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

class LocalizedString {
 public:
  using Handler = std::function<void(const std::string&)>;

  LocalizedString();
  LocalizedString(std::string table, std::string entry);
  LocalizedString(const LocalizedString& other);
  LocalizedString& operator=(const LocalizedString& other);
  ~LocalizedString();

  const std::string& TableReference() const;
  const std::string& TableEntryReference() const;
  void SetReference(const std::string& table, const std::string& entry);
  bool IsEmpty() const;

  // Format arguments ("{0}"); empty: the text is not formatted.
  std::vector<std::string> Arguments;

  // The entry's current text, filled with Arguments when there are any.
  std::string GetLocalizedString() const;
  // Sends the current text to every handler.
  void RefreshString();

  // Adds a change handler (called at once when the service is ready). Keep the subscription to
  // remove it; handlers die with this object.
  Subscription Subscribe(Handler handler);

 private:
  struct State;
  void Attach();
  std::shared_ptr<State> state_;
};

}  // namespace engine
