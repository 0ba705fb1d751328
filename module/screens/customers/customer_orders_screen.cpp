/*
 * Shows one customer's orders with their totals, fed by two providers keyed by the customer's id:
 * the details and the orders. `ordersOf` fetches and sorts the orders, and `build` watches both
 * results. The orders decide between skeleton, failure view and page; the details only add the
 * title and header, so orders can be shown without them. Totals come from `customerOrderFigures`,
 * while each `OrderCard` draws one order and keeps its own open or closed state. Reloading is done
 * by invalidating a provider, after which the watching screen builds again with the new value.
 */
#include "screens/customers/customer_orders_screen.hpp"

#include <algorithm>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using customer_provider::customerDetailsProvider;

using tones::kAmber;
using tones::kGreen;
using tones::kRed;
using tones::kPrimaryBlue;
// Serves both as the page size asked of the repository and as the mark by which `build` decides
// the figures may be partial. The captions spell the number out as text, so they have to be
// changed along with it.
constexpr std::size_t kOrdersRead = 200;

// The second argument turns a route request into the screen's props. A request without a usable
// `customerId` yields 0 rather than failing here, and the providers are then asked for customer 0.
const ScreenRegistration<CustomerOrdersScreen> kCustomerOrdersScreen{
    ScreenModule::customers,
    [](const ScreenRequest& r) { return ui::view<CustomerOrdersScreen>(CustomerOrdersScreenProps{.customerId = r.id("customerId").value_or(0)}); }};

// The parameters are taken by value since this is a coroutine: its frame then owns them across the
// await, where references could dangle.
async::Task<std::vector<Order>> ordersOf(state::Ref ref, std::int64_t customerId) {
  // The value is not used. Watching it makes this result depend on the epoch, so a change of epoch
  // fetches the orders again instead of leaving the earlier ones in place.
  ref.watch(tenantEpochProvider);
  auto repository = ref.read(orderRepositoryProvider);
  OrderFilters filters{.customerId = customerId};
  std::vector<Order> orders = co_await repository->getOrders(static_cast<int>(kOrdersRead), 1, std::move(filters));
  // Newest first. The sort is stable, so orders with the same `createdAt` keep the sequence the
  // repository gave and do not swap places between reloads.
  std::stable_sort(orders.begin(), orders.end(), [](const Order& a, const Order& b) { return a.createdAt > b.createdAt; });
  co_return orders;
}

// Decides which orders count towards money in `customerOrderFigures`; the order count there does
// not use it.
bool sellable(const Order& order) { return order.status != OrderStatus::cancelled && order.status != OrderStatus::refunded; }

std::pair<std::string, ui::Color> statusChip(OrderStatus status) {
  // There is no `default`, so a compiler can warn when a new status is added without a case. The
  // return after the switch covers a value outside the named ones.
  switch (status) {
    case OrderStatus::pending: return {"Pending", kAmber};
    case OrderStatus::processing: return {"Processing", kAmber};
    case OrderStatus::completed: return {"Completed", kGreen};
    case OrderStatus::cancelled: return {"Cancelled", kRed};
    case OrderStatus::refunded: return {"Refunded", kRed};
  }
  return {"Pending", kAmber};
}

std::pair<std::string, ui::Color> paymentChip(PaymentStatus status) {
  switch (status) {
    case PaymentStatus::paid: return {"Paid", kGreen};
    case PaymentStatus::partiallyPaid: return {"Part paid", kAmber};
    case PaymentStatus::refunded: return {"Refunded", kAmber};
    // Breaks out to the final return, so a pending payment and a value outside the enumerators
    // share the "Unpaid" face.
    case PaymentStatus::pending: break;
  }
  return {"Unpaid", kAmber};
}

// One colour does both jobs: at full strength for the text and at 12% opacity for the background,
// so a face needs just a label and a single tone.
ui::Node chip(const std::pair<std::string, ui::Color>& face) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(8, 2), .color = face.second.withOpacity(0.12), .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = face.first, .style = {.size = 11, .weight = 600, .color = face.second}, .maxLines = 1}};
}

// "Mar 14, 2026 9:30 AM" in local time.
std::string orderTime(Timestamp at) {
  // The "|" is a marker between date and time that makes the time easy to cut out: from a text
  // ending in "|9:30 AM", everything after the bar is "9:30 AM". It is then joined to the medium
  // date with a space. If no bar is found, the date stands alone.
  const std::string long_ = formatLocalLongDateTime(at, "|");
  const auto bar = long_.find('|');
  return formatLocalMediumDate(at) + (bar == std::string::npos ? std::string() : " " + long_.substr(bar + 1));
}

ui::Node customerHeader(ui::BuildContext& context, const Customer& customer) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::string name = customer.displayName();
  Nodes titles{Text{.text = name, .style = {.size = 17, .weight = 700}, .maxLines = 1}};
  if (customer.companyName && !trimText(*customer.companyName).empty()) {
    titles.push_back(Text{.text = *customer.companyName, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  Nodes top{Box{.width = 48.0, .height = 48.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                .child = Center{.child = Text{.text = customerNameInitials(name), .style = {.size = 16, .weight = 700, .color = theme.colors.primary}}}},
            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(titles)}}};
  // Points or a tier is enough for the loyalty block. With 120 points and no tier it shows
  // "Member" and the count; with tier "Gold" and 0 points, the "Gold" chip alone.
  if (customer.loyaltyPoints > 0 || !customer.loyaltyTier.empty()) {
    Nodes loyalty{chip({customer.loyaltyTier.empty() ? "Member" : customer.loyaltyTier, kAmber})};
    if (customer.loyaltyPoints > 0) {
      loyalty.push_back(Text{.text = countText(static_cast<double>(customer.loyaltyPoints), "point"), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    top.push_back(Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min, .children = std::move(loyalty)});
  }
  Nodes details;
  // Blank text is dropped here, so callers can pass an absent value as "" without testing it
  // first. The lambda captures by reference and is used only within this function.
  auto detail = [&](const char* icon, const std::string& text) {
    if (trimText(text).empty()) return;
    details.push_back(Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 15, .color = theme.colors.onSurfaceVariant},
                                       Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
  };
  detail("phone", customer.phone);
  detail("phone_android", customer.alternativePhone.value_or(""));
  detail("mail_outline", customer.email);
  std::vector<std::string> parts;
  // The loop goes over pointers to the optional fields, so no field is copied. Each is tested for
  // being present before it is dereferenced, then for being more than spaces.
  for (const auto* part : {&customer.addressLine1, &customer.addressLine2, &customer.city, &customer.state, &customer.country}) {
    if (*part && !trimText(**part).empty()) parts.push_back(trimText(**part));
  }
  std::string address;
  // The separator is added only once something precedes it, so gaps leave no stray commas: with
  // just the city "Leeds" and the country "UK" the result is "Leeds, UK". With no parts the
  // address stays empty and `detail` skips it.
  for (const auto& part : parts) address += (address.empty() ? "" : ", ") + part;
  detail("place", address);
  // Needs its own blank test: with the "Tax ID " prefix the text is never empty, so the check
  // inside `detail` would let a missing number through.
  if (customer.taxId && !trimText(*customer.taxId).empty()) detail("receipt_long", "Tax ID " + *customer.taxId);
  Nodes column{Row{.gap = 12, .children = std::move(top)}};
  // An empty `Wrap` would still count as a child and bring the column's gap with it, so it is left
  // out when there are no details.
  if (!details.empty()) column.push_back(Wrap{.spacing = 14, .runSpacing = 6, .children = std::move(details)});
  return TavrinSectionCard{.key = "customer-orders-header",
                           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(column)}};
}

// One order as a card that opens on a tap. The order arrives as props and the open state lives in
// the view, so opening one card neither closes another nor fetches anything.
class OrderCard final : public ui::StatefulViewOf<Order> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Order& order = props();
    const Theme& theme = context.theme();
    std::vector<std::string> names;
    for (const auto& item : order.items) names.push_back(item.productName);
    Nodes column{
        Row{.gap = 8, .children = {Expanded{.child = Text{.text = order.orderNumber, .style = {.size = 15, .weight = 700}, .maxLines = 1}},
                                   Text{.text = PriceFormatter::format(order.total), .style = {.size = 15, .weight = 700}},
                                   Icon{.name = expanded_ ? "expand_less" : "expand_more", .size = 20, .color = theme.colors.onSurfaceVariant}}},
        ItemPreview{.items = names},
        Wrap{.spacing = 8, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center,
             .children = {Text{.text = orderTime(order.createdAt), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                          chip(statusChip(order.status)), chip(paymentChip(order.paymentStatus))}}};
    // Closed, the card has its heading, item names, time and chips. Opening adds the item lines,
    // the amount paid and any balance, all from the order already held.
    if (expanded_) {
      if (order.items.empty()) {
        column.push_back(Text{.text = "No item details available", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
      }
      for (const auto& item : order.items) {
        column.push_back(Row{.gap = 8, .children = {Expanded{.child = Text{.text = item.quantityText() + " × " + item.productName, .style = {.size = 13}}},
                                                    Text{.text = PriceFormatter::format(item.totalPrice), .style = {.size = 13}}}});
      }
      column.push_back(Divider{});
      column.push_back(line("Paid", PriceFormatter::format(order.paidAmount), theme.colors.onSurface));
      // `customerOrderBalance` returns nothing when no balance should be shown, so the row is left
      // out rather than printed as zero.
      if (const auto balance = customerOrderBalance(order)) column.push_back(line("Balance", PriceFormatter::format(*balance), kAmber));
    }
    return Tappable{.key = "customer-order-" + order.orderNumber,
                    .onTap = [this] { setState([&] { expanded_ = !expanded_; }); },
                    .label = order.orderNumber,
                    .radius = BorderRadius::all(14),
                    .child = Box{.padding = EdgeInsets::all(14), .color = theme.colors.surface,
                                 .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
                                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(column)}}};
  }

 private:
  static ui::Node line(const std::string& label, const std::string& value, ui::Color tone) {
    return ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = label, .style = {.size = 13, .color = tone}}},
                                ui::Text{.text = value, .style = {.size = 13, .weight = 600, .color = tone}}}};
  }
  // Kept per card and changed only through `setState`, which makes the card build again. The order
  // number given as key in `build` ties this state to its order when the list is filtered or
  // sorted anew.
  bool expanded_ = false;
};

}  // namespace

// A family holds a separate result per customer id, so invalidating one customer's orders leaves
// those of another untouched.
const state::FutureProviderFamily<std::vector<Order>, std::int64_t> customerOrdersProvider{ordersOf, {.name = "customerOrders"}};

// `orders` counts the whole list, cancelled and refunded included, while both sums skip those.
// Take 100 with 40 paid, 50 with 60 paid, and a cancelled 30: the count is 3, the spent total 150
// and the amount owed 60. An empty list gives zeros.
CustomerOrderFigures customerOrderFigures(const std::vector<Order>& orders) {
  CustomerOrderFigures figures{.orders = static_cast<int>(orders.size())};
  for (const auto& order : orders) {
    if (!sellable(order)) continue;
    figures.totalSpent += order.total;
    // Clamped per order, so an overpayment on one cannot hide a debt on another: in a pair owing
    // 60 and -10 the sum is 60, not 50.
    figures.stillOwed += std::max(0.0, order.total - order.paidAmount);
  }
  return figures;
}

std::optional<double> customerOrderBalance(const Order& order) {
  if (order.status == OrderStatus::cancelled) return std::nullopt;
  const double balance = order.total - order.paidAmount;
  // The small threshold absorbs rounding left by floating-point subtraction: 20.00 less 19.996
  // leaves about 0.004 and counts as settled, while 0.01 is shown. Negative results, from an
  // overpaid order, also end here.
  if (balance <= 0.005) return std::nullopt;
  return balance;
}

void CustomerOrdersScreen::refresh() {
  auto& container = ui::containerOf(context());
  // Both providers are invalidated because the page draws from both; the retry button and the pull
  // to refresh renew the orders alone.
  container.invalidate(customerOrdersProvider(props().customerId));
  container.invalidate(customerDetailsProvider(props().customerId));
}

ui::Node CustomerOrdersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  const auto& customerValue = watch(customerDetailsProvider(id));
  const auto& ordersValue = watch(customerOrdersProvider(id));
  // Two levels of absence are folded together: the provider may have no value yet, and the value
  // it has may be an empty optional. `known` is true only when both are present, and it guards
  // each dereference of `customer` below.
  const std::optional<Customer>* customer = customerValue.hasValue() ? &customerValue.value() : nullptr;
  const bool known = customer && customer->has_value();
  const std::string title = known ? (*customer)->displayName() : "Customer Orders";
  AppBar bar{.title = title,
             .actions = {PageActionButton{.key = "customer-orders-profile", .icon = "person", .label = "Profile", .tooltip = std::string("Customer profile"),
                                          .onPressed = [this, id] {
                                            // The page info may be missing, or present without a
                                            // router; in either case the press does nothing.
                                            if (auto* page = this->context().find<RoutePageInfo>(); page && page->router) {
                                              async::spawn(page->router->push("/customers/" + std::to_string(id)), "customer profile");
                                            }
                                          }},
                         WorkspaceRefreshButton{.key = "customer-orders-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = [this] { refresh(); }}}};
  Node body;
  // The skeleton is for the first load only. During a reload the earlier orders are still held, so
  // the page stays up; the failure branch below follows the same rule.
  if (ordersValue.isLoading() && !ordersValue.hasValue()) {
    body = Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 5}};
  } else if (ordersValue.hasError() && !ordersValue.hasValue()) {
    body = Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = "Could not load orders: " + withoutExceptionPrefix(ordersValue.errorMessage()),
                                                    .align = TextAlign::center},
                                               Button{.key = "customer-orders-retry", .label = "Retry", .onPressed = [this, id] {
                                                        ui::containerOf(this->context()).invalidate(customerOrdersProvider(id));
                                                      }}}}};
  } else {
    // This branch is also reached with no value when the provider is neither loading nor failed,
    // so an empty list stands in instead of calling `value()` on nothing.
    const std::vector<Order> orders = ordersValue.hasValue() ? ordersValue.value() : std::vector<Order>{};
    Nodes page;
    if (known) page.push_back(customerHeader(context, **customer));
    if (orders.empty()) {
      page.push_back(Box{.padding = EdgeInsets::all(32), .child = Center{.child = Text{.text = "This customer has no orders yet."}}});
    } else {
      const CustomerOrderFigures figures = customerOrderFigures(orders);
      const bool owed = figures.stillOwed > 0;
      // The figures are of the first page the server gives; a full page says so rather than pass for all time.
      const bool capped = orders.size() >= kOrdersRead;
      page.push_back(TavrinStatsGrid{.cards = {
          TavrinStatCard{.key = "customer-orders-count", .label = "Orders", .value = std::to_string(figures.orders), .icon = "receipt_long",
                         .color = kPrimaryBlue, .caption = capped ? "Last 200 orders" : "All time"},
          TavrinStatCard{.key = "customer-orders-spent", .label = "Total spent", .value = PriceFormatter::format(figures.totalSpent),
                         .icon = "payments", .color = kGreen,
                         .caption = capped ? "Last 200 orders, excluding cancelled and refunded" : "Excluding cancelled and refunded"},
          TavrinStatCard{.key = "customer-orders-owed", .label = "Still owed", .value = PriceFormatter::format(figures.stillOwed),
                         .icon = "account_balance_wallet", .color = owed ? kAmber : kGreen, .caption = owed ? "Unpaid balance" : "All settled"}}});
      // Search and filters work on the orders already fetched, by order number and the status's
      // wire text, and do not change the figures above, which come from the full list. It shrinks
      // to its content because it sits inside the page's own scroll area.
      page.push_back(FilteredList<Order>{
          .key = "customer-orders-list",
          .items = orders,
          .searchTexts = [](const Order& o) { return ListSearchValues{o.orderNumber, std::string(orderStatusTable.wire(o.status))}; },
          .builder = [](BuildContext&, const std::vector<Order>& shown) -> Node {
            Nodes cards;
            // The order number is the view's key, so an open card stays matched to its order when
            // the filter changes which cards surround it.
            for (const auto& order : shown) cards.push_back(view<OrderCard>(order, order.orderNumber));
            return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
          },
          .searchHint = "Find an order by number",
          .filters = listFiltersBy<Order>(orders, [](const Order& o) { return listLabel(std::string(orderStatusTable.wire(o.status))); }),
          .horizontalPadding = 0,
          .shrinkWrap = true});
    }
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this, id]() -> async::Task<void> {
          auto& container = ui::containerOf(this->context());
          // Invalidation has to come before the wait, or the wait could be met by the value
          // already held. Awaiting the next value keeps the task, and with it the refresh,
          // unfinished until the new orders have arrived.
          container.invalidate(customerOrdersProvider(id));
          // Shown through the orders' failure view.
          co_await nextValueOf(container, customerOrdersProvider(id));
        },
        .child = Scroll{.padding = EdgeInsets::all(16),
                        .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(page)}}};
  }
  // The bar keeps its own height and `Expanded` gives the body the rest, so the skeleton, the
  // failure view and the scrolling page all fill the same area.
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {std::move(bar), Expanded{.child = std::move(body)}}}};
}
