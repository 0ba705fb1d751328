#pragma once
// The frame around every page of a business's workspace: the navigation groups the user may see (a
// fixed sidebar from desktop width, a drawer and a strip of the selected group's pages below it), the top
// bar, the business refresh, and the no-access page for a member without any visible group.
//
//   PosRouteBuilders builders{.platformShell = platformShellFrame(router), .businessShell = businessShellFrame(router), ...};

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routes/pos_routes.hpp"
#include "app/shell/group_selection.hpp"
#include "app/shell/navigation_badges.hpp"
#include "app/shell/navigation_groups.hpp"
#include "app/shell/quick_actions.hpp"
#include "core/widgets/shell_page_strip.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "ui/consumer_view.hpp"

using RouterAccess = std::function<ui::AppRouter&()>;

struct BusinessShellProps {
  std::string path;      // the location's path, without query
  std::string location;  // path and query
  ui::Node page;
  RouterAccess router;
};

class BusinessShell final : public ui::ConsumerStatefulViewOf<BusinessShellProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const shell::GroupSelection& selection() const { return selection_; }
  bool refreshing() const { return refreshing_; }
  const std::vector<shell::NavGroup>& visibleGroups() const { return groups_; }
  const std::shared_ptr<WorkspaceRefreshController>& refreshController() const { return controller_; }

  // The business refresh: the session's view of the business, the module lists, then the visible page.
  async::Task<void> refreshBusinessContext();

 private:
  void navigateTo(const std::string& path, int groupIndex);
  void toggleDesktopGroup(int index);
  void onQuickAction(const shell::QuickActionItem& action);
  async::Task<void> signOut();
  // The business switcher as a sheet over the page.
  async::Task<void> switchBusiness();
  async::Task<void> loadBusinessExtras(std::int64_t businessId);
  // Leaves the "Switch business" page for the current business's landing route.
  async::Task<void> landAfterSwitch();
  async::Task<void> openDrawer(ui::BuildContext& context, std::vector<shell::QuickActionItem> actions);
  ui::AppRouter& router() const { return props().router(); }
  ui::Node desktopLayout(ui::BuildContext& context, const std::vector<shell::QuickActionItem>& actions, ui::Node content);
  ui::Node mobileLayout(ui::BuildContext& context, ui::Node content);
  // `strip` names the pages of the strip shown above the page (none at desktop width).
  static ui::Node pageArea(ui::Node above, ui::Node content, ShellPageStrip strip = {});

  std::vector<shell::NavGroup> groups_;
  shell::GroupSelection selection_;
  shell::NavCounts counts_;
  std::optional<std::int64_t> lastBusinessId_;
  std::optional<std::int64_t> switcherBusinessId_;  // the business the "Switch business" page was shown in
  bool refreshing_ = false;
  std::shared_ptr<WorkspaceRefreshController> controller_ = std::make_shared<WorkspaceRefreshController>();
};

// The business shell route's frame, and the platform console's.
ShellFrame businessShellFrame(RouterAccess router);
ShellFrame platformShellFrame(RouterAccess router);
