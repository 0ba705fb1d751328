#pragma once
// The page a member of a business sees when none of the workspace's navigation groups is open to them:
// it names the business and the account and offers a refresh of the access, another business, the
// profile and sign-out.

#include <functional>
#include <optional>
#include <string>

#include "ui/ui.hpp"

struct Tenant;

struct NoWorkspaceAccessPage {
  ui::Key key = {};
  bool dark = false;
  std::string businessName = {};
  std::optional<std::string> email = {};
  bool refreshing = false;
  std::function<void()> onRefresh = {};
  std::function<void()> onSwitchBusiness = {};
  std::function<void()> onProfile = {};
  std::function<void()> onSignOut = {};

  ui::Node build(ui::BuildContext& context) const;

  // The business as the page names it: its business name, else its name, trimmed; "this business" when
  // that leaves nothing or there is no business.
  static std::string businessNameOf(const Tenant* tenant);
};
