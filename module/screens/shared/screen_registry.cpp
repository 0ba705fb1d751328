#include "screens/shared/screen_registry.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <list>
#include <memory>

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

std::string unqualifiedClassName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                         std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  if (const auto scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

const ScreenBuilder* findRegisteredScreen(const ScreenRequest& request) {
  // The latest registration of a name wins (a test's over the program's).
  const auto& all = entries();
  for (auto entry = all.rbegin(); entry != all.rend(); ++entry) {
    if (entry->module == request.module && entry->name == request.screen) return &entry->build;
  }
  return nullptr;
}

ScreenRegistrationBase::ScreenRegistrationBase(ScreenModule module, std::string_view name, ScreenBuilder build) {
  entry_ = &entries().emplace_back(Entry{module, name, std::move(build)});
}

ScreenRegistrationBase::~ScreenRegistrationBase() {
  entries().remove_if([this](const Entry& entry) { return &entry == entry_; });
}
