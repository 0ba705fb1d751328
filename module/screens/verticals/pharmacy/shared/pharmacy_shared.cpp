/*
 * Builds the parts the pharmacy screens are put together from: the app bar, pills, empty and
 * failure states, the card box, the page frame, and the list pieces that the header's `recordList`
 * template assembles. The builders turn their fields into nodes and keep nothing between builds;
 * the app bar alone has a stateful view, because it holds a subscription from `initState` to
 * `dispose`. What the hub offers reaches the bar through the inherited onboarding scope, so a page
 * outside a hub gets the same bar without those buttons. The catalogue products' provider stands
 * outside the namespace, as the header declares it.
 */
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "async/stream.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/repositories/product_repository.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_onboarding_scope.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

// The bar's own view: it holds the subscription to the connection's changes.
class PharmacyAppBarView final : public ui::StatefulViewOf<PharmacyAppBar> {
 public:
  void initState() override {
    // Back from an outage, or the writes made offline sent: the page's lists may have changed.
    serverReturn_.start(lifetime(), [this] {
      // The callback is read from the props when the connection returns, not captured at the
      // start, so a bar rebuilt with another `onRefresh` runs the current one. A bar without one
      // does nothing.
      if (const auto refresh = props().onRefresh) refresh();
    });
  }
  // The callback captures `this`, so the subscription has to end with the view.
  void dispose() override { serverReturn_.stop(); }

  // The actions keep one order: "Setup" and "Tour" when offered, then the screen's own, and
  // "Refresh" last.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const PharmacyAppBar& bar = props();
    const PharmacyOnboarding* scope = PharmacyOnboardingScope::maybeOf(context);
    Nodes actions;
    if (scope && scope->openSetupGuide) {
      // The button owns a copy of the callback: `scope` points at a value of the tree that a
      // rebuild may replace before the tap comes. "Tour" below does the same.
      auto open = scope->openSetupGuide;
      actions.push_back(PageActionButton{.key = "pharmacy-setup", .icon = "checklist", .label = "Setup",
                                         .tooltip = std::string("Open pharmacy setup"),
                                         .onPressed = [open] { async::spawn(open(), "pharmacy setup guide"); }});
    }
    if (scope && scope->startOnboarding) {
      auto start = scope->startOnboarding;
      // The button already has a key of its own, so the walkthrough's key sits on a box around it.
      // `false` is `forceRestart`: a tap here does not force the tour to start over.
      actions.push_back(Box{.key = scope->tourKey,
                            .child = PageActionButton{.key = "pharmacy-tour", .icon = "route", .label = "Tour",
                                                      .tooltip = std::string("Show pharmacy walkthrough"),
                                                      .onPressed = [start] { async::spawn(start(false), "pharmacy tour"); }}});
    }
    for (const auto& action : bar.actions) actions.push_back(action);
    auto refresh = bar.onRefresh;
    // A bar without `onRefresh` still shows the button, with an empty action instead of one that
    // would call an empty function.
    actions.push_back(WorkspaceRefreshButton{.key = "pharmacy-refresh", .icon = "refresh", .tooltip = "Refresh",
                                             .onPressed = refresh ? RefreshAction(refresh) : RefreshAction()});
    const auto& colors = context.theme().colors;
    Node title = Text{.key = "pharmacy-title", .text = bar.title, .style = {.size = 20, .weight = 700, .color = colors.onSurface},
                      .maxLines = 1};
    // Only inside a hub does the title need the box, which carries the key the walkthrough points
    // at.
    if (scope) title = Box{.key = scope->titleKey, .child = std::move(title)};
    // The title takes the width the actions leave and stays on one line, so a long title gives way
    // to the buttons instead of pushing them out.
    return Box{.padding = EdgeInsets::symmetric(16, 0),
               .height = 56,
               .color = colors.surface,
               .child = Row{.gap = 8, .children = {Expanded{.child = std::move(title)},
                                                    Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}}};
  }

 private:
  ServerReturnReload serverReturn_;
};

}  // namespace

// The whole bar is handed over as the view's props, which is how a new title, action or callback
// reaches a view that is already mounted.
ui::Node PharmacyAppBar::build(ui::BuildContext&) const { return ui::view<PharmacyAppBarView>(*this, key); }

ui::Node Badge::build(ui::BuildContext&) const {
  return ui::Box{.key = key, .margin = ui::EdgeInsets::only(4, 0, 0, 2),
                 .child = StatusChip{.label = label, .color = color,
                                     .style = {.outline = 0.28, .padding = ui::EdgeInsets::symmetric(7, 3), .radius = 18, .textSize = 10}}};
}

namespace {

// The one look behind money and count pills. Without a border the outline is left unset, which is
// not the same as an outline of opacity 0.
ui::Node pharmacyPill(const ui::Key& key, std::string text, ui::Color color, bool bordered) {
  return StatusChip{.key = key, .label = std::move(text), .color = color,
                    .style = {.tint = 0.10, .outline = bordered ? std::optional<double>(0.24) : std::nullopt,
                              .padding = ui::EdgeInsets::symmetric(10, 6), .radius = 10}};
}

}  // namespace

ui::Node MoneyPill::build(ui::BuildContext&) const {
  return pharmacyPill(key, label + "  " + PriceFormatter::format(amount), color, true);
}

ui::Node recordListSkeleton() {
  return ui::Box{.padding = ui::EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
}

ui::Node recordListFailure(const RecordList& list, const std::string& message) {
  return ErrorRetry{.key = list.key + "-error", .message = withoutExceptionPrefix(message), .onRetry = list.retry};
}

// The list builds cards after this call has returned, so `card` is moved into the builder and must
// own what it reads. `recordList` sees to that by capturing a shared pointer to the records shown;
// a reference to a local vector would dangle. `count` is fixed here, so a changed list needs a
// rebuild.
ui::Node recordLazyList(const RecordList& list, int count, std::function<ui::Node(int index)> card) {
  return ui::LazyList{.key = list.key + "-list",
                      .itemCount = count,
                      .itemBuilder = [card = std::move(card)](ui::BuildContext&, int index) { return card(index); },
                      .estimatedExtent = list.estimatedExtent,
                      .padding = ui::EdgeInsets::all(16)};
}

// "Low stock" with 3 gives "Low stock  3", with two spaces as in the money pill. The pill has no
// key.
ui::Node countPill(std::string label, long long count, ui::Color color) {
  return pharmacyPill({}, std::move(label) + "  " + std::to_string(count), color, false);
}

ui::Node EmptyState::build(ui::BuildContext&) const {
  using namespace ui;
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(32),
                             .child = Column{.gap = 16,
                                             .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = icon, .size = 52, .color = Color::rgb(0xCBD5E1)},
                                                          Text{.text = message, .style = {.size = 14, .color = kSlate},
                                                               .align = TextAlign::center}}}}};
}

// The gaps are separate boxes because they differ: 12 under the icon, 16 above the button.
ui::Node ErrorRetry::build(ui::BuildContext&) const {
  using namespace ui;
  auto retry = onRetry;
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(32),
                             .child = Column{.crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 44, .color = kRed},
                                                          SizedBox{.height = 12},
                                                          Text{.text = message, .style = {.size = 13, .color = kRed},
                                                               .align = TextAlign::center},
                                                          SizedBox{.height = 16},
                                                          Button{.key = "pharmacy-retry", .label = "Try again", .icon = "refresh",
                                                                 .onPressed = retry}}}}};
}

ui::Node sectionHeader(const std::string& text) {
  using namespace ui;
  return Box{.padding = EdgeInsets::only(0, 20, 0, 8),
             .child = Text{.text = upperAscii(text), .style = {.size = 11, .weight = 700, .color = kSlate, .letterSpacing = 0.8}}};
}

// Fill and border follow the theme's tones, while the radius of 12 is the same in both themes.
// `pharmacyCard` takes its box from here, so a change shows in both.
CardDecoration cardDecoration(bool dark) {
  const ModuleTones tones = moduleTones(dark);
  return {.fill = tones.card, .border = {.color = tones.line, .width = 1}, .radius = ui::BorderRadius::all(12)};
}

ui::Node pharmacyCard(bool dark, ui::Node child, ui::EdgeInsets padding, ui::Key key) {
  const CardDecoration box = cardDecoration(dark);
  return ui::Box{.key = std::move(key), .padding = padding, .color = box.fill, .border = box.border, .radius = box.radius,
                 .child = std::move(child)};
}

// The body is stretched over the height left, so the page needs a parent of bounded height. The
// floating button is the stack's last child and therefore lies over the body, outside the column's
// layout.
ui::Node pharmacyPage(ui::BuildContext& context, PharmacyAppBar bar, ui::Node header, ui::Node body, ui::Node floatingButton) {
  using namespace ui;
  Nodes column{std::move(bar), Divider{.thickness = 1, .space = 1}};
  if (header) column.push_back(std::move(header));
  column.push_back(Expanded{.child = std::move(body)});
  return Box{.color = context.theme().colors.background,
             .child = Stack{.fit = StackFit::expand,
                            .children = {Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)},
                                         Positioned{.right = 16, .bottom = 16, .child = std::move(floatingButton)}}}};
}

void showMissingRecord(ui::BuildContext& context, std::string message, std::string actionLabel, std::string route) {
  ui::hideSnackBar(context);
  // The router is looked up now and not on the tap: the bar is persistent, so `context` may be
  // gone by then. Without page information the pointer is null and the action does nothing.
  auto* info = context.find<ui::RoutePageInfo>();
  auto* router = info ? info->router : nullptr;
  ui::showSnackBar(context, {.message = std::move(message),
                             .persistent = true,
                             .actionLabel = std::move(actionLabel),
                             .onAction = [router, route = std::move(route)] {
                               if (router) async::spawn(router->push(route), "missing pharmacy record");
                             },
                             .background = kBlue});
}

void showUnreadList(ui::BuildContext& context, const std::string& what, const std::exception_ptr& failure) {
  AppSnackBar::showError(context, "The " + what + " could not be read. " + failureText(failure));
}

// 12.5 stays 12.5 and an integer is converted; a null, a boolean, an object or a text that reads
// as no number gives 0. A caller therefore cannot tell an absent amount from a real 0.
double d(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return plainNumberOf(value.get<std::string>()).value_or(0);
  return 0;
}

}  // namespace pharmacy

// A `const` at namespace scope is private to its source file by default; the `extern` declaration
// in the included header is what lets other files link to it. A catalogue of more than 500
// products is cut at that limit.
const state::FutureProvider<std::vector<Product>> pharmacyProductsProvider{
    [](state::Ref ref) -> async::Task<std::vector<Product>> {
      auto repository = ref.read(productRepositoryProvider);
      co_return co_await repository->getProducts(500);
    },
    {.name = "pharmacyProducts", .autoDispose = true}};
