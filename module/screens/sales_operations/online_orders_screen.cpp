/*
 * Shows website orders held as JSON records and lets staff act on them. The free readers turn a
 * record into text, numbers, the next step and alert entries, and OrderCard draws one record from
 * them without changing it. Data comes from two providers, open and closed orders; a timer
 * invalidates the open one, and a finished read redraws the list and goes through heard() to the
 * alert sound. A button on a card runs _move, which asks its questions, calls the repository and
 * then reloads. The set busy_ links the two directions: _move fills it, and the cards grey out
 * their buttons from it.
 */
#include "screens/sales_operations/online_orders_screen.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "core/utils/json_member.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/share_links.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/online_store_providers.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace online_orders;

namespace {

using namespace ui;

using tones::kDeepGreen;
using tones::kDeepAmber;
using tones::kDeepRed;


// Only a JSON boolean true counts. A missing key, null, the number 1 or the text "true" all read
// as false.
bool isTrue(const Map& record, const char* key) {
  const Map& value = jsonMember(record, key);
  return value.is_boolean() && value.get<bool>();
}

// Gives 0 when the id is absent or is not an integer. _list relies on that value to drop records
// that cannot be acted on.
std::int64_t idOf(const Map& order) { return json_value::integer(nlohmann::json(jsonMember(order, "id"))).value_or(0); }

// Tests for the two closing stages rather than listing the open ones, so an empty or unknown stage
// counts as active. Such an order gets no step button, but mayCancel can still allow a cancel.
bool active(const std::string& stage) { return stage != "done" && stage != "cancelled"; }

// The result is a status name that picks the pill's look, not its wording: "ready" borrows the
// look of "clocked_in", while the text shown comes from the order's stage_label. Unknown stages
// look pending.
std::string toneOf(const std::string& stage) {
  if (stage == "done") return "paid";
  if (stage == "cancelled") return "cancelled";
  if (stage == "ready") return "clocked_in";
  return "pending";
}

// Does nothing when no page info or router is found from this context. The push is a task, so it
// is spawned and the caller does not wait for the page.
void openRoute(BuildContext& context, std::string path) {
  if (auto* info = context.find<RoutePageInfo>(); info && info->router) {
    async::spawn(info->router->push(std::move(path)), "opening a page from the online orders");
  }
}

// One website order: who and what, the kitchen's word, the money, and the actions its stage allows.
struct OrderCard {
  Key key = {};
  Map order = {};
  // True while _move is sending a change for this order: the card shows a progress bar and
  // disables its step and cancel buttons, but calling and opening the sale stay available.
  bool busy = false;
  // Called with the name of the target stage, such as "ready" or "cancelled". Questions to the
  // user are left to the receiver, so the card calls it straight from the press.
  std::function<void(std::string)> onMove = {};

  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const Color muted = theme.colors.onSurfaceVariant;
    const std::string stage = _text(order, "stage");
    const std::string fulfilment = _text(order, "fulfilment");
    const std::string table = _text(order, "table");
    const bool delivery = fulfilment == "delivery";
    const std::string number = _text(order, "order_number");
    const std::string name = _text(order, "customer_name");

    // A table name wins over the fulfilment, and anything that is neither a table nor a delivery
    // is worded as pickup. The parts are joined with " - ", giving for example "A12 - Pickup - 5
    // Mar, 09:07"; a creation time that does not parse is left out.
    std::vector<std::string> subtitle{number, !table.empty() ? table : delivery ? "Delivery" : "Pickup"};
    if (auto created = localTimeText(_text(order, "created_at"), true)) subtitle.push_back(*created);
    std::string subtitleText;
    for (const auto& part : subtitle) subtitleText += (subtitleText.empty() ? "" : " - ") + part;

    Nodes lines{Row{.gap = 12,
                    .crossAxisAlignment = CrossAxisAlignment::start,
                    .children = {Icon{.name = !table.empty() ? "table_restaurant" : delivery ? "delivery_dining" : "shopping_bag",
                                      .size = 24, .color = theme.colors.primary},
                                 Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                          .children = {Text{.text = name.empty() ? number : name,
                                                                            .style = {.size = 15, .weight = 700}, .maxLines = 1},
                                                                       Text{.text = subtitleText, .style = {.size = 12, .color = muted},
                                                                            .maxLines = 2}}}},
                                 StatusPill{.status = toneOf(stage), .label = _text(order, "stage_label")}}}};
    // The kitchen's word replaces the time estimate, but only while the order is still in
    // preparation. In other cases the estimate is shown if its time parses, and prep_update
    // appears only together with an estimate.
    if (stage == "preparing" && isTrue(order, "kitchen_ready")) {
      lines.push_back(Text{.text = "Kitchen marked this order ready", .style = {.weight = 700}});
    } else if (auto ready = localTimeText(_text(order, "estimated_ready_at"), false)) {
      lines.push_back(Text{.text = "Estimated ready: " + *ready, .style = {.size = 13}});
      if (const std::string update = _text(order, "prep_update"); !update.empty()) {
        lines.push_back(Text{.text = update, .style = {.size = 13, .color = muted}});
      }
    }
    const Map& items = jsonMember(order, "items");
    if (items.is_array()) {
      for (const auto& item : items) {
        // A line named "Delivery" is a charge rather than something to pack, so it is not listed.
        // The amount below is unaffected, because it is read from the order's own total and not
        // added up from these lines.
        if (!item.is_object() || _text(item, "name") == "Delivery") continue;
        lines.push_back(Text{.text = _text(item, "quantity") + " x " + _text(item, "name"), .style = {.size = 13}});
      }
    }
    // An address on an order that is not a delivery is ignored.
    if (const std::string address = _text(order, "address"); delivery && !address.empty()) {
      lines.push_back(Text{.text = "Deliver to: " + address, .style = {.size = 13}});
    }
    if (const std::string notes = _text(order, "notes"); !notes.empty()) {
      lines.push_back(Text{.text = "Note: " + notes, .style = {.size = 13, .color = muted, .italic = true}});
    }
    const bool paid = _text(order, "payment_status") == "paid";
    // The figure is the whole total, also when part of it has been paid; _move works out the
    // remaining balance when the order is finished.
    lines.push_back(Row{.gap = 10,
                        .children = {Text{.text = PriceFormatter::format(_num(order, "total")), .style = {.size = 15, .weight = 700}},
                                     Text{.text = paid ? "Paid" : std::string("To pay on ") + (delivery ? "delivery" : "collection"),
                                          .style = {.size = 13, .weight = 600, .color = paid ? kDeepGreen : kDeepAmber}}}});
    if (busy) lines.push_back(LinearProgress{});

    const std::int64_t id = idOf(order);
    Nodes actions;
    const auto step = nextStep(order);
    if (active(stage) && step) {
      // The callback holds its own copies of onMove and the target stage, so it does not refer
      // back to this card, which is rebuilt whenever the list is redrawn.
      actions.push_back(Button{.key = Key("online-step-" + std::to_string(id)), .label = step->label, .icon = step->icon,
                               .onPressed = [onMove = onMove, target = step->stage] { onMove(target); }, .enabled = !busy});
    }
    if (const std::string phone = _text(order, "customer_phone"); !phone.empty()) {
      actions.push_back(Button{.label = "Call", .icon = "call", .variant = ButtonVariant::outlined, .onPressed = [phone] {
                                 async::spawn(UrlLauncher::launch(telephoneAddress(phone)), "calling a customer");
                               }});
    }
    // The Builder supplies a context inside the page for openRoute to search. The order's id is
    // also the id in the sale's route, so order 7 opens "/sales/orders/7".
    actions.push_back(Builder{.builder = [id](BuildContext& c) -> Node {
      return Button{.label = "Open sale", .icon = "receipt_long", .variant = ButtonVariant::text,
                    .onPressed = [&c, id] { openRoute(c, "/sales/orders/" + std::to_string(id)); }};
    }});
    // Cancelling goes through the same callback as a normal step; the confirmation is asked in
    // _move, not here.
    if (mayCancel(order)) {
      actions.push_back(Button{.key = Key("online-cancel-" + std::to_string(id)), .label = "Cancel", .variant = ButtonVariant::text,
                               .onPressed = [onMove = onMove] { onMove("cancelled"); }, .enabled = !busy, .foreground = kDeepRed});
    }
    lines.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(actions)});

    return Box{.padding = EdgeInsets::all(16),
               .color = theme.colors.surface,
               .border = {theme.colors.outline.withOpacity(0.35), 1},
               .radius = BorderRadius::all(14),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(lines)}};
  }
};

}  // namespace

// ---- readers ----

namespace online_orders {

// Lets the callers read a field without caring how it was sent: strings come back unquoted, arrays
// and objects as compact JSON, and numbers and booleans through json_value::text, with the raw
// JSON as fallback. A caller cannot tell an absent key from an empty string.
std::string _text(const Map& record, const char* key) {
  const Map& value = jsonMember(record, key);
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_structured()) return value.dump();
  return json_value::text(nlohmann::json(value)).value_or(value.dump());
}

// Going through _text means the number 12.5 and the string " 12.5 " give the same result. Since a
// missing amount is 0, an order without paid_amount is treated as having nothing paid.
double _num(const Map& record, const char* key) {
  const std::string text = trimText(_text(record, key));
  if (text.empty()) return 0;
  return json_value::number(nlohmann::json(text)).value_or(0);
}

// The day is not padded but hours and minutes are, as in "5 Mar, 09:07" or just "09:07". Callers
// leave their line out when there is no result.
std::optional<std::string> localTimeText(const std::string& iso, bool withDay) {
  const auto at = parseIsoTimestamp(iso);
  if (!at) return std::nullopt;
  // Fractions of a second are floored away because time_t here takes whole seconds.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(*at).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  if (!withDay) return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
  return fmt::format("{} {}, {:02}:{:02}", local.tm_mday, monthAbbreviation(local.tm_mon), local.tm_hour, local.tm_min);
}

// The stage decides the target and the fulfilment mostly decides the wording. A delivery reads
// "Start preparing", "Out for delivery", "Delivered" while its stage goes to preparing, ready and
// done, so "ready" also covers an order that is on the road.
std::optional<NextStep> nextStep(const Map& order) {
  const std::string fulfilment = _text(order, "fulfilment");
  const std::string stage = _text(order, "stage");
  const bool table = fulfilment == "table";
  const bool delivery = fulfilment == "delivery";
  if (stage == "received") {
    // Changes the label only; the target is "preparing" either way. Table orders do not get the
    // confirming label even when the flag is set.
    const bool confirm = !table && isTrue(order, "confirm_to_kitchen");
    return NextStep{"restaurant", confirm ? "Confirm and send to kitchen" : "Start preparing", "preparing"};
  }
  if (stage == "preparing") {
    if (table) return NextStep{"room_service", "Ready to serve", "ready"};
    if (delivery) return NextStep{"delivery_dining", "Out for delivery", "ready"};
    return NextStep{"inventory_2", "Ready to collect", "ready"};
  }
  if (stage == "ready") {
    return NextStep{"check", table ? "Served & paid" : delivery ? "Delivered" : "Collected", "done"};
  }
  return std::nullopt;
}

bool mayCancel(const Map& order) {
  // Both payment fields have to agree that nothing was paid. An order with 5 of 20 paid cannot be
  // cancelled here, even though its payment_status is not "paid".
  return active(_text(order, "stage")) && _text(order, "payment_status") != "paid" && _num(order, "paid_amount") == 0;
}

// An order with id 7 that the kitchen marked ready and that has one reminder "x" gives "ready:7"
// and "timer:x". The prefixes keep the two kinds from being mistaken for each other.
std::vector<std::string> alertEntries(const std::vector<Map>& openOrders) {
  std::vector<std::string> entries;
  for (const Map& order : openOrders) {
    if (isTrue(order, "kitchen_ready")) entries.push_back("ready:" + std::to_string(idOf(order)));
    const Map& reminders = jsonMember(order, "prep_reminders");
    // Skips only the reminders; the ready entry of the same order has already been added.
    if (!reminders.is_array()) continue;
    for (const auto& reminder : reminders) {
      entries.push_back("timer:" + (reminder.is_string() ? reminder.get<std::string>() : reminder.dump()));
    }
  }
  return entries;
}

}  // namespace online_orders

// ---- the screen ----

void OnlineOrdersScreen::initState() {
  // The timer is held in poll_ so that dispose can drop it. The lifetime check makes a tick that
  // arrives after the screen has gone do nothing, instead of using a dead this.
  poll_ = async::Loop::current().startTimer(
      kPollEvery, [this, alive = lifetime()] {
        if (alive.alive()) poll();
      },
      true);
}

void OnlineOrdersScreen::dispose() {
  // Both the timer and the subscription call back into this screen, so both are ended here.
  poll_ = {};
  openOrders_.cancel();
}

// Refreshes the open orders only; the closed list is read again through _reload. If a read takes
// 25 seconds, the ticks that fall within it are skipped rather than queued.
void OnlineOrdersScreen::poll() {
  // One read of the open list at a time: a tick while the last read still runs leaves it be.
  if (read(_onlineOrdersProvider(true)).isLoading()) return;
  invalidate(_onlineOrdersProvider(true));
}

// Both lists are needed because a move to done or cancelled takes an order out of one and into the
// other.
void OnlineOrdersScreen::_reload() {
  invalidate(_onlineOrdersProvider(true));
  invalidate(_onlineOrdersProvider(false));
}

// Uses watch, so it belongs in build: the screen redraws when the business or its modules change.
// While the modules are not loaded it gives none, which also hides the sound button.
std::optional<std::int64_t> OnlineOrdersScreen::alertBusiness() {
  const auto& tenant = watch(currentTenantProvider);
  if (!tenant) return std::nullopt;
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  if (!modules || !modules->contains("restaurant")) return std::nullopt;
  return tenant->id;
}

// Repeats the conditions of alertBusiness with read instead of watch, because it runs from a
// provider listener and not during a build.
void OnlineOrdersScreen::heard(const std::vector<Map>& open) {
  const auto business = read(currentTenantProvider);
  if (!business) return;
  const auto& modules = read(activeBusinessModuleKeysProvider);
  if (!modules || !modules->contains("restaurant")) return;
  // Entries are kept under the business's id, and the sound plays only when observe reports true
  // for this list.
  if (alerts_.observe(std::to_string(business->id), alertEntries(open))) {
    async::spawn(playRestaurantAlert(business->id, RestaurantAlertChannel::front), "sounding the online order alert");
  }
}

void OnlineOrdersScreen::openSettings() { openRoute(context(), "/sales/online-store"); }

async::Task<std::optional<std::string>> OnlineOrdersScreen::_askPayment(double balance) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  OverlayBuilder builder = [balance](BuildContext&) -> Node {
    struct Choice {
      const char* key;
      const char* label;
      const char* icon;
    };
    static const Choice kChoices[] = {{"cash", "Cash", "payments"},
                                      {"mobile_money", "Mobile money", "smartphone"},
                                      {"card", "Card", "credit_card"},
                                      {"bank_transfer", "Bank transfer", "account_balance"}};
    Nodes rows;
    for (const Choice& choice : kChoices) {
      rows.push_back(Builder{.builder = [choice](BuildContext& c) -> Node {
        // The key is made a std::string so that the popup's result has the type
        // showResponsiveDialog is asked for below.
        return Tappable{.onTap = [&c, key = std::string(choice.key)] { closePopup(c, key); },
                        .label = choice.label,
                        .child = Box{.padding = EdgeInsets::symmetric(12, 12),
                                     .child = Row{.gap = 12, .children = {Icon{.name = choice.icon}, Text{.text = choice.label}}}}};
      }});
    }
    return AlertDialog{.title = "How did they pay " + PriceFormatter::format(balance) + "?",
                       .content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(rows)},
                       .actions = {Builder{.builder = [](BuildContext& c) -> Node {
                         // Closes without a value, which reaches _move as an empty answer and
                         // stops the move.
                         return Button{.label = "Not yet", .variant = ButtonVariant::text, .onPressed = [&c] { closePopup(c); }};
                       }}}};
  };
  auto answer = co_await showResponsiveDialog<std::string>(context(), options, std::move(builder));
  co_return answer;
}

// The order is taken by value because the list may be read again and redrawn while this task
// waits. After each wait the lifetime is checked before the screen is touched.
async::Task<void> OnlineOrdersScreen::_move(Map order, std::string stage) {
  const auto alive = lifetime();
  const std::int64_t id = idOf(order);
  const double balance = _num(order, "total") - _num(order, "paid_amount");
  std::optional<std::string> method;
  // A difference of 0.004 or less counts as settled, so the tiny remainders of floating-point
  // subtraction do not raise the question. With a total of 20 and 19.99 paid, about 0.01 is due
  // and it is asked. With nothing due, the stage is sent without a method.
  if (stage == "done" && balance > 0.004) {
    method = co_await _askPayment(balance);
    // Without a payment method the move is given up before anything is sent, and the order keeps
    // its stage.
    if (!alive || !method) co_return;
  }
  if (!alive) co_return;
  if (stage == "cancelled") {
    ResponsiveDialogOptions options{.desktopMaxWidth = 440};
    OverlayBuilder builder = [number = _text(order, "order_number")](BuildContext&) -> Node {
      return AlertDialog{.title = "Cancel order " + number + "?",
                         .content = Text{.text = "Let the customer know - the order page will show it was cancelled."},
                         .actions = {Builder{.builder = [](BuildContext& c) -> Node {
                                       return Button{.label = "Keep it", .variant = ButtonVariant::text,
                                                     .onPressed = [&c] { closePopup(c, false); }};
                                     }},
                                     Builder{.builder = [](BuildContext& c) -> Node {
                                       return Button{.label = "Cancel order", .onPressed = [&c] { closePopup(c, true); },
                                                     .background = kDeepRed, .foreground = Color::rgb(0xFFFFFF)};
                                     }}}};
    };
    const auto sure = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
    // A dialog closed without an answer is treated like "Keep it"; only an explicit true goes on.
    if (!alive || !sure || !*sure) co_return;
  }
  if (busy_.contains(id)) co_return;  // a second press while this order's change runs
  // Nothing is awaited between the check above and this insert, so two moves of one order cannot
  // both get past it. It comes after the dialogs, so an order is not shown as busy while a
  // question is open.
  setState([&] { busy_.insert(id); });
  auto repository = read(onlineStoreRepositoryProvider);
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->setStage(id, stage, method);
  } catch (const std::exception& error) {
    // std::current_exception refers to this error only inside the handler, so the verdict is taken
    // here. The message is kept as text and shown later, once the screen is known to still exist.
    stale = failureLeavesPageStale(std::current_exception());
    failure = writeFailureText(error);
  }
  // If the screen has gone, its busy set has gone with it and there is nothing to clear.
  if (!alive) co_return;
  // After a lost answer, or a refusal because the order moved on meanwhile, the orders are read again;
  // pressed again, the move goes under the first press's key.
  if (failure) AppSnackBar::showError(context(), *failure);
  // A failure that does not leave the page stale skips the reload and only shows its message.
  if (!failure || stale) _reload();
  // Reached after success and failure alike, so the buttons come back and a failed move can be
  // pressed again.
  setState([&] { busy_.erase(id); });
}

Node OnlineOrdersScreen::topRow(BuildContext&) {
  Nodes trailing{WorkspaceRefreshButton{.key = "online-orders-refresh", .tooltip = "Refresh", .onPressed = [this] { _reload(); }}};
  // The sound button is offered only under the conditions in which heard() would play an alert.
  if (const auto business = alertBusiness()) {
    trailing.push_back(RestaurantSoundButton{.businessId = *business, .channel = RestaurantAlertChannel::front});
  }
  trailing.push_back(IconButton{.key = "online-orders-settings", .icon = "storefront", .onPressed = [this] { openSettings(); },
                                .tooltip = "Online shop settings"});
  return Row{.gap = 4,
             .children = {Expanded{.child = CountedTabBar{.controller = &_tabs,
                                                          .tabs = {{.label = "To fulfil", .icon = "pending_actions"},
                                                                   {.label = "Completed", .icon = "task_alt"}}}},
                          Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}};
}

// Draws either tab from its own provider: cards, an empty message, an error with a retry, or
// placeholders while loading.
Node OnlineOrdersScreen::_list(BuildContext&, bool open) {
  const auto& orders = watch(_onlineOrdersProvider(open));
  return orders.when(
      [&](const std::vector<Map>& all) -> Node {
        // An element without an id (not an order object) cannot be moved or opened: it gets no card.
        std::vector<Map> list;
        for (const Map& order : all) {
          if (idOf(order) != 0) list.push_back(order);
        }
        // Tested after the filter, so a list holding only records without an id shows the empty
        // message rather than a blank page.
        if (list.empty()) {
          if (open) {
            return EmptyView{.icon = "shopping_bag", .title = "No orders to fulfil",
                             .message = "Orders customers place on your website appear here.",
                             .action = Button{.label = "Online shop settings", .icon = "storefront", .variant = ButtonVariant::outlined,
                                              .onPressed = [this] { openSettings(); }}};
          }
          return EmptyView{.icon = "shopping_bag", .title = "Nothing here yet", .message = "Completed and cancelled online orders appear here."};
        }
        // The key differs between the tabs so that their list states are not mixed.
        return FilteredList<Map>{
            .key = Key(open ? "online-open" : "online-closed"),
            .items = std::move(list),
            .searchTexts = [](const Map& o) {
              // The phone number and status are searched too, although the hint names only the
              // order number and customer.
              return ListSearchValues{_text(o, "order_number"), _text(o, "customer_name"), _text(o, "customer_phone"), _text(o, "status")};
            },
            .builder = [this](BuildContext&, const std::vector<Map>& shown) -> Node {
              Nodes cards;
              for (const Map& order : shown) {
                const std::int64_t id = idOf(order);
                cards.push_back(OrderCard{.key = Key("online-order-" + std::to_string(id)), .order = order, .busy = busy_.contains(id),
                                          .onMove = [this, order](std::string stage) {
                                            // The press hands _move its own copy of the order as
                                            // it was drawn, so the balance and order number asked
                                            // about are the ones the user saw on the card.
                                            ui::spawnFor(*this, _move(order, std::move(stage)), "moving an online order");
                                          }});
              }
              return WorkspaceRefreshIndicator{
                  .onRefresh = [this] { _reload(); },
                  .child = Scroll{.padding = EdgeInsets::only(16, 4, 16, 32),
                                  .child = Center{.child = Box{.width = infinity, .maxWidth = 900,
                                                              .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}}}}};
            },
            .searchHint = "Find by order number or customer"};
      },
      [this](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.icon = "error_outline", .title = "Could not load online orders", .message = withoutExceptionPrefix(message),
                         .action = Button{.label = "Retry", .icon = "refresh", .onPressed = [this] { _reload(); }}};
      },
      [] () -> Node { return SkeletonList{.count = 6, .padding = EdgeInsets::all(16)}; });
}

Node OnlineOrdersScreen::build(BuildContext& context) {
  const auto& open = watch(_onlineOrdersProvider(true));
  // Subscribes on the first build only; without this check each redraw would add another listener.
  if (!openOrders_.active()) {
    openOrders_ = listen(_onlineOrdersProvider(true), [this](const auto*, const auto& next) {
      // Loading and failed states are passed over, so heard() gets only the orders of a finished
      // read.
      if (next.isLoading() || next.hasError() || !next.hasValue()) return;
      heard(next.value());
    });
  }
  // Notes the alerts of the list being drawn. The result is dropped on purpose of the call here,
  // so a build makes no sound; playing is left to heard().
  if (open.hasValue() && alertBusiness()) {
    if (const auto tenant = read(currentTenantProvider)) alerts_.observe(std::to_string(tenant->id), alertEntries(open.value()));
  }
  // tabListener_ calls setState when the controller changes, which brings the new index here. Only
  // the selected tab is built, so the closed orders are not watched until "Completed" is opened.
  const int tab = _tabs.index();
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::only(8, 4, 8, 4), .child = topRow(context)},
                             Expanded{.child = SwipeTabView{.controller = &_tabs,
                                                            .children = {tab == 0 ? _list(context, true) : Node{},
                                                                         tab == 1 ? _list(context, false) : Node{}}}}}};
}
