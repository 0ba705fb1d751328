#include "screens/shared/screen_registry.hpp"

#include <list>

#include "screens/shared/screen_registrations.hpp"

namespace {

struct Entry {
  ScreenModule module;
  std::string_view name;
  ScreenBuilder build;
};

// Filled while the module loads; a list, so that an entry stays where it is while others come and go.
std::list<Entry>& entries() {
  static std::list<Entry> registered;
  return registered;
}

}  // namespace

const ScreenBuilder* findRegisteredScreen(const ScreenRequest& request) {
  // The latest registration of a name wins (a test's over the program's).
  const auto& all = entries();
  for (auto entry = all.rbegin(); entry != all.rend(); ++entry) {
    if (entry->module == request.module && entry->name == request.screen) return &entry->build;
  }
  return nullptr;
}

std::vector<ScreenRegistrationInfo> registeredScreens() {
  std::vector<ScreenRegistrationInfo> all;
  for (const auto& entry : entries()) all.push_back({entry.module, entry.name});
  return all;
}

ScreenRegistrationBase::ScreenRegistrationBase(ScreenModule module, std::string_view name, ScreenBuilder build) {
  entry_ = &entries().emplace_back(Entry{module, name, std::move(build)});
}

ScreenRegistrationBase::~ScreenRegistrationBase() {
  entries().remove_if([this](const Entry& entry) { return &entry == entry_; });
}
