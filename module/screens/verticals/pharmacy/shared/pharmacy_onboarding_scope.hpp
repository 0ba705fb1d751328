#pragma once
// What the pharmacy hub hands the section screen below it: the guided setup and the walkthrough (each
// none until the hub offers it), and the keys the walkthrough points at, the app bar's title and its
// "Tour" button.
//
//   if (const auto* scope = PharmacyOnboardingScope::maybeOf(context)) ... scope->titleKey ...

#include <functional>

#include "async/task.hpp"
#include "ui/ui.hpp"

struct PharmacyOnboarding {
  // The hub that made these; operations and keys of one hub are the same whatever rebuilt it.
  const void* hub = nullptr;
  std::function<async::Task<void>(bool forceRestart)> startOnboarding = {};
  std::function<async::Task<void>()> openSetupGuide = {};
  ui::GlobalKey titleKey = {};
  ui::GlobalKey tourKey = {};

  // Dependants rebuild only when another hub supplies the scope, or its keys change.
  bool operator==(const PharmacyOnboarding& other) const {
    return hub == other.hub && ui::Key(titleKey) == ui::Key(other.titleKey) && ui::Key(tourKey) == ui::Key(other.tourKey);
  }
};

struct PharmacyOnboardingScope {
  ui::Key key = {};
  PharmacyOnboarding value = {};
  ui::Node child = {};

  // The nearest scope above `context`, or null; the caller rebuilds when it changes.
  static const PharmacyOnboarding* maybeOf(ui::BuildContext& context) { return context.inherit<PharmacyOnboarding>(); }

  ui::Node build(ui::BuildContext&) const {
    return ui::Inherited<PharmacyOnboarding>{.key = key, .value = value, .child = child};
  }
};
