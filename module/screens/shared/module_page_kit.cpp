/*
 * Builds the frame that module pages share: heading with actions, navigation pills, loading
 * skeletons, dialog frame, error panel and detail app bar. Layout follows the window width through
 * the breakpoints, and colours come from `moduleTones`, so light and dark stay in step. The
 * navigation bar watches the signed-in session and filters its items by permission. Failure texts
 * pass through `cleanErrorMessage`, which puts one fixed sentence in place of network failures and
 * shortens long texts.
 */
#include "screens/shared/module_page_kit.hpp"


#include <algorithm>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "core/widgets/shell_page_strip.hpp"
#include "data/models/auth/user.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/load_failure.hpp"
#include "ui/animation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/popup_hold.hpp"

using namespace std::chrono_literals;

namespace {

constexpr ui::Color errorRed = ui::Color::argb(0xFFEF4444);


ui::Color strongColor(bool dark) { return moduleTones(dark).strong; }
ui::Color lineColor(bool dark) { return moduleTones(dark).line; }

// Puts `child` on the same card look that `moduleCardDecoration` gives callers, so panels built
// here change along with it.
ui::Node decorated(bool dark, ui::EdgeInsets padding, ui::Node child, ui::Key key = {}) {
  const ModuleCardDecoration d = moduleCardDecoration(dark);
  return ui::Box{.key = std::move(key), .padding = padding, .color = d.color, .border = d.border, .radius = d.radius,
                 .shadows = d.shadows, .child = std::move(child)};
}

// One pill of the navigation bar. The selected one is filled with the primary colour and does
// nothing when tapped; the others go to their item's route.
struct NavPill {
  ModuleNavItem item;
  bool selected = false;
  ui::Node build(ui::BuildContext& context) const {
    const ui::Theme& theme = context.theme();
    const bool dark = theme.isDark();
    const ui::Color ink = selected ? theme.colors.onPrimary : strongColor(dark);
    const std::string route = item.route;
    // Stays empty for the selected pill, so tapping it does not navigate to the page already
    // shown.
    std::function<void()> tap;
    if (!selected) {
      tap = [&context, route] {
        // The router is looked up at the tap, not during the build; without a page or a router
        // around the pill the tap does nothing.
        if (const auto* page = context.find<ui::RoutePageInfo>(); page && page->router) page->router->go(route);
      };
    }
    // The key comes from the route and not from the position, so it stays the same when
    // permissions hide other pills.
    return ui::Tappable{.key = "nav-" + item.route,
                        .onTap = tap,
                        .label = item.label,
                        .radius = ui::BorderRadius::all(999),
                        .child = ui::AnimatedBox{.duration = 180ms,
                                                 .color = selected ? theme.colors.primary : theme.colors.surface,
                                                 .radius = ui::BorderRadius::all(999),
                                                 .child = ui::Box{.padding = ui::EdgeInsets::symmetric(14, 8),
                                                                  .border = {selected ? theme.colors.primary : lineColor(dark), 1},
                                                                  .radius = ui::BorderRadius::all(999),
                                                                  .child = ui::Row{.gap = 6, .mainAxisSize = ui::MainAxisSize::min,
                                                                                   .children = {ui::Icon{.name = item.icon, .size = 16, .color = ink},
                                                                                                ui::Text{.text = item.label,
                                                                                                         .style = {.size = 13, .weight = 600, .color = ink}}}}}}};
  }
};

// Watches the auth provider, so a change of session filters the pills anew.
class NavigationBarView final : public ui::ConsumerViewOf<ModuleNavigationBar> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const AuthState& session = watch(authProvider);
    const auto& p = props();
    ui::Nodes pills;
    // `index` counts in the full `navItems`, hidden items included, which is how `selectedIndex`
    // counts too. With items 0, 1, 2 and item 1 hidden, the loop sees 0 and 2, and a
    // `selectedIndex` of 2 marks the second pill shown. If the selected item itself is hidden, no
    // pill is marked.
    for (int index : moduleVisibleNavItems(p.navItems, session.user ? &*session.user : nullptr)) {
      pills.push_back(NavPill{.item = p.navItems[std::size_t(index)], .selected = index == p.selectedIndex});
    }
    return TavrinHorizontalScroller{.children = std::move(pills), .spacing = 8};
  }
};

constexpr const char* kConnectionUnavailable = "Connection is unavailable. Please check your network and refresh.";

// A failure of the network, whatever its own words.
bool readsAsNetworkFailure(std::string_view text) {
  // The search is case-sensitive and matches anywhere in the text: "connection refused" counts,
  // while `kConnectionUnavailable` with its capital C does not match by itself.
  for (const char* network : {"Failed host lookup", "SocketException", "connection"}) {
    if (text.find(network) != std::string_view::npos) return true;
  }
  return false;
}

// The same for a failure, read in its own words: the shown text has lost a type name such as
// "SocketException: " in front.
bool failedOnNetwork(const std::exception_ptr& failure) { return failure && readsAsNetworkFailure(async::describe(failure)); }

}  // namespace

// Returns the fixed network sentence or at most 180 characters of `text`, followed by "..." when
// something was cut. The network test reads the whole text first, so a telling word beyond the cut
// still counts.
std::string cleanErrorMessage(std::string_view text) {
  if (readsAsNetworkFailure(text)) return kConnectionUnavailable;
  // Counted in characters, so a cut never splits one.
  std::size_t characters = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character and is not counted: a two-byte
    // "é" adds one, at its first byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Reached at the first byte of the 181st character, so `cut` falls between two characters. A
    // text of exactly 180 characters ends the loop with `cut` still at its size and is returned
    // whole.
    if (characters == 180) {
      cut = i;
      break;
    }
    ++characters;
  }
  if (cut < text.size()) return std::string(text.substr(0, cut)) + "...";
  return std::string(text);
}

std::string cleanErrorMessage(const std::exception& error) {
  // The raw `what()` is tested before `failureText` rewrites it, since the rewritten text may no
  // longer hold the words that mark a network failure.
  if (readsAsNetworkFailure(error.what())) return kConnectionUnavailable;
  return cleanErrorMessage(std::string_view(failureText(error)));
}

std::string cleanErrorMessage(const std::exception_ptr& error) {
  // No failure gives an empty text, so a caller may pass the pointer on without testing it first.
  if (!error) return {};
  if (failedOnNetwork(error)) return kConnectionUnavailable;
  return cleanErrorMessage(std::string_view(failureText(error)));
}

double modulePageSidePadding(double windowWidth) {
  if (ui::ResponsiveBreakpoints::isDesktop(windowWidth)) return 24;
  if (ui::ResponsiveBreakpoints::isTablet(windowWidth)) return 20;
  return 14;
}

double modulePageSidePadding(ui::BuildContext& context) { return modulePageSidePadding(context.metrics().size.width); }

ModuleCardDecoration moduleCardDecoration(bool isDark) {
  const ModuleTones tones = moduleTones(isDark);
  return {.color = tones.card, .border = {tones.line, 1}, .radius = ui::BorderRadius::all(16), .shadows = tones.shadows};
}

ui::Color moduleMutedColor(bool isDark) { return moduleTones(isDark).muted; }

// Returns the positions in `items` that the user may see, in ascending order. An item without
// permissions is shown to everyone, also when `user` is null; otherwise holding any one of its
// codes is enough. For items needing {}, {a, b} and {c}, a user who holds only b gets 0 and 1, and
// a null user gets 0.
std::vector<int> moduleVisibleNavItems(const std::vector<ModuleNavItem>& items, const User* user) {
  std::vector<int> visible;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool shown = items[i].permissions.empty();
    for (const auto& code : items[i].permissions) shown = shown || (user && user->hasPermission(code));
    if (shown) visible.push_back(int(i));
  }
  return visible;
}

// The bar is plain data; the view is what can watch providers, so the permission filter lives
// there.
ui::Node ModuleNavigationBar::build(ui::BuildContext&) const { return ui::view<NavigationBarView>(*this); }

// Stacks the heading, the optional pills and the body in a column, then lays the floating button
// over it on phones. Desktop widths get no pills here.
ui::Node ModulePageScaffold::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const double width = context.metrics().size.width;
  const bool phone = ui::ResponsiveBreakpoints::isMobile(width);
  const bool desktop = ui::ResponsiveBreakpoints::isDesktop(width);
  ui::Nodes headerActions{WorkspaceRefreshButton{.icon = "refresh", .tooltip = "Refresh", .onPressed = onRefresh}};
  // On a phone with a floating button the header takes `compactActions` in place of `actions`. A
  // phone page without that button, and any wider window, shows the full `actions`. The refresh
  // button comes first in each case.
  for (const auto& a : phone && floatingButton ? compactActions : actions) headerActions.push_back(a);
  const double side = modulePageSidePadding(width);
  ui::Nodes column{ui::Box{.padding = ui::EdgeInsets::only(side, 16, side, 10),
                           .child = ResponsiveHeading{.heading = moduleTitleBlock(title, subtitle, dark, phone ? 20 : 24, phone ? 4 : 2),
                                                      .trailing = std::move(headerActions)}}};
  // Under the workspace shell's strip of the same pages the pills would show them a second time.
  const ShellPageStrip* strip = context.inherit<ShellPageStrip>();
  // One item shown by the strip is enough to drop the whole bar, not just that item's pill.
  const bool inShellStrip =
      strip && std::ranges::any_of(navItems, [strip](const ModuleNavItem& item) { return strip->shows(item.route); });
  if (!desktop && !navItems.empty() && !inShellStrip) {
    column.push_back(ui::Box{.padding = ui::EdgeInsets::only(side, 0, side, 10),
                             .child = ModuleNavigationBar{.selectedIndex = selectedIndex, .navItems = navItems}});
  }
  // The body takes the height left under the heading and pills. With `insetBody` it lines up with
  // the heading's side padding; without it the body reaches the edges and pads itself if it needs
  // to.
  column.push_back(ui::Expanded{.child = insetBody ? ui::Node(ui::Box{.padding = ui::EdgeInsets::symmetric(side, 0), .child = body})
                                                   : body});
  ui::Nodes layers{ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(column)}};
  // A later layer of the stack, so the button lies over the body and takes no height from it.
  // Wider windows leave it out, so what it does must also be reachable through `actions` there.
  if (phone && floatingButton) layers.push_back(ui::Positioned{.right = 16, .bottom = 16, .child = floatingButton});
  return ui::Box{.color = theme.scaffoldBackground,
                 .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
}

// A row of chips that scrolls sideways. The 48 height less 8 of padding above and below leaves 32
// for the chips. The padding is inside the scroll and matches the page's side padding, so the
// first chip lines up with the heading.
ui::Node ModuleChipStrip::build(ui::BuildContext& context) const {
  return ui::Box{.key = key,
                 .height = 48,
                 .child = ui::SidewaysScroll{.padding = ui::EdgeInsets::symmetric(modulePageSidePadding(context), 8),
                                             .child = ui::Row{.gap = 8, .children = chips}, .step = 160}};
}

namespace {

// A placeholder for one list row: a circle beside three lines of falling width. The index is the
// key, so it must differ among siblings.
ui::Node skeletonRow(int i) {
  return SkeletonPanel{.key = i,
                       .height = 84,
                       .child = ui::Row{.gap = 14,
                                        .children = {SkeletonCircle{.size = 40},
                                                     ui::Expanded{.child = ui::Column{.gap = 8, .mainAxisSize = ui::MainAxisSize::min,
                                                                                      .children = {SkeletonLine{.width = 200, .height = 12},
                                                                                                   SkeletonLine{.width = 140, .height = 10},
                                                                                                   SkeletonLine{.width = 90, .height = 8}}}}}}};
}

}  // namespace

ui::Node ModuleSkeletonList::build(ui::BuildContext&) const {
  // Copied so that the builder, which is kept in the returned node, does not refer to this object.
  const int rows = count;
  return ui::LayoutBuilder{.builder = [rows](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    ui::Nodes children;
    for (int i = 0; i < rows; ++i) children.push_back(skeletonRow(i));
    ui::Node column = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                                 .children = std::move(children)};
    // With no height limit, as inside another scroll, the rows stand at their natural height. With
    // a limit they get a scroll of their own, since they may not fit: six rows need 6 × 84 plus 5
    // × 10 for the gaps, 554 in all.
    if (!c.hasBoundedHeight()) return column;
    return ui::Scroll{.key = "skeleton-scroll", .child = std::move(column)};
  }};
}

// Placeholder for a dashboard: four tiles and a larger panel below, in a scroll so that small
// windows can hold them.
ui::Node ModuleDashboardSkeleton::build(ui::BuildContext& context) const {
  const int perRow = ui::ResponsiveBreakpoints::isDesktop(context) ? 4 : 2;
  ui::Nodes rows;
  // Four tiles in all: desktop makes one row (start 0), narrower windows two (starts 0 and 2).
  // `perRow` must divide 4, because the inner loop fills each row completely; 3 would give starts
  // 0 and 3 and so six tiles.
  for (int start = 0; start < 4; start += perRow) {
    ui::Nodes tiles;
    for (int i = start; i < start + perRow; ++i) {
      tiles.push_back(ui::Expanded{.key = i,
                                   .child = SkeletonPanel{.height = 96,
                                                          .child = ui::Row{.gap = 12,
                                                                           .children = {SkeletonCircle{.size = 36},
                                                                                        ui::Expanded{.child = ui::Column{
                                                                                                         .gap = 8, .mainAxisSize = ui::MainAxisSize::min,
                                                                                                         .children = {SkeletonLine{.width = 80, .height = 10},
                                                                                                                      SkeletonLine{.width = 60, .height = 14}}}}}}}});
    }
    rows.push_back(ui::Row{.gap = 12, .children = std::move(tiles)});
  }
  rows.push_back(SkeletonPanel{.height = 220,
                               .child = ui::Column{.gap = 12, .mainAxisSize = ui::MainAxisSize::min,
                                                   .children = {SkeletonLine{.width = 180, .height = 14}, SkeletonLine{.height = 10},
                                                                SkeletonLine{.height = 10}, SkeletonLine{.width = 260, .height = 10}}}});
  return ui::Scroll{.padding = ui::EdgeInsets::all(16),
                    .child = ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)}};
}

// Frames a dialog's content: icon, title and close button on top, the scrolling child in the
// middle, the actions at the bottom. Only the child scrolls, so the close button and the actions
// stay in view however long the content is.
ui::Node ModuleModalScaffold::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const bool phone = ui::ResponsiveBreakpoints::isMobile(context);
  const double windowHeight = context.metrics().size.height;
  ui::Nodes heading{ui::Box{.width = 42, .height = 42, .alignment = ui::alignment::center,
                            .color = theme.colors.primary.withOpacity(0.12), .radius = ui::BorderRadius::all(12),
                            .child = ui::Icon{.name = icon, .size = 22, .color = theme.colors.primary}},
                    ui::Expanded{.child = moduleTitleBlock(title, subtitle, dark, 18, phone ? 4 : 2)},
                    ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      // Built in a `Builder` so that the held state is read, and the popup
                      // dismissed, through a context inside the popup's content. While the popup
                      // is held the button is disabled.
                      return ui::IconButton{.icon = "close", .onPressed = [&c] { ui::dismissPopup(c); },
                                            .enabled = !ui::isPopupHeld(c), .tooltip = "Close"};
                    }}};
  // The child is as high as it needs, up to a share of the window, and scrolls beyond that. In a
  // window 800 high the limit is 576 on a phone (0.72) and 544 otherwise (0.68).
  ui::Nodes column{ui::Box{.padding = ui::EdgeInsets::only(20, 18, 20, 12), .child = ui::Row{.gap = 12, .children = std::move(heading)}},
                   ui::Divider{.color = lineColor(dark)},
                   ui::Flexible{.child = ui::Box{.maxHeight = windowHeight * (phone ? 0.72 : 0.68),
                                                 .child = ui::Scroll{.padding = ui::EdgeInsets::all(phone ? 12 : 20), .child = child}}}};
  // Without actions the row is left out altogether, so its padding leaves no empty band under the
  // content.
  if (!actions.empty()) {
    column.push_back(ui::Box{.padding = ui::EdgeInsets::symmetric(20, 12),
                             .child = ui::Row{.gap = 8, .mainAxisAlignment = ui::MainAxisAlignment::end, .children = actions}});
  }
  // On phones the frame has neither border nor rounded corners; elsewhere it has both. Clipping
  // keeps the content inside the rounded corners.
  return ui::Box{
                 .width = ui::infinity,
                 .color = theme.colors.surface,
                 .border = phone ? ui::Border{} : ui::Border{lineColor(dark), 1},
                 .radius = phone ? ui::BorderRadius{} : ui::BorderRadius::all(24),
                 .clip = true,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(column)}};
}

// Options for a dialog that holds a `ModuleModalScaffold`. The height factors, 0.9 and 0.92, are
// larger than the 0.68 and 0.72 the scaffold allows its child, which leaves room for the heading
// and the actions; keep that gap when changing either side.
ui::ResponsiveDialogOptions moduleModalOptions(std::optional<double> desktopMaxWidth) {
  return {.desktopMaxWidth = desktopMaxWidth.value_or(860), .desktopMinWidth = 560, .desktopHeightFactor = 0.9, .mobileHeightFactor = 0.92};
}

ui::Node ErrorRetry::build(ui::BuildContext& context) const {
  const bool dark = context.theme().isDark();
  // The caller's `error` text wins; the failure's own text is used only when `error` is empty.
  const std::string message = error.empty() && failure ? failureText(failure) : error;
  // The failure's raw words are tested for a network cause only when `error` is empty, so a
  // sentence given by the caller is not replaced because of them. Other texts go through
  // `failureReason`, where a 404 replaces even the caller's sentence, and are then cut to length.
  return ui::Center{
                    .child = ui::Box{.maxWidth = 520,
                                     .child = decorated(dark, ui::EdgeInsets::all(24),
                                                        ui::Column{.gap = 10,
                                                                   .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                                   .mainAxisSize = ui::MainAxisSize::min,
                                                                   .children = {ui::Icon{.name = "error_outline", .size = 36, .color = errorRed},
                                                                                ui::Text{.text = what.empty() ? std::string("This could not be loaded") : "Could not load " + what,
                                                                                         .style = {.size = 16, .weight = 700, .color = strongColor(dark)},
                                                                                         .align = ui::TextAlign::center},
                                                                                ui::Text{.text = readsAsNetworkFailure(message) || (error.empty() && failedOnNetwork(failure)) ? std::string(kConnectionUnavailable)
                                                                                                                                  : cleanErrorMessage(std::string_view(failureReason(failure, message))),
                                                                                         .style = {.size = 13, .color = moduleMutedColor(dark)},
                                                                                         .align = ui::TextAlign::center},
                                                                                ui::Button{.label = "Try again", .icon = "refresh", .onPressed = onRetry}}})}};
}

// Builds a detail page's app bar with an optional `bottom` under it. In compact mode the actions
// move from the bar to a row of their own, aligned right and scrolling sideways, so they do not
// take width from the title.
ui::Node moduleDetailAppBar(ui::Nodes actions, bool compact, std::string title, ui::Node bottom, std::string subtitle) {
  if (!compact || actions.empty()) {
    // In this branch `compact` means there are no actions, so passing an empty list loses nothing.
    ui::Node bar = ui::AppBar{.title = std::move(title), .subtitle = std::move(subtitle),
                              .actions = compact ? ui::Nodes{} : std::move(actions)};
    if (!bottom) return bar;
    return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = {std::move(bar), std::move(bottom)}};
  }
  ui::Nodes column{ui::AppBar{.title = std::move(title), .subtitle = std::move(subtitle)},
                   ui::SizedBox{.key = "compact-actions", .height = 48,
                                .child = ui::Align{.alignment = ui::alignment::centerRight,
                                                   .child = ui::SidewaysScroll{.child = ui::Row{.gap = 4, .mainAxisSize = ui::MainAxisSize::min,
                                                                                                .children = std::move(actions)},
                                                                               .step = 160}}}};
  // Added last, so `bottom` sits under the row of actions and next to the page's content.
  if (bottom) column.push_back(std::move(bottom));
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(column)};
}
