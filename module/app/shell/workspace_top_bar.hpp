#pragma once
// The bar across the top of every workspace page: menu button (below desktop width), the product logo
// with the business name and the point-of-sale mode pills (desktop width), then the sync chip, the
// business refresh, the notifications bell, the theme button and the account menu. The shell decides
// which actions exist; the bell reads the unread count itself.

#include <functional>
#include <string>
#include <string_view>

#include "ui/ui.hpp"

struct Tenant;
struct User;

namespace shell {

// The mode pill of a path: 0 Retail, 1 Held, 2 History, -1 none.
int selectedModeForPath(std::string_view path);
// The locations the three mode pills open, in order.
std::string_view modePath(int mode);

// The point-of-sale mode switch: "Retail", "Held", "History"; the selected pill is raised.
struct ModePills {
  ui::Key key = {};
  int selected = -1;
  bool dark = false;
  std::function<void(std::string_view location)> onMode = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct WorkspaceTopBar {
  ui::Key key = {};
  bool compact = false;
  std::string path = {};
  const User* user = nullptr;
  const Tenant* tenant = nullptr;
  bool refreshing = false;
  std::function<void()> onRefresh = {};     // only while a business is current
  std::function<void()> onOpenMenu = {};    // only below desktop width
  std::function<void()> onSignOut = {};
  std::function<void()> onProfile = {};
  std::function<void()> onSettings = {};    // only for the business's superuser
  std::function<void()> onNewBusiness = {};
  std::function<void()> onSwitchBusiness = {};
  std::function<void()> onNotifications = {};
  std::function<void(std::string_view location)> onMode = {};

  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace shell
