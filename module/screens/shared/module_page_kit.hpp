#pragma once
// The page kit of the industry modules (restaurant, bar, hotel, construction) and the factory pages: a page
// frame with a header, a refresh button and navigation pills between the module's pages, skeletons, a modal
// frame and an error card with a retry button; plus the cleaning of error texts for display. Their cards,
// chips and figure tiles are the page kit's (`TavrinSectionCard{.look = CardLook::module}`, `StatusChip`,
// `TavrinStatCard`).
//
//   ModulePageScaffold{.selectedIndex = 0, .navItems = restaurantNav, .title = "Dashboard",
//                          .subtitle = "Today's covers and takings", .body = dashboard,
//                          .onRefresh = [this] { return reload(); }}

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/components/standard_page.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

class User;

// The text shown for a failure: the network sentence for connection failures, else the text itself,
// cut after 180 characters with "...".
std::string cleanErrorMessage(std::string_view text);
std::string cleanErrorMessage(const std::exception& error);
std::string cleanErrorMessage(const std::exception_ptr& error);

// 24 on a desktop window, 20 on a tablet, 14 on a phone.
double modulePageSidePadding(ui::BuildContext& context);
double modulePageSidePadding(double windowWidth);

struct ModuleCardDecoration {
  ui::Color color = {};
  ui::Border border = {};
  ui::BorderRadius radius = {};
  std::vector<ui::Shadow> shadows = {};  // light theme only
};
ModuleCardDecoration moduleCardDecoration(bool isDark);
ui::Color moduleMutedColor(bool isDark);

struct ModuleNavItem {
  std::string label = {};
  std::string route = {};
  std::string icon = {};
  std::vector<std::string> permissions = {};  // empty: everyone; else any one of them
};
// The indices of the items a user sees (without a user, only the items that need no permission).
std::vector<int> moduleVisibleNavItems(const std::vector<ModuleNavItem>& items, const User* user);

// The pills of the module's pages; the one at `selectedIndex` of the full list is filled.
struct ModuleNavigationBar {
  ui::Key key = {};
  int selectedIndex = 0;
  std::vector<ModuleNavItem> navItems = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Below the desktop width the pills follow the header, unless the workspace shell's strip above the page
// already shows the same pages (`ShellPageStrip`).
struct ModulePageScaffold {
  ui::Key key = {};
  int selectedIndex = 0;
  std::vector<ModuleNavItem> navItems = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node body = {};
  ui::Nodes actions = {};
  ui::Nodes compactActions = {};  // the header on a phone when there is a floating button
  ui::Node floatingButton = {};   // shown on a phone only
  RefreshAction onRefresh = {};
  // The body sits inset from the sides as the title does; off for bodies that inset their own parts (a
  // grid whose scrolling reaches the edges).
  bool insetBody = false;
  ui::Node build(ui::BuildContext& context) const;
};

// A row of filter chips that scrolls sideways, 48 high, its chips inset as the page's title is.
struct ModuleChipStrip {
  ui::Key key = {};
  ui::Nodes chips = {};
  ui::Node build(ui::BuildContext& context) const;
};

// `count` placeholder rows: a scrolling list where the height is bounded, else a plain column.
struct ModuleSkeletonList {
  ui::Key key = {};
  int count = 5;
  ui::Node build(ui::BuildContext& context) const;
};

struct ModuleDashboardSkeleton {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct ModuleModalScaffold {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  ui::Node child = {};
  ui::Nodes actions = {};  // a footer row when given
  ui::Node build(ui::BuildContext& context) const;
};

// The options `showModuleModal` opens its responsive dialog with.
ui::ResponsiveDialogOptions moduleModalOptions(std::optional<double> desktopMaxWidth);

// Opens a ModuleModalScaffold around `content` as a dialog (560 to `desktopMaxWidth`, default 860,
// wide) or as a sheet on a phone; completes with the value it is closed with.
template <typename T>
async::Task<std::optional<T>> showModuleModal(ui::BuildContext& context, std::string title, std::string subtitle, std::string icon,
                                              ui::Node content, std::optional<double> desktopMaxWidth = {}) {
  ui::ResponsiveDialogOptions options = moduleModalOptions(desktopMaxWidth);
  ui::OverlayBuilder builder = [title, subtitle, icon, content](ui::BuildContext&) -> ui::Node {
    return ModuleModalScaffold{.key = "module-modal", .title = title, .subtitle = subtitle, .icon = icon, .child = content};
  };
  co_return co_await ui::showResponsiveDialog<T>(context, std::move(options), std::move(builder));
}

// A card that says what could not be loaded ("Could not load the kitchen tickets") over the failure's
// cleaned reason, and "Try again". Without `what` the heading is "This could not be loaded".
struct ErrorRetry {
  ui::Key key = {};
  std::string error = {};  // the failure's text; cleaned when shown (the failure's own when empty)
  std::string what = {};   // "the kitchen tickets"
  std::exception_ptr failure = {};  // an answer of 404 reads "The server does not have it."
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The app bar of a detail page: the actions at the right, or, when compact, in a 48-high strip under the
// title (scrolling sideways from the right end) above `bottom`; `subtitle` is a second line under the title.
ui::Node moduleDetailAppBar(ui::Nodes actions, bool compact, std::string title, ui::Node bottom = {},
                            std::string subtitle = {});
