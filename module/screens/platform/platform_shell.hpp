#pragma once
// The frame around every page of the platform console: from 1200 wide a collapsible sidebar of the
// console's sections beside a top bar and the page; narrower a bar with the page title, a back button
// where the page has a way back, and a navigation drawer. Both carry the unread notification badge (the
// count is reloaded every minute while the frame is shown), the theme menu and the account menu.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "ui/consumer_view.hpp"

struct User;

struct PlatformNavItem {
  std::string icon;
  std::string activeIcon;
  std::string label;
  std::string description;
  std::string path;
};

struct PlatformNavSection {
  std::string title;
  std::vector<PlatformNavItem> items;
};

// The console's four sections, in order.
const std::vector<PlatformNavSection>& platformNavSections();
// "/system/platform" only on itself; any other item on its path and the paths below it.
bool isPlatformNavItemActive(std::string_view itemPath, std::string_view path);
std::string platformPageTitle(std::string_view path);
// Where the compact back button leads, or none.
std::optional<std::string> platformBackRoute(std::string_view path);
// The user's name (or e-mail) in up to two letters; "SA" without either.
std::string platformInitials(const User* user);
// The badge's text: the count up to 99, else "99+".
std::string platformUnreadBadgeText(std::int64_t count);

struct PlatformShellProps {
  std::string path = {};  // the location's path
  ui::Node child = {};
};

class PlatformShell final : public ui::ConsumerStatefulViewOf<PlatformShellProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  bool collapsed() const { return collapsed_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  ui::Node desktopFrame(ui::BuildContext& context, ui::Node page, std::int64_t count);
  ui::Node compactFrame(ui::BuildContext& context, ui::Node page, std::int64_t count);
  ui::Node topBar(ui::BuildContext& context, std::int64_t count);
  ui::Node notificationsButton(std::int64_t count);
  ui::Node accountMenu(ui::BuildContext& context);
  ui::Node sidebarFooter(ui::BuildContext& context, bool compact, bool dark);
  void go(const std::string& path);
  void back(const std::string& route);
  async::Task<void> openDrawer(std::int64_t count);
  async::Task<void> openAccountMenu(ui::BuildContext& anchor);
  async::Task<void> logout();

  bool collapsed_ = false;
  bool countErrorReported_ = false;
  async::ScopedTimer reload_;
  async::Subscription pushMessages_;
  state::ProviderSubscription countHeard_;
};
