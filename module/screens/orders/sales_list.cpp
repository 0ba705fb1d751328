/*
 * Shows the orders list with its search, filters, paging and order cards, and switches to the
 * online orders screen. The filter members are the shared state: _loadOrders copies them into one
 * OrdersLoad for ordersProvider's notifier, and content draws whatever state the provider then
 * holds. Source chips and the search field lead to a load by themselves, while the panel's status,
 * cashier and dates just change members until a load is started. Scrolling near the end asks for
 * the next page, and a request made during a reload is remembered and repeated after it. Work that
 * resumes later holds a lifetime token and checks it before touching the object.
 */
#include "core/utils/business_locale.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/utils/screen_text.hpp"
#include "core/utils/status_word.hpp"
#include "screens/orders/sales_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/report_provider.hpp"
#include "providers/online_store_providers.hpp"
#include "screens/orders/order_detail_screen.hpp"
#include "screens/sales_operations/online_orders_screen.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// Registered during static initialisation as a side effect of constructing this constant. The
// request's "view" text travels through initialView to initState, which picks the starting tab
// from it.
const ScreenRegistration<SalesList> kSalesList{ScreenModule::orders, [](const ScreenRequest& request) -> Node {
                                                 return ui::view<SalesList>(SalesListProps{.initialView = request.text("view")});
                                               }};

using tones::kAmber;
using tones::kGreen;
using tones::kRed;

// The label points at a string literal, so a StatusFace can be copied and kept freely.
struct StatusFace {
  const char* label;
  Color color;
};

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later without a face here.
StatusFace statusFace(OrderStatus status) {
  switch (status) {
    case OrderStatus::pending: return {"Pending", Color::rgb(0xF97316)};
    case OrderStatus::processing: return {"Processing", Color::rgb(0x2563EB)};
    case OrderStatus::completed: return {"Completed", kGreen};
    case OrderStatus::cancelled: return {"Cancelled", kRed};
    case OrderStatus::refunded: return {"Refunded", Color::rgb(0x9333EA)};
  }
  // Reached just for a value outside the enumerators; it is drawn like a pending order so that the
  // card still has a label and a colour.
  return {"Pending", Color::rgb(0xF97316)};
}

// Same pattern as statusFace: one case for each type, and a neutral receipt icon for a value that
// matches none.
const char* orderTypeIcon(OrderType type) {
  switch (type) {
    case OrderType::dineIn: return "restaurant";
    case OrderType::takeaway: return "takeout_dining";
    case OrderType::delivery: return "delivery_dining";
    case OrderType::service: return "room_service";
  }
  return "receipt";
}

// The first member is the filter value and the second the chip's text. An empty value means no
// filter: choiceValue turns it into none, and the chip keys replace it with "all".
constexpr ValueChoice kSources[] = {{"", "All"}, {"in_store", "In store"}, {"online", "Online"}};
constexpr ValueChoice kStatuses[] = {{"", "All"},
                                     {"pending", "Pending"},
                                     {"processing", "Processing"},
                                     {"completed", "Completed"},
                                     {"cancelled", "Cancelled"},
                                     {"refunded", "Refunded"}};

// Maps "" to none and "online" to "online", so that a chip's value can be compared directly with
// the optional filter member. The pointer is dereferenced at once and must not be null.
std::optional<std::string> choiceValue(const char* value) {
  return *value == '\0' ? std::nullopt : std::optional<std::string>(value);
}

// Casting to whole seconds drops the fraction and gives a time point that converts to the system
// clock's own type. localtime_r writes into the local struct, not into a buffer shared with other
// callers.
std::tm localParts(Timestamp at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

// The row takes just the width of its content, which lets several chips share a line in the card's
// Wrap.
Node infoChip(BuildContext& context, const char* icon, const std::string& text) {
  const Theme& theme = context.theme();
  return Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
             .children = {Icon{.name = icon, .size = 14, .color = theme.colors.onSurfaceVariant},
                          Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}};
}

}  // namespace

namespace sales_list {

// Compares local calendar days, not elapsed hours: an order made at 23:50 and viewed at 00:10
// reads "Yesterday", while one made today at 09:05 reads "Today, 09:05". Other days, including a
// future one, get the business date format. The caller passes now, so the result does not depend
// on a hidden clock.
std::string dateText(Timestamp created, Timestamp now) {
  const Date day = localDateOf(created);
  const Date today = localDateOf(now);
  if (day == today) {
    const std::tm parts = localParts(created);
    return fmt::format("Today, {:02}:{:02}", parts.tm_hour, parts.tm_min);
  }
  // A calendar date has no day arithmetic, so both sides become day counts first. This carries
  // over month and year ends: 1 March 2026 minus one day is 28 February 2026.
  if (std::chrono::sys_days(day) == std::chrono::sys_days(today) - std::chrono::days(1)) return "Yesterday";
  return BusinessLocale::date(day);
}

// Known codes match in any letter case, so "CARD" gives "Card". An unknown code is returned
// exactly as it was stored, and a missing one reads "N/A".
std::string paymentMethodText(const std::optional<std::string>& method) {
  if (!method) return "N/A";
  const std::string code = lowerText(*method);
  if (code == "cash") return "Cash";
  if (code == "card") return "Card";
  if (code == "mobile_money") return "Mobile Money";
  return *method;
}

// Merges three sources in order of preference, and the first label for an id wins. With option 3
// "Front desk", orders by cashier 3 and by an unnamed cashier 5, and a filter on 9, the result is
// 3 "Front desk", 5 "Cashier 5", 9 "Cashier 9". Ids stay unique because add scans what is already
// there.
std::vector<std::pair<std::int64_t, std::string>> cashierChoices(const std::vector<ReportFilterOption>& options,
                                                                 const std::vector<Order>& orders,
                                                                 std::optional<std::int64_t> filtered) {
  std::vector<std::pair<std::int64_t, std::string>> choices;
  auto add = [&choices](std::int64_t id, std::string label) {
    for (const auto& [known, _] : choices) {
      if (known == id) return;
    }
    choices.emplace_back(id, std::move(label));
  };
  for (const auto& option : options) {
    // Choices are keyed by number, so an option whose value yields no whole number is left out.
    if (const auto id = parseWholeNumber(option.value)) add(*id, option.label);
  }
  // Orders add cashiers that the options lack, which also gives the dropdown some content before
  // the options have loaded.
  for (const auto& order : orders) {
    if (!order.cashierId) continue;
    add(*order.cashierId, order.cashierName ? *order.cashierName : "Cashier " + std::to_string(*order.cashierId));
  }
  // Added last so that the active filter has an entry even if neither source knows the id;
  // otherwise the dropdown would hold a value that matches none of its options.
  if (filtered) add(*filtered, "Cashier " + std::to_string(*filtered));
  return choices;
}

// Day comes before month, without padding or year: 3 March to 14 April gives "3/3 - 14/4". The
// casts are needed because chrono days and months convert to numbers only explicitly.
std::string rangeLabel(const std::optional<DateRange>& range) {
  if (!range) return "Select date range";
  return fmt::format("{}/{} - {}/{}", static_cast<unsigned>(range->start.day()), static_cast<unsigned>(range->start.month()),
                     static_cast<unsigned>(range->end.day()), static_cast<unsigned>(range->end.month()));
}

// The context is held by reference across the wait, so it must outlive the picker. The picker
// starts at the current range's first day, or today when there is none, and accepts days from 1
// January 2020 up to today.
async::Task<std::optional<DateRange>> pickDateRange(BuildContext& context, std::optional<DateRange> current) {
  const Date today = localDateOf(wallClockNow());
  DatePickerOptions options{.initial = current ? current->start : today,
                            .first = Date{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}},
                            .last = today,
                            .title = "Select date range"};
  co_return co_await showDateRangePicker(context, options);
}

}  // namespace sales_list

// ---- life cycle ----

void SalesList::initState() {
  // Anything but exactly "online", including no value at all, starts on the full list.
  view_ = props().initialView == std::optional<std::string>("online") ? "online" : "all";
  serverReturn_.start(lifetime(), [this] { _loadOrders(); }, ServerReturnReload::On::serverReturn);
  // The first load is posted to the loop, so it starts after initState has returned. The object
  // may be disposed before that turn comes, hence the token check. The load happens for either
  // starting view.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) _loadOrders();
  });
}

// Ends the two sources that could still ask for a load once the screen is gone: the server's
// return and a search waiting on its timer.
void SalesList::dispose() {
  serverReturn_.stop();
  searchTimer_.cancel();
}

// ---- loads and filters ----

void SalesList::_loadOrders() {
  // Reads the members as they are now, so a reload started by the search, a source chip or the
  // refresh button also carries panel choices that have not been applied yet.
  OrdersLoad load{.refresh = true, .status = status_, .cashierId = cashier_, .source = source_};
  if (range_) {
    load.startDate = localMidnight(range_->start);
    load.endDate = localMidnight(range_->end);
  }
  // Trimming happens on a copy, so the field keeps what was typed. Text made of spaces alone sends
  // no search at all.
  const std::string search = trimText(searchText_);
  if (!search.empty()) load.search = search;
  // The load is moved into the coroutine, which owns it from here on, so later filter changes
  // cannot alter a request under way.
  ui::spawnFor(*this, loadThenMore(std::move(load)), "sales orders");
}

// Takes the request by value because a reference could dangle once _loadOrders returns. The token
// is taken before the wait, while the object certainly exists.
async::Task<void> SalesList::loadThenMore(OrdersLoad load) {
  const auto alive = lifetime();
  co_await read(ordersProvider.notifier()).loadOrders(std::move(load));
  // Must come before any member is touched, since the screen may have been closed during the wait.
  // Below it, the exchange runs before the error test, so the flag is cleared even after a failed
  // load and cannot trigger a page fetch after some later one.
  if (!alive.alive()) co_return;
  // The list asks for its next page once per length: one asked for during this load would be lost.
  if (std::exchange(moreWanted_, false) && !read(ordersProvider).error) _loadMoreOrders();
}

// Called by the list's near-end event, the footer's buttons and loadThenMore, so it has to
// tolerate repeated and badly timed calls.
void SalesList::_loadMoreOrders() {
  const OrdersState& state = read(ordersProvider);
  // A reload is replacing the rows, so fetching a further page now would be out of step with it.
  // The wish is recorded and loadThenMore acts on it when the reload succeeds.
  if (state.isLoading) {
    moreWanted_ = true;
    return;
  }
  // Drops the call while a page is already on its way, which prevents a duplicate fetch, and when
  // the provider reports no further rows.
  if (state.isLoadingMore || !state.hasMore) return;
  ui::spawnFor(*this, read(ordersProvider.notifier()).loadMoreOrders(), "more sales orders");
}

// The panel's controls have already written their choices into the members, so applying them takes
// no more than closing the panel and loading.
void SalesList::_applyFilters() {
  setState([&] { panelOpen_ = false; });
  _loadOrders();
}

// Resets the panel's filters, the source chip and the search together and then loads once. The
// panel stays open or closed as it was.
void SalesList::_clearFilters() {
  search_.clear();
  // Comes after the field is cleared, so it also covers a search the clearing itself might have
  // scheduled. Without it, a pending search would load a second time.
  searchTimer_.cancel();
  setState([&] {
    status_.reset();
    source_.reset();
    cashier_.reset();
    range_.reset();
    searchText_.clear();
  });
  _loadOrders();
}

// Tests whether a filter is set, not what it holds, so a cashier id of 0 counts too. It decides
// the red dot on the filter button and which empty message content shows.
bool SalesList::_hasActiveFilters() const {
  return status_ || source_ || cashier_ || range_ || !searchText_.empty();
}

// Ignoring unchanged text makes repeated reports of the same value harmless and avoids needless
// loads.
void SalesList::searchChanged(const std::string& text) {
  if (text == searchText_) return;
  setState([&] { searchText_ = text; });
  // The callback carries no text: _loadOrders reads searchText_ when the timer fires and so uses
  // the latest input.
  searchTimer_.call([this, alive = lifetime()] {
    if (alive.alive()) _loadOrders();
  });
}

// Does nothing when the screen is not inside a routed page, because there is no router to push on.
void SalesList::_showOrderDetails(const Order& order) {
  auto* page = context().find<RoutePageInfo>();
  if (page == nullptr || page->router == nullptr) return;
  // The lambda captures nothing on purpose. A coroutine lambda's captures live in the closure,
  // which is gone once this function returns, whereas its parameters are copied into the coroutine
  // frame. The order is passed by value for the same reason.
  auto open = [](AppRouter* router, std::string location, Order shown) -> async::Task<void> {
    co_await router->push(location, std::any(std::move(shown)));
  };
  // The extra callback reloads the list, so that changes made to the order on its own page can
  // show up here.
  ui::spawnFor(*this, open(page->router, orderRoute(order.id), order), [this] { _loadOrders(); }, "order detail");
}

// Passes self as a parameter, since a captured this would sit in a closure that dies before the
// picker closes.
void SalesList::pickDates() {
  auto pick = [](SalesList* self) -> async::Task<void> {
    const auto alive = self->lifetime();
    const std::optional<DateRange> chosen = co_await sales_list::pickDateRange(self->context(), self->range_);
    // Checks the token first, because self may no longer exist. Closing the picker without a
    // choice keeps the current range.
    if (!alive.alive() || !chosen) co_return;
    // Stores the range without loading; the button's label changes at once, but the rows wait for
    // the next load.
    self->setState([&] { self->range_ = *chosen; });
  };
  ui::spawnFor(*this, pick(this), "order dates");
}

// ---- pieces ----

Node SalesList::viewSwitch(BuildContext&) {
  // While the count is loading or has failed it is taken as 0, and the label then shows no number:
  // 0 gives "Online to fulfil", 3 gives "Online to fulfil (3)".
  const auto& toFulfil = watch(onlineOrdersToFulfilProvider);
  const int count = toFulfil.hasValue() ? toFulfil.value() : 0;
  const std::string online = count >= 1 ? "Online to fulfil (" + std::to_string(count) + ")" : "Online to fulfil";
  return SegmentedButtons{.key = "sales-orders-view",
                          .segments = {{.value = "all", .label = "All orders"}, {.value = "online", .label = online}},
                          .selected = view_,
                          .onChanged = [this](const std::string& value) { setState([&] { view_ = value; }); }};
}

Node SalesList::sourceChips(BuildContext&) {
  Nodes chips;
  for (const ValueChoice& choice : kSources) {
    // Captured by value in onSelected, because the callback runs long after this loop has ended.
    const std::optional<std::string> value = choiceValue(choice.value);
    chips.push_back(TavrinSelectableFilterChip{.key = std::string("sales-orders-source-") + (*choice.value ? choice.value : "all"),
                                               .label = choice.label,
                                               .selected = source_ == value,
                                               .onSelected = [this, value] {
                                                 // The member is set before the load, since
                                                 // _loadOrders takes the source from it.
                                                 setState([&] { source_ = value; });
                                                 _loadOrders();
                                               }});
  }
  return TavrinFilterChipRow{.key = "sales-orders-sources", .chips = std::move(chips)};
}

Node SalesList::searchRow(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watching the provider rebuilds the row when a load starts or ends; meanwhile the refresh
  // button is given an empty action, so it cannot start a second load.
  const bool loading = watch(ordersProvider).isLoading;
  Nodes toggle{IconButton{.key = "sales-orders-filters", .icon = "tune",
                          .onPressed = [this] { setState([&] { panelOpen_ = !panelOpen_; }); },
                          .tooltip = "Filters",
                          .color = panelOpen_ ? std::optional<Color>(theme.colors.onPrimary) : std::nullopt,
                          .background = panelOpen_ ? std::optional<Color>(theme.colors.primary) : std::nullopt}};
  // The dot sits over the icon in the Stack, so active filters stay visible while the panel is
  // closed.
  if (_hasActiveFilters()) {
    toggle.push_back(Positioned{.top = 6.0, .right = 6.0,
                                .child = Box{.key = "sales-orders-filter-dot", .width = 8.0, .height = 8.0, .color = kRed, .circle = true}});
  }
  return Row{.gap = 8,
             .children = {Expanded{.child = TextField{.key = "sales-orders-search", .controller = &search_,
                                                      .hint = "Search by order #, customer...",
                                                      .suffix = searchText_.empty()
                                                                    ? Node{}
                                                                    : Node(IconButton{.key = "sales-orders-search-clear", .icon = "close",
                                                                                      .onPressed = [this] {
                                                                                        search_.clear();
                                                                                        // Called explicitly so that the reset does not
                                                                                        // depend on the controller reporting its own
                                                                                        // clearing. If it does report it, the second call
                                                                                        // finds equal text and returns.
                                                                                        searchChanged("");
                                                                                      },
                                                                                      .tooltip = "Clear search", .size = 32}),
                                                      .prefixIcon = "search",
                                                      .onChanged = [this](const std::string& text) { searchChanged(text); }}},
                          Stack{.children = std::move(toggle)},
                          WorkspaceRefreshButton{.key = "sales-orders-refresh", .icon = "refresh", .tooltip = "Refresh orders",
                                                 .onPressed = loading ? RefreshAction() : RefreshAction([this] { _loadOrders(); })}}};
}

Node SalesList::filterPanel(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& cashierOptions = watch(reportCashierOptionsProvider);
  // Stands in until the report's cashier options arrive; the choices then come from the loaded
  // orders and the active filter. The orders are merely read here because searchRow and content
  // watch the same provider during this build.
  static const std::vector<ReportFilterOption> kNone;
  const auto choices = sales_list::cashierChoices(cashierOptions.hasValue() ? cashierOptions.value() : kNone,
                                                  read(ordersProvider).orders, cashier_);
  // The option without a value comes first and stands for no cashier filter. Ids become text for
  // the dropdown and are parsed back in its onChanged.
  std::vector<DropdownOption> cashiers{{.value = std::nullopt, .label = "All cashiers"}};
  for (const auto& [id, label] : choices) cashiers.push_back({.value = std::to_string(id), .label = label});
  Nodes statuses;
  for (const ValueChoice& choice : kStatuses) {
    const std::optional<std::string> value = choiceValue(choice.value);
    statuses.push_back(TavrinSelectableFilterChip{.key = std::string("sales-orders-status-") + (*choice.value ? choice.value : "all"),
                                                  .label = choice.label,
                                                  .selected = status_ == value,
                                                  .onSelected = [this, value] { setState([&] { status_ = value; }); }});
  }
  Nodes dates{Button{.key = "sales-orders-dates", .label = sales_list::rangeLabel(range_), .icon = "calendar_today",
                     .variant = ButtonVariant::outlined, .onPressed = [this] { pickDates(); }}};
  // The clear button exists just while there is a range to remove, and like the picker it leaves
  // loading to the user.
  if (range_) {
    dates.push_back(IconButton{.key = "sales-orders-dates-clear", .icon = "close",
                               .onPressed = [this] { setState([&] { range_.reset(); }); }, .tooltip = "Clear dates", .size = 32});
  }
  auto heading = [&](const char* text) -> Node {
    return Text{.text = text, .style = {.size = 13, .weight = 700, .color = theme.colors.onSurface}};
  };
  return Box{.key = "sales-orders-panel", .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Dropdown{.key = "sales-orders-cashier",
                                                   .value = cashier_ ? std::optional<std::string>(std::to_string(*cashier_)) : std::nullopt,
                                                   .options = std::move(cashiers),
                                                   .onChanged = [this](const std::optional<std::string>& value) {
                                                     // Starts empty, so choosing "All cashiers", or a
                                                     // value that does not parse, removes the filter.
                                                     std::optional<std::int64_t> id;
                                                     if (value) id = parseWholeNumber(*value);
                                                     setState([&] { cashier_ = id; });
                                                   },
                                                   .label = "Cashier"},
                                          heading("Order Status"),
                                          TavrinFilterChipRow{.key = "sales-orders-statuses", .chips = std::move(statuses)},
                                          heading("Date Range"),
                                          Row{.gap = 4, .children = std::move(dates)},
                                          Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                                              .children = {Button{.key = "sales-orders-clear", .label = "Clear All", .variant = ButtonVariant::text,
                                                                  .onPressed = [this] { _clearFilters(); }},
                                                           Button{.key = "sales-orders-apply", .label = "Apply Filters",
                                                                  .onPressed = [this] { _applyFilters(); }}}}}}};
}

// Builds one row of the list from an order that belongs to the provider's state. The reference is
// good for this call alone, so whatever must last longer is copied.
Node SalesList::orderCard(BuildContext& context, const Order& order) {
  const Theme& theme = context.theme();
  const StatusFace face = statusFace(order.status);
  std::vector<std::string> names;
  for (const auto& item : order.items) names.push_back(item.productName);
  Nodes chips;
  // A negative id marks an order still waiting to be synced. The key uses the positive number: id
  // -12 gives "sales-order-pending-sync-12".
  if (order.id < 0) chips.push_back(PendingSyncPill{.key = "sales-order-pending-sync-" + std::to_string(-order.id)});
  if (order.isOnline()) chips.push_back(infoChip(context, "language", "Online"));
  chips.push_back(infoChip(context, "person_outline", order.customer ? order.customer->fullName() : "Walk-in Customer"));
  // Counts the entries in the order, so a product entered on two lines counts twice.
  chips.push_back(infoChip(context, "shopping_bag", countText(order.items.size(), "item")));
  chips.push_back(infoChip(context, "payments", sales_list::paymentMethodText(order.paymentMethod)));
  Nodes last;
  // The balance appears just for partly paid orders: a total of 50 with 20 paid shows 30.
  if (order.paymentStatus == PaymentStatus::partiallyPaid) {
    last.push_back(Text{.text = "Balance: " + PriceFormatter::format(order.total - order.paidAmount),
                        .style = {.size = 13, .weight = 600, .color = kAmber}});
  }
  // Takes the free width, which keeps the total at the right edge whether or not a balance comes
  // before it.
  last.push_back(Spacer{});
  last.push_back(Text{.text = PriceFormatter::format(order.total), .style = {.size = 16, .weight = 700}});
  // The tap handler needs its own copy, because a later load can replace the provider's rows and
  // leave the reference dangling.
  const Order shown = order;
  return Tappable{
      .key = "sales-order-" + std::to_string(order.id),
      .onTap = [this, shown] { _showOrderDetails(shown); },
      .label = order.orderNumber,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = BorderRadius::all(14),
      .child = Box{
          .padding = EdgeInsets::all(14), .margin = EdgeInsets::only(0, 0, 0, 10), .color = theme.colors.surface,
          .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
          .child = Column{
              .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
              .children = {
                  Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {Box{.width = 36.0, .height = 36.0, .color = theme.colors.primary.withOpacity(0.1), .radius = BorderRadius::all(10),
                                       .child = Center{.child = Icon{.name = orderTypeIcon(order.orderType), .size = 20, .color = theme.colors.primary}}},
                                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                            .children = {Text{.text = order.orderNumber, .style = {.size = 15, .weight = 700}, .maxLines = 1},
                                                                         ItemPreview{.items = names},
                                                                         Text{.text = sales_list::dateText(order.createdAt, wallClockNow()),
                                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                   Box{.padding = EdgeInsets::symmetric(10, 3), .color = face.color.withOpacity(0.12), .radius = BorderRadius::all(999),
                                       .child = Text{.text = statusLabel(face.label, order.unknownStatus), .style = {.size = 11, .weight = 700, .color = face.color}}}}},
                  Wrap{.spacing = 14, .runSpacing = 4, .children = std::move(chips)},
                  Row{.gap = 8, .children = std::move(last)}}}}};
}

// Chooses the last row's content, with the order of the tests deciding between overlapping states.
// A page being fetched comes first, so a retry shows progress even if the earlier error is still
// in the state.
Node SalesList::footer(BuildContext& context) {
  const OrdersState& state = read(ordersProvider);
  if (state.isLoadingMore) {
    return Center{.key = "sales-orders-loading-more",
                  .child = Box{.padding = EdgeInsets::symmetric(14, 8), .color = context.theme().colors.surface, .radius = BorderRadius::all(999),
                               .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                            .children = {CircularProgress{.size = 16, .strokeWidth = 2}, Text{.text = "Loading more orders...", .style = {.size = 13}}}}}};
  }
  // Beyond page 1 the error belongs to a later page and is shown here; on page 1 it belongs to a
  // reload, which content reports above the list.
  if (state.error && state.currentPage > 1) {
    // A later page failed: the rows stay, the failure shows at their end with its retry.
    return Column{.key = "sales-orders-page-error", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = *state.error, .style = {.size = 13, .color = kRed}, .align = TextAlign::center},
                               Button{.key = "sales-orders-page-retry", .label = "Try again", .icon = "refresh", .variant = ButtonVariant::outlined,
                                      .onPressed = [this] { _loadMoreOrders(); }}}};
  }
  if (state.hasMore) {
    return Center{.child = Button{.key = "sales-orders-more", .label = "Load more orders", .variant = ButtonVariant::outlined,
                                  .onPressed = [this] { _loadMoreOrders(); }}};
  }
  // Covers a state that changed after the list reserved a footer row: the row is simply empty.
  return SizedBox{};
}

// The tests run from no rows to rows: skeleton, full-page error, empty message, then the list.
// Once rows exist, a reload or a failure never hides them.
Node SalesList::content(BuildContext&) {
  const OrdersState& state = watch(ordersProvider);
  const std::vector<Order>& orders = state.orders;
  // Testing loaded as well covers the moment before the posted first load begins, when "No orders
  // yet" would be premature.
  if ((state.isLoading || !state.loaded) && orders.empty()) {
    return Box{.key = "sales-orders-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  }
  if (orders.empty() && state.error) {
    return Center{.child = Box{.key = "sales-orders-error", .padding = EdgeInsets::all(24), .maxWidth = 480.0,
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                                            Text{.text = "Could not load orders", .style = {.size = 17, .weight = 700}},
                                                            Text{.text = *state.error, .style = {.size = 13}, .align = TextAlign::center},
                                                            Button{.key = "sales-orders-retry", .label = "Retry", .icon = "refresh",
                                                                   .onPressed = [this] { _loadOrders(); }}}}}};
  }
  if (orders.empty()) {
    // Separates an empty result caused by filters, where clearing them may help, from a shop
    // without orders.
    if (_hasActiveFilters()) {
      return EmptyStateWidget{.key = "sales-orders-empty", .icon = "search_off", .title = "No orders match your filters",
                              .message = "Try adjusting your search or filters", .actionLabel = "Clear Filters",
                              .onAction = [this] { _clearFilters(); }};
    }
    return EmptyStateWidget{.key = "sales-orders-empty", .icon = "receipt_long", .title = "No orders yet",
                            .message = "Complete a sale in the POS terminal", .actionLabel = "Refresh",
                            .onAction = state.isLoading ? std::function<void()>{} : std::function<void()>([this] { _loadOrders(); })};
  }
  // These conditions mirror the cases footer can draw. Change both together, or a page error or
  // button would have no row to appear in.
  const bool withFooter = state.hasMore || state.isLoadingMore || (state.error && state.currentPage > 1);
  // The footer is one extra item at the end: 20 orders make 21 items, and index 20 is the footer.
  const int count = static_cast<int>(orders.size()) + (withFooter ? 1 : 0);
  Node list = WorkspaceRefreshIndicator{
      .onRefresh = [this] { _loadOrders(); },
      .child = LazyList{.key = "sales-orders-list",
                        .itemCount = count,
                        .itemBuilder = [this](BuildContext& c, int index) -> Node {
                          // Reads the state afresh because the list builds items lazily, possibly
                          // after it has changed. If there are fewer rows by then, the index falls
                          // through to the footer instead of reading past the vector's end.
                          const OrdersState& now = read(ordersProvider);
                          if (index < static_cast<int>(now.orders.size())) return orderCard(c, now.orders[static_cast<std::size_t>(index)]);
                          return Box{.padding = EdgeInsets::symmetric(0, 8), .child = footer(c)};
                        },
                        .estimatedExtent = 130,
                        .padding = EdgeInsets::symmetric(16, 8),
                        .onNearEnd = [this] {
                          const OrdersState& now = read(ordersProvider);
                          // After an error, scrolling stops asking for pages, so a failing request
                          // is not repeated at each approach to the end; the retry button calls
                          // _loadMoreOrders directly.
                          if (!now.error) _loadMoreOrders();
                        },
                        .nearEndItems = 2}};
  // Without an error, or with one from a later page that the footer reports, the list stands
  // alone.
  if (!state.error || state.currentPage > 1) return list;
  // A reload failed while rows were shown: they stay under the failure and its retry.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.key = "sales-orders-reload-error", .padding = EdgeInsets::symmetric(12, 8), .margin = EdgeInsets::only(16, 0, 16, 8),
                                 .color = kRed.withOpacity(0.1), .radius = BorderRadius::all(10),
                                 .child = Row{.gap = 8,
                                              .children = {Icon{.name = "error_outline", .size = 18, .color = kRed},
                                                           Expanded{.child = Text{.text = *state.error, .style = {.size = 13, .color = kRed}}},
                                                           Button{.key = "sales-orders-reload-retry", .label = "Try again", .variant = ButtonVariant::text,
                                                                  .onPressed = [this] { _loadOrders(); }}}}},
                             Expanded{.child = std::move(list)}}};
}

Node SalesList::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes column{Box{.padding = EdgeInsets::only(16, 12, 16, 8), .child = Align{.alignment = alignment::centerLeft, .child = viewSwitch(context)}}};
  // The online screen replaces the filters and the list, but the filter members stay on this
  // object, so switching back finds them unchanged.
  if (view_ == "online") {
    column.push_back(Expanded{.child = ui::view<OnlineOrdersScreen>()});
  } else {
    column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8), .child = sourceChips(context)});
    column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8), .child = searchRow(context)});
    if (panelOpen_) column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8), .child = filterPanel(context)});
    // Expanded gives the scrolling content the height left under the fixed rows, so opening the
    // panel shrinks the list and does not push it off the screen.
    column.push_back(Expanded{.child = content(context)});
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}
