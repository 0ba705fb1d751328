/*
 * Keeps the list of registered screens and finds a builder by module and name. Registration
 * objects add their entry when constructed and remove it when destroyed, and lookups search from
 * the newest entry back. A builder pointer handed out points into an entry, so it is valid only as
 * long as that registration lives.
 */
#include "screens/shared/screen_registry.hpp"

#include <list>

#include "screens/shared/screen_registrations.hpp"

namespace {

struct Entry {
  ScreenModule module;
  // A view, so the text must outlive the entry; names from screenName refer to static storage.
  std::string_view name;
  ScreenBuilder build;
  ScreenPlaceholderCheck placeholder;
};

// Filled while the module loads; a list, so that an entry stays where it is while others come and go.
std::list<Entry>& entries() {
  static std::list<Entry> registered;
  return registered;
}

// The latest registration of a name wins (a test's over the program's).
const Entry* registeredEntry(const ScreenRequest& request) {
  const auto& all = entries();
  for (auto entry = all.rbegin(); entry != all.rend(); ++entry) {
    // Module and name must both match, so two modules can each register a screen of the same name.
    if (entry->module == request.module && entry->name == request.screen) return &*entry;
  }
  return nullptr;
}

}  // namespace

const ScreenBuilder* findRegisteredScreen(const ScreenRequest& request) {
  const Entry* entry = registeredEntry(request);
  return entry ? &entry->build : nullptr;
}

bool showsPlaceholderPage(const ScreenRequest& request) {
  const Entry* entry = registeredEntry(request);
  // An empty check means the screen has a real page for every request; it is tested first because
  // calling an empty std::function throws.
  return !entry || (entry->placeholder && entry->placeholder(request));
}

std::vector<ScreenRegistrationInfo> registeredScreens() {
  std::vector<ScreenRegistrationInfo> all;
  for (const auto& entry : entries()) all.push_back({entry.module, entry.name});
  return all;
}

ScreenRegistrationBase::ScreenRegistrationBase(ScreenModule module, std::string_view name, BuildView build)
    : entry_(&entries().emplace_back(Entry{module, name, build, {}})) {}

ScreenRegistrationBase::ScreenRegistrationBase(ScreenModule module, std::string_view name, ScreenBuilder&& build,
                                               ScreenPlaceholderCheck&& placeholder)
    : entry_(&entries().emplace_back(Entry{module, name, std::move(build), std::move(placeholder)})) {}

ScreenRegistrationBase::~ScreenRegistrationBase() {
  // Removes just this registration's entry; an older one with the same module and name is then
  // found again.
  entries().remove_if([this](const Entry& entry) { return &entry == entry_; });
}
