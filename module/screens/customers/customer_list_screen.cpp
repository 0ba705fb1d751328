/*
 * Draws the customer directory from the shared `customersProvider` state and sends every change
 * through that provider's notifier; the screen's own fields hold just what the search box and
 * chips show. `build` stacks the title bar, search field, chips and `customerArea`, which watches
 * the state and picks a loading, error, empty or grid view. The grid asks `card` for one customer
 * by index, and nearing its end asks the notifier for more. A search or filter updates its field
 * with `setState` first, then spawns the notifier call, so the control responds before the answer
 * arrives. `initState` starts the reconnect reload, and `dispose` must stop both that and the
 * search timer because their callbacks use the screen.
 */
#include "screens/customers/customer_list_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_form_dialog.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using customer_provider::customersProvider;
using customer_provider::CustomersState;

// Nothing below refers to this object by name: constructing it during static initialization is its
// whole use, so it must stay although it looks idle.
const ScreenRegistration<CustomerListScreen> kCustomerListScreen{ScreenModule::customers};

const ui::Color kActiveGreen = ui::Color::rgb(0x10B981);
const ui::Color kInactiveRed = ui::Color::rgb(0xEF4444);

// Each name is the chip's label, part of its key and the value handed to the tier filter, so
// rewording one for display also changes what is filtered by. The spelling has to match
// `customerTierColor` too.
constexpr const char* kTiers[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};

}  // namespace

// A function-local static is built on the first call, so another file's static initializer can
// plug in a hook whatever order the files are initialized in. The returned reference is mutable
// and shared by the whole process.
CustomerListHooks& CustomerListHooks::instance() {
  static CustomerListHooks hooks;
  return hooks;
}

// Matching is case-sensitive: "Gold" gives amber, while "gold", "Bronze" and an empty text all
// reach the last line. A new tier needs a line here as well as an entry in `kTiers`, or its chip
// takes the fallback tint.
ui::Color customerTierColor(const std::string& tier) {
  if (tier == "Silver") return ui::Color::rgb(0x757575);
  if (tier == "Gold") return ui::Color::rgb(0xF59E0B);
  if (tier == "Platinum") return ui::Color::rgb(0x1976D2);
  if (tier == "Diamond") return ui::Color::rgb(0x0097A7);
  return ui::Color::rgb(0x6D4C41);
}

// Both bounds are inclusive, and the wider one is tested first: 1200 gives 3, 1199 and 760 give 2,
// 759 gives 1. The result is never 0, which the row arithmetic in `customerArea` relies on when it
// divides by it.
int customerGridColumns(double width) {
  if (width >= 1200) return 3;
  if (width >= 760) return 2;
  return 1;
}

// ---- life cycle ----

void CustomerListScreen::initState() {
  // The callback captures the screen itself, which is why `dispose` has to stop this again. It
  // refreshes through the notifier, so the list comes back through the shared state rather than
  // through a result handled here.
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, read(customersProvider.notifier()).refresh(), "customers after reconnect"); },
                      ServerReturnReload::On::serverReturn);
}

void CustomerListScreen::dispose() {
  serverReturn_.stop();
  // A search still waiting out its delay is dropped here, as its callback would otherwise read the
  // text controller and provider of a screen that has gone.
  searchTimer_.cancel();
}

// ---- search and filters ----

void CustomerListScreen::_onSearchChanged(const std::string& text) {
  // A repeat of the text last seen must not restart the delay or cause another request. The
  // comparison uses the raw text, so adding a trailing space does count as a change, although the
  // search itself is trimmed.
  if (text == lastSearch_) return;
  // `lastSearch_` is set inside `setState` because `build` uses it to decide whether the clear
  // button is shown; the button thus appears at the first key, not when the search runs.
  setState([&] { lastSearch_ = text; });
  // The text is read from the controller when the timer fires, not captured now, so the query is
  // whatever the field holds at that moment. The lifetime token is tested before the screen is
  // touched, because the captured `this` alone cannot tell whether the screen is still there.
  searchTimer_.call([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, read(customersProvider.notifier()).searchCustomers(trimText(search_.text())), "customer search");
  });
}

void CustomerListScreen::clearAll() {
  search_.clear();
  // A search typed just before would otherwise fire after the reset and send a second request on
  // top of `clearFilters`.
  searchTimer_.cancel();
  // The search text and the three selections are emptied in one `setState`, so no build shows some
  // of them cleared and others still set.
  setState([&] {
    lastSearch_.clear();
    selectedType_.reset();
    selectedTier_.reset();
    selectedActive_.reset();
  });
  ui::spawnFor(*this, read(customersProvider.notifier()).clearFilters(), "customer filters");
}

void CustomerListScreen::openCreate() {
  // The lambda captures nothing and takes the screen as a parameter on purpose. It is a coroutine:
  // its parameters are copied into the coroutine's frame, but captures would live in the closure
  // `open`, which is destroyed when `openCreate` returns while the dialog is still awaited.
  auto open = [](CustomerListScreen* self) -> async::Task<void> {
    auto& notifier = self->read(customersProvider.notifier());
    std::weak_ptr<customer_provider::CustomersNotifier> weak =
        std::static_pointer_cast<customer_provider::CustomersNotifier>(notifier.shared_from_this());
    // The save callback holds the notifier weakly and does not mention the screen, so it neither
    // keeps the notifier alive nor depends on the screen when a save finishes. If the notifier is
    // gone by then, the refresh is skipped.
    auto onSaved = [weak] {
      if (auto held = weak.lock()) async::spawn(held->refresh(), "customers after save");
    };
    co_await showCustomerFormDialog(self->context(), onSaved);
  };
  ui::spawnFor(*this, open(this), "customer form");
}

// ---- pieces ----

ui::Node CustomerListScreen::titleBar(ui::BuildContext& context) {
  using namespace ui;
  // Permissions are watched, not read, so the bar is rebuilt when one of them changes and the
  // import or export action appears or disappears.
  const bool canImport = watch(canProvider(AppAction::customerImport));
  const bool canExport = watch(canProvider(AppAction::customerExport));
  const bool wide = context.metrics().size.width >= 900;
  const auto& hooks = CustomerListHooks::instance();
  Nodes actions;
  // One description serves two shapes: from 900 wide an outlined button with its label, below that
  // a page action with a tooltip. It captures `actions` and `wide` by reference, which is sound
  // because it is called only while this method runs; the press handlers are moved into the
  // buttons.
  auto addAction = [&](const char* key, const char* icon, const char* label, const char* tooltip, std::function<void()> press) {
    if (wide) {
      actions.push_back(Button{.key = key, .label = label, .icon = icon, .variant = ButtonVariant::outlined, .onPressed = std::move(press)});
    } else {
      actions.push_back(PageActionButton{.key = key, .icon = icon, .label = label, .tooltip = std::string(tooltip), .onPressed = std::move(press)});
    }
  };
  if (canImport) {
    addAction("customers-import", "upload_file", "Import", "Import customers", [this] {
      if (auto* router = routerOf(this->context())) router->replace("/customers/import");
    });
  }
  // An unset hook keeps the action out of the bar. The hook is looked up again on the press and
  // tested once more, as an empty `std::function` throws when called.
  if (canExport && hooks.exportCustomers) {
    addAction("customers-export", "download", "Export", "Export customers", [this] {
      if (auto run = CustomerListHooks::instance().exportCustomers) run(this->context(), lifetime());
    });
  }
  actions.push_back(WorkspaceRefreshButton{.key = "customers-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> { return read(customersProvider.notifier()).refresh(); }});
  std::vector<MenuEntry> overflow;
  if (hooks.loyaltyStats) overflow.push_back({.value = "loyalty_stats", .label = "Loyalty Stats", .icon = "loyalty"});
  if (hooks.analytics) overflow.push_back({.value = "analytics", .label = "Analytics", .icon = "insights"});
  return AppBar{.title = "Customers", .actions = std::move(actions), .overflow = std::move(overflow),
                .onOverflow = [this](const std::string& value) {
                  // With two possible entries, whatever is not "loyalty_stats" is taken as
                  // analytics. A third overflow entry would need its own branch here, or it would
                  // open the analytics sheet.
                  const auto& chosen = CustomerListHooks::instance();
                  auto run = value == "loyalty_stats" ? chosen.loyaltyStats : chosen.analytics;
                  if (run) run(this->context());
                }};
}

ui::Node CustomerListScreen::filterChips(ui::BuildContext&) {
  using namespace ui;
  Nodes chips;
  // "All" is lit when no type, tier or active filter is chosen; a search text does not unlight it,
  // though pressing it clears the search as well.
  chips.push_back(Chip{.key = "customers-chip-all", .label = "All", .selected = !selectedType_ && !selectedTier_ && !selectedActive_,
                       .onPressed = [this] { clearAll(); }});
  for (const auto& entry : customerTypeTable.entries()) {
    const std::string wire(entry.wire);
    chips.push_back(Chip{
        .key = "customers-chip-" + wire, .label = std::string(entry.label), .selected = selectedType_ == wire,
        .onPressed = [this, wire] {
          // Pressing a chip that is already lit leaves `next` empty, which switches that filter
          // off. `next` is worked out before `setState` because the comparison needs the old
          // selection. The tier and active chips toggle in the same way.
          std::optional<std::string> next;
          if (selectedType_ != wire) next = wire;
          setState([&] { selectedType_ = next; });
          ui::spawnFor(*this, read(customersProvider.notifier()).filterByType(next), "customer type filter");
        }});
  }
  for (const char* tier : kTiers) {
    const std::string name = tier;
    chips.push_back(Chip{
        .key = "customers-chip-tier-" + name, .label = name, .selected = selectedTier_ == name,
        .onPressed = [this, name] {
          std::optional<std::string> next;
          if (selectedTier_ != name) next = name;
          setState([&] { selectedTier_ = next; });
          ui::spawnFor(*this, read(customersProvider.notifier()).filterByLoyaltyTier(next), "customer tier filter");
        },
        .tint = customerTierColor(name)});
  }
  // The selection is an optional bool, so there are three states. An empty optional equals neither
  // true nor false, hence with no filter both chips stay unlit; "Inactive" is lit only when the
  // optional really holds false.
  auto activeChip = [this](const char* key, const char* label, bool value, Color tint) -> Node {
    return Chip{.key = key, .label = label, .selected = selectedActive_ == value,
                .onPressed = [this, value] {
                  std::optional<bool> next;
                  if (selectedActive_ != value) next = value;
                  setState([&] { selectedActive_ = next; });
                  ui::spawnFor(*this, read(customersProvider.notifier()).filterByActiveStatus(next), "customer active filter");
                },
                .tint = tint};
  };
  chips.push_back(activeChip("customers-chip-active", "Active", true, kActiveGreen));
  chips.push_back(activeChip("customers-chip-inactive", "Inactive", false, kInactiveRed));
  return TavrinHorizontalScroller{.key = "customers-chips", .children = std::move(chips), .spacing = 8};
}

ui::Node CustomerListScreen::card(ui::BuildContext& context, std::size_t index) {
  using namespace ui;
  const CustomersState& state = read(customersProvider);
  // The grid's row count was taken when the area was built, and rows are made later from the
  // current state. If the list has become shorter in between, the index may lie past its end, so
  // an empty box stands in.
  if (index >= state.customers.size()) return SizedBox{};
  const CustomerListItem& customer = state.customers[index];
  const Theme& theme = context.theme();
  // The id is copied because the tap handler runs long after this call, when the reference to the
  // customer may no longer be valid.
  const std::int64_t id = customer.id;
  Nodes lines{Text{.text = customer.fullName, .style = {.size = 15, .weight = 700}, .maxLines = 1}};
  // Phone and email are trimmed before the test, so a value of spaces takes up no line; a customer
  // with neither shows the name alone.
  for (const std::string& line : {trimText(customer.phone), trimText(customer.email)}) {
    if (!line.empty()) lines.push_back(Text{.text = line, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
  }
  return Tappable{
      .key = "customer-card-" + std::to_string(id),
      .onTap = [this, id] {
        if (auto* router = routerOf(this->context())) async::spawn(router->push("/customers/" + std::to_string(id)), "customer details");
      },
      .label = customer.fullName,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = BorderRadius::all(14),
      .child = Box{.padding = EdgeInsets::symmetric(14, 12), .color = theme.colors.surface,
                   .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
                   .child = Row{.gap = 12,
                                .children = {Box{.width = 44.0, .height = 44.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                                                 .child = Center{.child = Text{.text = customer.initials(),
                                                                               .style = {.size = 15, .weight = 700, .color = theme.colors.primary}}}},
                                             Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                             Icon{.name = "chevron_right", .size = 22, .color = theme.colors.onSurfaceVariant}}}}};
}

ui::Node CustomerListScreen::customerArea(ui::BuildContext&) {
  using namespace ui;
  const CustomersState& state = watch(customersProvider);
  // Loading and error views replace the page only while there is nothing to show. Once customers
  // are present, a reload or a failed request leaves the cards in place.
  if (state.isLoading && state.customers.empty()) {
    return Box{.key = "customers-loading", .padding = EdgeInsets::all(12), .child = SkeletonList{.count = 6}};
  }
  if (state.error && state.customers.empty()) {
    return Center{.child = Box{.key = "customers-error", .padding = EdgeInsets::all(24), .maxWidth = 480,
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = "error_outline", .size = 48, .color = kInactiveRed},
                                                            Text{.text = "Failed to load customers", .style = {.size = 17, .weight = 700}},
                                                            Text{.text = *state.error, .style = {.size = 13}, .align = TextAlign::center},
                                                            Button{.key = "customers-retry", .label = "Retry", .icon = "refresh",
                                                                   .onPressed = [this] {
                                                                     ui::spawnFor(*this, read(customersProvider.notifier()).refresh(), "customer retry");
                                                                   }}}}}};
  }
  if (state.customers.empty()) {
    const bool searching = state.searchQuery && !state.searchQuery->empty();
    return EmptyStateWidget{.key = "customers-empty", .icon = "people_outline", .title = "No Customers Found",
                            .message = searching ? "No customers match your search criteria" : "Add your first customer to get started",
                            .actionLabel = searching ? "Clear Search" : "",
                            .onAction = searching ? std::function<void()>([this] {
                              search_.clear();
                              _onSearchChanged("");
                            })
                                                  : std::function<void()>{}};
  }
  const int count = static_cast<int>(state.customers.size());
  return LayoutBuilder{.key = "customers-grid", .builder = [this, count](BuildContext&, const Constraints& constraints) -> Node {
    const int columns = customerGridColumns(constraints.maxWidth);
    // Rounds up so that a part-filled last row still counts: 7 customers in 3 columns give (7 + 2)
    // / 3 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    // The column count is part of the key, so a list laid out for 2 columns is not taken for the
    // same list at 3, where row 5 holds different customers.
    return LazyList{.key = "customers-rows-" + std::to_string(columns),
                    .itemCount = rows,
                    .itemBuilder = [this, columns, count](BuildContext& c, int row) -> Node {
                      Nodes cells;
                      for (int column = 0; column < columns; ++column) {
                        const int index = row * columns + column;
                        // Cells past the last customer are filled with empty boxes so the cards
                        // keep their column width. With 7 customers in 3 columns the last row has
                        // indexes 6, 7 and 8, and the last two are empty.
                        cells.push_back(Expanded{.child = index < count ? card(c, static_cast<std::size_t>(index)) : Node(SizedBox{})});
                      }
                      return Box{.padding = EdgeInsets::only(0, 0, 0, 12),
                                 .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)}};
                    },
                    .estimatedExtent = 84,
                    .padding = EdgeInsets::all(12),
                    .onNearEnd = [this] {
                      const CustomersState& now = read(customersProvider);
                      // State is read afresh at the moment of scrolling. Without the `isLoading`
                      // test, scrolling on while a page is under way would ask for more again;
                      // without `hasMore` it would keep asking at the end of the list.
                      if (now.hasMore && !now.isLoading) ui::spawnFor(*this, read(customersProvider.notifier()).loadCustomers(), "more customers");
                    },
                    .nearEndItems = 2};
  }};
}

ui::Node CustomerListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const bool canCreate = watch(canProvider(AppAction::customerCreate));
  Nodes column{
      titleBar(context),
      Box{.padding = EdgeInsets::only(16, 0, 16, 8),
          .child = TextField{.key = "customers-search", .controller = &search_, .hint = "Search by name, email, phone, or company...",
                             .suffix = lastSearch_.empty() ? Node{}
                                                           : Node(IconButton{.key = "customers-search-clear", .icon = "close",
                                                                             .onPressed = [this] {
                                                                               // Clearing takes the same path as typing, so the
                                                                               // list without the search is fetched after the usual
                                                                               // delay. The button exists only while `lastSearch_`
                                                                               // is not empty, so the empty text counts as a
                                                                               // change.
                                                                               search_.clear();
                                                                               _onSearchChanged("");
                                                                             },
                                                                             .tooltip = "Clear", .size = 32}),
                             .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { _onSearchChanged(text); }}},
      Box{.padding = EdgeInsets::only(16, 0, 16, 4), .child = filterChips(context)},
      Expanded{.child = customerArea(context)},
  };
  // The page is the first layer and the add button, if allowed, the second, so the button lies
  // over the list instead of taking room from it.
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (canCreate) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "customers-add", .onPressed = [this] { openCreate(); },
                                                                      .icon = "add", .label = "Add Customer"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
