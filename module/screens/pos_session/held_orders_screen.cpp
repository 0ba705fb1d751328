/*
 * Shows the carts on hold and lets a cashier take one back into the till's cart or discard it. The
 * list lives in heldOrdersProvider: loading asks its notifier to fill it and build draws from it,
 * so the screen itself keeps just the chosen scope and a flag for a resume in progress. A resume
 * asks the server first, then rebuilds the till's cart from the answer and moves to the terminal
 * page. When the answer leaves the outcome unknown, the list is read again and decides. Each
 * coroutine that touches the screen after a wait checks its lifetime first, since the page may
 * have closed meanwhile.
 */
#include "screens/pos_session/held_orders_screen.hpp"

#include <algorithm>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/cart_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/held_orders_provider.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

// Built during static initialisation, so the screen is known without a call from elsewhere. The
// request's flag becomes the scope the screen opens with.
const ScreenRegistration<HeldOrdersScreen> kHeldOrdersScreen{
    ScreenModule::cashSessions,
    [](const ScreenRequest& r) { return ui::view<HeldOrdersScreen>(HeldOrdersScreenProps{.allSessions = r.flag("allSessions")}); }};

// Gives a string without its JSON quotes, where dump() would keep them. Null becomes empty text,
// which callers use as "not given"; a value json_value::text can't put into words falls back to
// its raw JSON.
std::string textForm(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return json_value::text(value).value_or(value.dump());
}

const json& member(const json& object, const char* key) { return jsonMember(object, key); }

// Returns a reference into the order's own cart data, so the order must outlive its use. The
// static empty array stands in when "items" is not an array, which lets callers loop and count
// without a check.
const json& itemsOf(const HeldOrder& order) {
  static const json none = json::array();
  const json& items = member(order.cartData, "items");
  return items.is_array() ? items : none;
}

std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_null()) return std::nullopt;
  return json_value::integer(json(trimText(textForm(value))));
}

// The counterpart of wholeNumber that keeps the fraction: 2.5 stays 2.5, and text such as " 2.5 "
// is trimmed, then read as a number.
std::optional<double> decimal(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return std::nullopt;
  return json_value::number(json(trimText(textForm(value))));
}

// Keeps "absent" apart from "empty": null gives no value, while an empty string comes back as a
// present, empty text. textForm alone would merge the two.
std::optional<std::string> optText(const json& value) {
  if (value.is_null()) return std::nullopt;
  return textForm(value);
}

// Puts a held cart's data into the till's cart, replacing what it held.
void rebuildCart(CartNotifier& cart, const HeldOrder& order) {
  // Clearing must come first, as it would otherwise wipe the lines added below. The held order's
  // id then ties the till's cart to the hold it came from. Fields missing from the held data are
  // not set at all, so the cart keeps for them what clearCart left.
  const json& data = order.cartData;
  cart.clearCart();
  cart.setHeldOrderId(order.id);
  for (const auto& element : itemsOf(order)) {
    // An element that can't be read as a cart line is left out, and the rest of the cart is still
    // restored.
    if (auto line = CartItem::fromHeldItemJson(element)) cart.addItem(std::move(*line));
  }
  if (const json& customer = member(data, "customer_id"); !customer.is_null()) {
    cart.setCustomer(textForm(customer), optText(member(data, "customer_name")));
  }
  if (const std::string type = textForm(member(data, "order_type")); !type.empty()) cart.setOrderType(type);
  if (const std::string notes = textForm(member(data, "notes")); !notes.empty()) cart.setNotes(notes);
  const auto tableId = wholeNumber(member(data, "table_id"));
  const std::string tableNumber = textForm(member(data, "table_number"));
  // Either half is enough to set the table: a number with no id still counts, and so does an id
  // with no number.
  if (tableId || !tableNumber.empty()) cart.setTable(tableId, tableNumber);
  // The promotion fields matter only with a discount above zero. With "0", null or unreadable text
  // the whole block is skipped and no origin is recorded.
  const auto discount = decimal(member(data, "applied_discount"));
  if (discount && *discount > 0) {
    CartDiscountOrigin origin{.discountType = optText(member(data, "discount_type")),
                              .promotionId = wholeNumber(member(data, "applied_promotion_id")),
                              .promotionName = optText(member(data, "applied_promotion_name")),
                              .promotionCode = optText(member(data, "applied_promotion_code"))};
    cart.applyDiscount(*discount, std::move(origin));
  }
}

}  // namespace

// Hours are not folded into days: 59 gives "59m ago", 60 gives "1h 0m ago", 135 gives "2h 15m ago"
// and 1500 gives "25h 0m ago". A negative count would print its minus sign, so the caller clamps
// to zero.
std::string HeldOrdersScreen::_formatDuration(std::int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m ago";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m ago";
}

void HeldOrdersScreen::initState() {
  // Set before any load can run, because _load picks its request by the scope.
  scope_ = props().allSessions ? Scope::allSessions : Scope::thisTill;
  // Back from an outage, or the holds that waited on the device sent: a cart parked offline gives way to the
  // server's, so Resume and Abandon name a cart the server knows.
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, _load(), "reloading held orders"); });
  // Posted rather than run here, so the first load starts after this method has returned. The
  // screen may be gone by the time the loop gets to it, hence the captured lifetime.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, _load(), "loading held orders");
  });
}

void HeldOrdersScreen::dispose() { serverReturn_.stop(); }

// Returns nothing: the result lands in the provider's state, which build watches. The notifier is
// held by a shared pointer because the coroutine keeps using it across the wait. For the till's
// own scope there must be a session with an id; without one no request is made.
async::Task<void> HeldOrdersScreen::_load() {
  HeldOrdersNotifier& notifier = read(heldOrdersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  if (scope_ == Scope::allSessions) {
    co_await notifier.loadAllHeldOrders();
    co_return;
  }
  const auto& current = read(currentSessionProvider);
  if (!current.session || !current.session->id) co_return;
  co_await notifier.loadHeldOrders(*current.session->id);
}

// Choosing the current tab again does nothing, so it costs no request. Otherwise the scope changes
// before the load starts, as the load reads it.
void HeldOrdersScreen::_setScope(Scope scope) {
  if (scope == scope_) return;
  setState([&] { scope_ = scope; });
  ui::spawnFor(*this, _load(), "loading held orders");
}

// Takes the order by value on purpose: the copy lives in the coroutine's frame, so it stays valid
// when a reload replaces the list the row was drawn from.
async::Task<void> HeldOrdersScreen::_resumeOrder(HeldOrder order) {
  // A second press while a resume is being worked on is dropped, as it would rebuild the cart
  // twice.
  if (resuming_) co_return;
  const auto alive = lifetime();
  const auto& current = read(currentSessionProvider);
  if (!current.session || !current.session->id) {
    feedback::showRed(context(), "Open a till session first to resume this cart.", std::chrono::seconds(4));
    co_return;
  }
  CartNotifier& cart = read(cartProvider.notifier());
  const auto keepCart = cart.shared_from_this();
  // An empty cart has nothing to lose, so the question is skipped. The check comes before the
  // server is asked, so a cashier who declines leaves the order on hold and the cart untouched.
  if (!cart.state().items.empty()) {
    feedback::Confirmation question{.title = "Replace the till's cart?",
                                      .text = "The till's cart is not empty. Resuming this held cart replaces what it holds.",
                                      .confirmLabel = "Replace cart",
                                      .destructive = true};
    async::Task<bool> asked = feedback::confirm(context(), std::move(question));
    const bool replace = co_await std::move(asked);
    if (!alive.alive() || !replace) co_return;
  }
  // The cart goes to the till, which shows it.
  const auto intoTheTill = [&](const HeldOrder& resumed) {
    rebuildCart(cart, resumed);
    // Without a router on the page the cart is still filled; just the move to the terminal is left
    // out.
    if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go("/pos/terminal");
  };
  resuming_ = true;
  std::string failure;
  try {
    HeldOrder resumed = order;
    // A hold with no id has nothing to resume on the server, so its listed data goes straight to
    // the till.
    if (order.id) {
      HeldOrdersNotifier& notifier = read(heldOrdersProvider.notifier());
      const auto keep = notifier.shared_from_this();
      const auto answer = co_await notifier.resumeHeldOrder(*order.id);
      if (!alive.alive()) co_return;
      // An empty answer is turned into an exception so that a refused resume and a thrown error
      // meet in the one catch below.
      if (!answer) throw std::runtime_error(notifier.lastWrite().errorOr("Could not resume this held order."));
      // The server's copy replaces the listed one, which may be older. If it lacks an id, the
      // requested one is filled in, since rebuildCart stores it in the cart.
      resumed = *answer;
      if (!resumed.id) resumed.id = order.id;
    }
    intoTheTill(resumed);
  } catch (const std::exception& error) {
    // Only the text is kept here, because C++ does not allow co_await inside a catch handler and
    // the unclear case below has to wait for a reload.
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  if (failure.empty()) {
    resuming_ = false;
    co_return;
  }
  // A plain failure ends here: the till's cart was not rebuilt, and the reload shows whether the
  // order is still on offer.
  if (failure != kMayHaveBeenRecorded) {
    resuming_ = false;
    feedback::showRed(context(), "Failed to resume: " + failure);
    ui::spawnFor(*this, _load(), "reloading held orders");
    co_return;
  }
  // The server may have resumed the cart without saying so. The list read again tells: once the server
  // no longer holds it, the till takes the cart as listed, which would otherwise be lost to the cashier.
  co_await _load();
  if (!alive.alive()) co_return;
  // Released after the reload rather than before it, so another Resume can't start while this
  // one's outcome is being settled.
  resuming_ = false;
  const HeldOrdersState& held = read(heldOrdersProvider);
  const bool stillHeld = std::ranges::any_of(held.heldOrders, [&](const HeldOrder& listed) { return listed.id == order.id; });
  // A list that failed to load proves nothing, so it counts like an order still held. Say order 42
  // was asked for: a clean list of 41 and 43 sends it to the till, while one with 42 in it just
  // shows the message.
  if (held.error || stillHeld) {
    feedback::showRed(context(), kMayHaveBeenRecorded);
    co_return;
  }
  intoTheTill(order);
}

// Takes the id alone, as nothing of the cart is needed to discard it. Declining the question or
// closing the page ends it before any request is sent.
async::Task<void> HeldOrdersScreen::_abandonOrder(std::int64_t id) {
  const auto alive = lifetime();
  feedback::Confirmation question{.title = "Abandon Order",
                                    .text = "This held order will be discarded. Continue?",
                                    .confirmLabel = "Abandon",
                                    .destructive = true};
  async::Task<bool> asked = feedback::confirm(context(), std::move(question));
  const bool yes = co_await std::move(asked);
  if (!alive.alive() || !yes) co_return;
  HeldOrdersNotifier& notifier = read(heldOrdersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  co_await notifier.abandonHeldOrder(id);
  if (!alive.alive()) co_return;
  // Just the unclear outcome is reported from here; whether the list must be read again is decided
  // separately below, from the kind of failure.
  if (notifier.lastWrite().error() == std::optional<std::string>(kMayHaveBeenRecorded)) feedback::showRed(context(), kMayHaveBeenRecorded);
  // Perhaps abandoned, or refused because the order moved on meanwhile: the list shows what the server holds.
  if (failureLeavesPageStale(notifier.lastWrite().failure())) ui::spawnFor(*this, _load(), "reloading held orders");
}

// The position counts from 1 within the rows being shown and names an order that has no label, as
// in "Held Order #3".
ui::Node HeldOrdersScreen::row(ui::BuildContext& context, const HeldOrder& order, std::size_t position) {
  using namespace ui;
  const ui::Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const std::string label = order.label.empty() ? "Held Order #" + std::to_string(position) : order.label;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(wallClockNow() - order.heldAt).count();
  // A hold time ahead of this device's clock would give negative minutes; the clamp shows "0m ago"
  // instead.
  Nodes lines{Text{.text = label, .style = {.size = 15, .weight = 700}},
              Text{.text = "Held " + _formatDuration(std::max<std::int64_t>(0, minutes)) + "  -  " + formatLocalClock(order.heldAt),
                   .style = {.size = 13, .color = muted}}};
  if (scope_ == Scope::allSessions) {
    std::vector<std::string> parts;
    if (!order.sessionNumber.empty()) parts.push_back("Session " + order.sessionNumber);
    if (!order.heldByName.empty()) parts.push_back(order.heldByName);
    if (!parts.empty()) {
      std::string text = parts[0];
      if (parts.size() > 1) text += "  -  " + parts[1];
      lines.push_back(Text{.text = text, .style = {.size = 13, .color = muted}});
    }
  }
  const json& items = itemsOf(order);
  const std::size_t count = items.size();
  Nodes chips;
  // Five chips at most: a cart of 7 lines shows 5 and then "+2 more", while one of exactly 5 gets
  // no extra chip. The count is of lines, not of quantities.
  for (std::size_t i = 0; i < count && i < 5; ++i) {
    const json& item = items[i];
    const json& name = member(item, "product_name");
    chips.push_back(Chip{.label = textForm(member(item, "quantity")) + "- " + (name.is_null() ? std::string("Item") : textForm(name))});
  }
  if (count > 5) chips.push_back(Chip{.label = "+" + std::to_string(count - 5) + " more"});
  const std::int64_t id = order.id.value_or(0);
  // The buttons' callbacks run long after this call, when the referenced order may have been
  // replaced by a reload, so Resume captures its own copy.
  const HeldOrder copy = order;
  return TavrinSectionCard{
      .key = Key("held-" + std::to_string(id) + "-" + std::to_string(position)),
      .child = Column{
          .gap = 10,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .children = {Row{.gap = 12,
                           .children = {Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                        Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = PriceFormatter::format(order.cartTotal),
                                                                 .style = {.size = 16, .weight = 700}},
                                                            Text{.text = std::to_string(count) + " item" + (count == 1 ? "" : "s"),
                                                                 .style = {.size = 12, .color = muted}}}}}},
                       Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)},
                       Row{.gap = 8,
                           .mainAxisAlignment = MainAxisAlignment::end,
                           .children = {Button{.key = Key("abandon-" + std::to_string(id)), .label = "Abandon",
                                               .variant = ButtonVariant::outlined,
                                               .onPressed = [this, id] { ui::spawnFor(*this, _abandonOrder(id), "abandoning a held order"); }},
                                        Button{.key = Key("resume-" + std::to_string(id)), .label = "Resume", .icon = "play_arrow",
                                               .onPressed = [this, copy] { ui::spawnFor(*this, _resumeOrder(copy), "resuming a held order"); }}}}}}};
}

ui::Node HeldOrdersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const HeldOrdersState& state = watch(heldOrdersProvider);
  // The value is not used; watching it redraws the page when the session changes.
  watch(currentSessionProvider);
  const bool all = scope_ == Scope::allSessions;
  std::string title = "Held Orders";
  if (!state.heldOrders.empty()) title += " (" + std::to_string(state.heldOrders.size()) + ")";
  Nodes children{TavrinPageHeader{.icon = "pause_circle", .title = title,
                                  .actions = {WorkspaceRefreshButton{.tooltip = "Refresh", .onPressed = [this] { return _load(); }}}},
                 TavrinTabs{.selectedIndex = all ? 1 : 0,
                            .onChanged = [this](int index) { _setScope(index == 1 ? Scope::allSessions : Scope::thisTill); },
                            .tabs = {"This till", "All sessions"},
                            .framed = false}};
  if (all) {
    children.push_back(Text{.text = "Held carts from every till, including closed sessions. Resuming loads a cart into your current till.",
                            .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}});
  }
  // Loading is tested first, so a reload replaces the rows with the spinner and "No held orders"
  // is not shown before the load has finished.
  if (state.isLoading) {
    children.push_back(LoadingWidget{});
  } else if (state.heldOrders.empty()) {
    children.push_back(EmptyStateWidget{.icon = "pause_circle", .title = "No held orders",
                                        .message = all ? "No carts are on hold in any session right now"
                                                       : "Orders parked during a session appear here"});
  } else {
    children.push_back(FilteredList<HeldOrder>{
        .items = state.heldOrders,
        .searchTexts = [](const HeldOrder& o) { return ListSearchValues{o.label, o.heldByName, o.sessionNumber}; },
        .builder = [this](BuildContext& c, const std::vector<HeldOrder>& shown) -> Node {
          Nodes rows;
          // Rows are numbered within the filtered list, while the count in the title covers the
          // whole of it.
          for (std::size_t i = 0; i < shown.size(); ++i) rows.push_back(row(c, shown[i], i + 1));
          return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)};
        },
        .searchHint = "Find by label, cashier or session",
        .horizontalPadding = 0,
        .shrinkWrap = true});
  }
  return TavrinPageScaffold{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}
