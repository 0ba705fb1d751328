/*
 * Builds a page from two watched providers, one for the session and one for its orders, both keyed
 * by the session id in the props. build() picks the session to show and hands it to content(),
 * which waits for the orders snapshot and then lays out overview() and one orderCard() per order
 * that passes() lets through. Search text, chosen status and opened cards live in the screen's
 * state, and each change goes through setState, so the filter runs again on the snapshot already
 * held. _refresh() invalidates both providers. The static label helpers feed cards, filter chips
 * and search alike, so what is shown is also what can be found.
 */
#include "screens/pos_session/session_orders_screen.hpp"

#include <fmt/format.h>

#include <map>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/pos_session_providers.hpp"
#include "providers/registers_provider.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/shared/feedback.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace session_ui;
using namespace feedback;

// The route's values become props here. A missing session id turns into 0, and the optional
// session is copied out of the request, so the props own their session and hold no pointer into
// the request.
const ScreenRegistration<SessionOrdersScreen> kSessionOrdersScreen{
    ScreenModule::cashSessions, [](const ScreenRequest& r) {
      const auto* session = r.get<POSSession>("session");
      return ui::view<SessionOrdersScreen>(SessionOrdersScreenProps{
          .sessionId = r.id("sessionId").value_or(0), .session = session ? std::optional<POSSession>(*session) : std::nullopt});
    }};

// Blank text, including text of spaces alone, becomes a dash; other text is returned as it came,
// without trimming.
std::string valueOrDash(const std::string& text) { return trimView(text).empty() ? "\u2014" : text; }

// Turns the enum into a word that orderCard() passes through _humanize(), so paid ends up as
// "Paid". The pending case breaks out to the final return, which also covers a value outside the
// listed ones.
std::string paymentStatusName(PaymentStatus status) {
  switch (status) {
    case PaymentStatus::paid: return "paid";
    case PaymentStatus::partiallyPaid: return "partiallyPaid";
    case PaymentStatus::refunded: return "refunded";
    case PaymentStatus::pending: break;
  }
  return "pending";
}

// The void and refund flags are tested before the order's own status, in the same order as in
// _orderStatusLabel(), so the badge's colour and its text agree: a completed order flagged as void
// is red and reads "Voided".
ui::Color orderColour(const SessionOrder& order) {
  if (order.isVoid) return kRed;
  if (order.isRefunded) return kAmber;
  switch (order.order.status) {
    case OrderStatus::completed: return kGreen;
    case OrderStatus::cancelled: return kRed;
    case OrderStatus::refunded: return kAmber;
    // Every status not named above shares blue, so a status added to the enum gets this colour
    // until it is given its own case.
    default: return kBlue;
  }
}

// Compares in lower case, so "OPEN" and "open" get the same green. A status not listed, an empty
// one included, falls back to slate.
ui::Color sessionColour(const std::string& status) {
  const std::string s = lowerText(status);
  if (s == "open" || s == "paused") return kGreen;
  if (s == "closing" || s == "pending_approval") return kAmber;
  if (s == "voided") return kRed;
  return kSlate;
}

// The display text that comes with the session wins; only when it is blank is the raw status made
// readable, so "pending_approval" would show as "Pending approval".
std::string sessionStatusLabel(const POSSession& session) {
  const std::string display = trimText(session.statusDisplay);
  return display.empty() ? SessionOrdersScreen::_humanize(session.status) : display;
}

// The preferred name comes before the full name. An order without a customer gives an empty
// string, which orderCard() leaves out of its line and which can match no search.
std::string customerName(const Order& order) {
  if (!order.customer) return {};
  if (!order.customer->preferredName.empty()) return order.customer->preferredName;
  return order.customer->fullName();
}

// "Jan 5, 2026 • 3:04 PM"
std::string longStamp(Timestamp instant) { return formatLocalMediumDate(instant) + " \u2022 " + formatLocalClock(instant); }

// The one colour serves twice, at 14% opacity for the background and at full strength for the
// text, so a caller chooses a single tone.
ui::Node badge(std::string text, ui::Color colour) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(8, 3), .color = colour.withOpacity(0.14), .radius = ui::BorderRadius::all(8),
                 .child = ui::Text{.text = std::move(text), .style = {.size = 12, .weight = 600, .color = colour}}};
}

// Fills the page's body when loading fails. The retry is supplied by the caller; both callers pass
// _refresh(), which invalidates the session and the orders together, so it does not matter which
// of the two failed.
ui::Node pageError(const std::string& message, std::function<void()> retry) {
  using namespace ui;
  return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error", .size = 40, .color = kRed},
                                             Text{.text = "Could not load session orders", .style = {.size = 16, .weight = 700}},
                                             Text{.text = message, .style = {.size = 13}},
                                             Button{.key = "try-again", .label = "Try again", .icon = "refresh", .onPressed = std::move(retry)}}}};
}

// The amount is formatted with the sign it has, so a deduction has to be negated by the caller, as
// orderCard() does for the order discount.
ui::Node amountRow(std::string label, double amount, std::optional<ui::Color> colour = std::nullopt, bool bold = false) {
  using namespace ui;
  return Row{.children = {Expanded{.child = Text{.text = std::move(label), .style = {.size = bold ? 15.0 : 13.0, .weight = bold ? 700 : 400}}},
                          Text{.text = PriceFormatter::format(amount),
                               .style = {.size = bold ? 15.0 : 13.0, .weight = bold ? 700 : 500, .color = colour}}}};
}

// One line of an order: its quantity in a box, name, SKU and price details in the middle, its
// total at the right. The caller decides addTax once for the whole order, because whether line
// totals hold their tax is judged from all the lines together.
ui::Node lineRow(ui::BuildContext& context, const OrderItem& line, bool addTax) {
  using namespace ui;
  const Color muted = context.theme().colors.onSurfaceVariant;
  std::string detail = line.quantityText() + " \u00d7 " + PriceFormatter::format(line.unitPrice);
  // A missing discount counts as 0, so the part is left out for both none and zero, and the
  // dereference is reached only when a value is present. The tax amount below works the same way.
  if (line.discount.value_or(0) > 0) detail += " \u2022 Discount " + PriceFormatter::format(*line.discount);
  // The rate is shown only beside a tax name; a line with a rate but no name shows neither, though
  // its tax amount can still follow.
  if (line.taxName && !trimView(*line.taxName).empty()) {
    detail += " \u2022 " + *line.taxName;
    if (line.taxRate) detail += " " + PriceFormatter::formatWithoutSymbol(*line.taxRate, 1) + "%";
  }
  if (line.tax.value_or(0) > 0) detail += " \u2022 Tax " + PriceFormatter::format(*line.tax);
  Nodes name{Text{.text = line.productName.empty() ? "Unnamed item" : line.productName, .style = {.weight = 600}}};
  if (!line.productSku.empty()) name.push_back(Text{.text = "SKU " + line.productSku, .style = {.size = 12, .color = muted}});
  name.push_back(Text{.text = detail, .style = {.size = 12, .color = muted}});
  return Row{.gap = 10,
             .children = {Box{.padding = EdgeInsets::symmetric(8, 4), .border = {context.theme().dividerColor, 1}, .radius = BorderRadius::all(6),
                              .child = Text{.text = line.quantityText(), .style = {.size = 12, .weight = 600}}},
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(name)}},
                          Text{.text = PriceFormatter::format(line.totalPrice + (addTax ? line.tax.value_or(0) : 0.0)),
                               .style = {.weight = 600}}}};
}

}  // namespace

// Passes the question on to the order model, so the rule itself is kept in one place there.
bool SessionOrdersScreen::_lineTotalsExcludeTax(const Order& order) { return order.lineTotalsExcludeTax(); }

// Underscores become spaces, the ends are trimmed and only the first character is raised:
// "mobile_money" gives "Mobile money". Text that is empty or made of underscores alone gives
// "Unknown", so the result is never empty and out[0] below exists.
std::string SessionOrdersScreen::_humanize(const std::string& text) {
  std::string out = trimText(replaceAll(text, "_", " "));
  if (out.empty()) return "Unknown";
  // toupper takes an int that must be EOF or fit an unsigned char; a plain char may be negative
  // for bytes beyond ASCII, hence the cast first.
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// This label is more than display text: content() counts orders by it, the status chips store it
// in status_, and passes() compares against it. Changing its wording changes all of these
// together.
std::string SessionOrdersScreen::_orderStatusLabel(const SessionOrder& order) {
  if (order.isVoid) return "Voided";
  if (order.isRefunded) return "Refunded";
  return _humanize(std::string(orderStatusTable.wire(order.order.status)));
}

// Takes the first usable source, from the most specific to the most general: the session order's
// label, the order's method name, then the two raw method codes made readable. With none of them
// set the result is "Unknown", so an order without payment details can be found by that word.
std::string SessionOrdersScreen::_paymentLabel(const SessionOrder& order) {
  if (const std::string label = trimText(order.paymentMethodLabel); !label.empty()) return label;
  if (order.order.paymentMethodName) {
    if (const std::string name = trimText(*order.order.paymentMethodName); !name.empty()) return name;
  }
  if (!order.paymentMethod.empty()) return _humanize(order.paymentMethod);
  return _humanize(order.order.paymentMethod.value_or(""));
}

// Whole-number division drops the rest at each step, and only the two largest units are shown. For
// 93780 seconds there are 1563 minutes: 1 day, 26 % 24 = 2 hours and 3 minutes, giving "1d 2h"
// with the minutes left out. Anything from 0 to 59 seconds gives "0m".
std::string SessionOrdersScreen::_formatDuration(std::chrono::seconds duration) {
  if (duration.count() < 0) return "\u2014";
  const auto minutes = duration.count() / 60;
  const auto days = minutes / (24 * 60);
  const auto hours = (minutes / 60) % 24;
  const auto mins = minutes % 60;
  if (days > 0) return std::to_string(days) + "d " + std::to_string(hours) + "h";
  if (hours > 0) return std::to_string(hours) + "h " + std::to_string(mins) + "m";
  return std::to_string(mins) + "m";
}

// Both conditions must hold: the label equals the chosen status exactly, and the search text
// occurs in at least one of the listed values. No chosen status, or a blank search, lets the order
// through on that count.
bool SessionOrdersScreen::passes(const SessionOrder& order, const std::optional<std::string>& status, const std::string& search) {
  const std::string label = _orderStatusLabel(order);
  if (status && label != *status) return false;
  // The query is trimmed and lowered, and each value is lowered before comparing, so " AB1 " finds
  // an order numbered "ab123". The match is a plain substring, not word by word.
  const std::string query = lowerText(trimText(search));
  if (query.empty()) return true;
  for (const std::string& value : {order.order.orderNumber, order.order.receiptNumber.value_or(""), customerName(order.order),
                                   order.order.cashierName.value_or(""), _paymentLabel(order), label}) {
    if (lowerText(value).find(query) != std::string::npos) return true;
  }
  return false;
}

// Both providers are invalidated because the page draws on both: the orders snapshot may bring its
// own session figures, while build() reads the session provider first.
void SessionOrdersScreen::_refresh() {
  container().invalidate(posSessionOrdersProvider(props().sessionId));
  container().invalidate(sessionByIdProvider(props().sessionId));
}

// Two sessions come in: s supplies everything that is displayed, and own is used only for the id
// behind the Z-report button. content() passes the snapshot's session as s when it has one, and
// otherwise the same session for both.
ui::Node SessionOrdersScreen::overview(ui::BuildContext& context, const POSSession& s, const POSSession& own, std::size_t orderCount) {
  using namespace ui;
  const Color muted = context.theme().colors.onSurfaceVariant;
  // Blank parts are skipped before joining, so the bullet appears only between two real values:
  // name and code, either one alone, or an empty line.
  std::vector<std::string> registerParts;
  if (!trimView(s.registerName).empty()) registerParts.push_back(s.registerName);
  if (!trimView(s.registerCode).empty()) registerParts.push_back(s.registerCode);
  std::string registerLine = registerParts.empty() ? "" : registerParts[0];
  if (registerParts.size() > 1) registerLine += " \u2022 " + registerParts[1];
  // A session that is still open is measured up to the moment of this build, so its duration moves
  // on only when the page is built again.
  const Timestamp end = s.closedAt.value_or(wallClockNow());
  const auto fact = [&muted](std::string icon, std::string label, std::string value) -> Node {
    return Box{.width = 220,
               .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Icon{.name = std::move(icon), .size = 18, .color = muted},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = std::move(label), .style = {.size = 11, .color = muted}},
                                                                               Text{.text = std::move(value), .style = {.weight = 600}, .maxLines = 2}}}}}}};
  };
  Nodes facts{fact("person", "Opened by", valueOrDash(s.openedByName)), fact("schedule", "Opened", longStamp(s.openedAt)),
              fact("event_available", "Closed", s.closedAt ? longStamp(*s.closedAt) : "Still open"),
              fact("timer", "Duration", _formatDuration(std::chrono::duration_cast<std::chrono::seconds>(end - s.openedAt)))};
  if (s.closedByName && !s.closedByName->empty()) facts.push_back(fact("person_off", "Closed by", *s.closedByName));

  struct Figure {
    std::string icon, label, value;
  };
  const auto money = [](double v) { return PriceFormatter::format(v); };
  std::vector<Figure> figures{
      {"receipt_long", "Orders", std::to_string(orderCount)},
      {"trending_up", "Gross sales", money(s.totalSales)},
      {"payments", "Net sales", money(s.netSales)},
      {"sell", "Discounts", money(s.totalDiscounts)},
      {"percent", "Tax", money(s.totalTax)},
      {"reply", "Refunds (" + std::to_string(s.refundCount) + ")", money(s.totalRefunds)},
      {"block", "Voided orders", std::to_string(s.voidCount)},
      {"money", "Cash sales", money(s.totalCashSales)},
      {"credit_card", "Card sales", money(s.totalCardSales)},
      {"smartphone", "Mobile money", money(s.totalMobileMoneySales)},
      {"more_horiz", "Other payments", money(s.totalOtherSales)},
      {"savings", "Opening cash", money(s.openingCash)},
      {"lock", "Closing cash", s.closingCash ? money(*s.closingCash) : "\u2014"},
      {"calculate", "Expected cash", money(s.expectedCash)},
      {"balance", "Variance", s.variance ? money(*s.variance) : "\u2014"},
  };
  // The figures and the colour are captured by value, because the builder needs the available
  // width and can run after this function has returned and its locals are gone.
  Node grid = LayoutBuilder{.builder = [figures, muted](BuildContext&, const Constraints& constraints) -> Node {
    const int columns = constraints.maxWidth >= 600 ? 4 : 2;
    // The gaps between columns are taken off before dividing, so a full row fits exactly: at 600
    // wide, (600 - 36) / 4 = 141 for each cell, and at 400 wide, (400 - 12) / 2 = 194. The 12 must
    // match the Wrap's spacing below, or the last cell would drop to the next row.
    const double width = (constraints.maxWidth - 12.0 * (columns - 1)) / columns;
    Nodes cells;
    for (const auto& f : figures) {
      cells.push_back(Box{.width = width,
                          .child = Row{.gap = 8, .children = {Icon{.name = f.icon, .size = 18, .color = muted},
                                                              Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                       .children = {Text{.text = f.label, .style = {.size = 11, .color = muted}, .maxLines = 1},
                                                                                                    Text{.text = f.value, .style = {.weight = 700}, .maxLines = 1}}}}}}});
    }
    return Wrap{.spacing = 12, .runSpacing = 14, .children = std::move(cells)};
  }};
  Nodes body{Row{.gap = 12,
                 .children = {Icon{.name = "point_of_sale", .size = 28},
                              Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = s.sessionNumber.empty() ? "POS session" : s.sessionNumber,
                                                                         .style = {.size = 17, .weight = 700}},
                                                                    Text{.text = registerLine, .style = {.size = 13, .color = muted}}}}},
                              badge(sessionStatusLabel(s), sessionColour(s.status))}},
             Wrap{.spacing = 12, .runSpacing = 10, .children = std::move(facts)},
             Divider{},
             std::move(grid)};
  Nodes notes;
  if (!trimView(s.notes).empty()) notes.push_back(Text{.text = "Opening note: " + trimText(s.notes), .style = {.size = 13}});
  if (!trimView(s.closingNotes).empty()) notes.push_back(Text{.text = "Closing note: " + trimText(s.closingNotes), .style = {.size = 13}});
  if (!notes.empty()) body.push_back(Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(notes)});
  // Without an id there is no report to address, so the button is left out. The id is copied into
  // the handler, which does not depend on the session object after this call.
  if (own.id) {
    const std::int64_t id = *own.id;
    body.push_back(Align{.alignment = alignment::centerRight,
                         .child = Button{.key = "view-z-report", .label = "View Z-report", .icon = "summarize",
                                         .variant = ButtonVariant::outlined, .onPressed = [&context, id] {
                                           if (auto* page = context.find<RoutePageInfo>(); page && page->router) {
                                             // push() gives a task and the button's handler is a
                                             // plain function that cannot await it, so the task is
                                             // spawned to run by itself. If no page or router is
                                             // found, pressing does nothing.
                                             async::spawn(page->router->push("/pos/session/z-report?sessionId=" + std::to_string(id)));
                                           }
                                         }}});
  }
  return TavrinSectionCard{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(body)}};
}

// Builds the summary row for each order and adds the chips, lines and amounts only while the card
// is open. The open state is kept in expanded_ under the card's key, so it lasts across rebuilds
// and several cards can be open at once.
ui::Node SessionOrdersScreen::orderCard(ui::BuildContext& context, const SessionOrder& so) {
  using namespace ui;
  const Order& o = so.order;
  const Color muted = context.theme().colors.onSurfaceVariant;
  const Color tone = orderColour(so);
  const std::string title = o.orderNumber.empty() ? "Order #" + std::to_string(o.id) : o.orderNumber;
  // The key joins the title and the session order's id, or the order's own id when that is absent:
  // order "A17" with id 5 gives "A17-5". It has to come out the same on every build, since it both
  // names the widget and looks up the open state.
  const std::string key = title + "-" + std::to_string(so.id.value_or(o.id));
  const bool open = expanded_.count(key) > 0;
  std::vector<std::string> names;
  for (const auto& line : o.items) names.push_back(line.productName);
  Nodes meta{badge(_orderStatusLabel(so), tone), Text{.text = formatLocalMonthDay(o.createdAt) + " \u2022 " + formatLocalClock(o.createdAt),
                                                      .style = {.size = 12, .color = muted}}};
  // The customer is added only when there is a name, so the meta line has no empty entry.
  if (const std::string customer = customerName(o); !trimView(customer).empty()) {
    meta.push_back(Text{.text = customer, .style = {.size = 12, .color = muted}});
  }
  Nodes column{Row{.gap = 12,
                   .children = {Box{.width = 36, .height = 36, .alignment = alignment::center, .color = tone.withOpacity(0.12),
                                    .radius = BorderRadius::all(8), .child = Icon{.name = "receipt", .size = 18, .color = tone}},
                                Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = title, .style = {.weight = 700}},
                                                                      ItemPreview{.items = names},
                                                                      Wrap{.spacing = 8, .runSpacing = 4, .children = std::move(meta)}}}},
                                Text{.text = PriceFormatter::format(so.orderTotal), .style = {.size = 15, .weight = 700, .color = kBlue}}}}};
  if (open) {
    const auto chip = [](std::string icon, std::string text, Color colour = kSlate) -> Node {
      return Box{.padding = EdgeInsets::symmetric(8, 4), .color = colour.withOpacity(0.1), .radius = BorderRadius::all(8),
                 .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                              .children = {Icon{.name = std::move(icon), .size = 14, .color = colour},
                                           Text{.text = std::move(text), .style = {.size = 12, .color = colour}}}}};
    };
    Nodes chips;
    if (const std::string payment = _paymentLabel(so); !payment.empty()) chips.push_back(chip("payments", payment));
    chips.push_back(chip("verified", _humanize(paymentStatusName(o.paymentStatus))));
    if (o.cashierName && !trimView(*o.cashierName).empty()) chips.push_back(chip("person", trimText(*o.cashierName)));
    if (o.receiptNumber && !o.receiptNumber->empty()) chips.push_back(chip("confirmation_number", "Receipt " + *o.receiptNumber));
    if (so.isVoid) chips.push_back(chip("block", "Voided", kRed));
    if (so.isRefunded) chips.push_back(chip("reply", "Refunded", kAmber));
    column.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)});
    // An order can arrive without its lines; the card says so and still shows the amounts below,
    // which come from the order and not from its lines.
    if (o.items.empty()) {
      column.push_back(Text{.text = "No item details were returned for this order.", .style = {.size = 13, .color = muted}});
    } else {
      // Decided once for the order and used for all its lines, so the totals in one card are never
      // a mix of with and without tax.
      const bool addTax = _lineTotalsExcludeTax(o);
      for (const auto& line : o.items) column.push_back(lineRow(context, line, addTax));
    }
    column.push_back(Divider{});
    column.push_back(amountRow("Subtotal", o.subtotal));
    // The discount is held as a positive amount and negated for display, so 2.00 is shown as a
    // deduction from the subtotal.
    if (o.discount != 0) column.push_back(amountRow("Order discount", -o.discount, kAmber));
    column.push_back(amountRow("Tax", o.tax));
    column.push_back(amountRow("Total", so.orderTotal, std::nullopt, true));
    column.push_back(amountRow("Paid", o.paidAmount));
    // The amounts are doubles, so a paid order can leave a tiny remainder; half a hundredth is the
    // margin that hides it. With a total of 20.00 and 19.50 paid, the 0.50 left is shown, while an
    // overpaid order gives a negative difference and no row.
    if (o.total - o.paidAmount > 0.005) column.push_back(amountRow("Balance due", o.total - o.paidAmount, kAmber));
    if (o.changeAmount > 0) column.push_back(amountRow("Change", o.changeAmount));
    if (o.notes && !trimView(*o.notes).empty()) {
      column.push_back(Text{.text = "Order note", .style = {.size = 12, .weight = 700}});
      column.push_back(Text{.text = trimText(*o.notes), .style = {.size = 13}});
    }
  }
  return Tappable{.key = Key("order-" + key),
                  .onTap = [this, key] {
                    setState([&] {
                      // erase() returns how many keys it removed, so 0 means the card was closed
                      // and its key is added; otherwise the removal has already closed it. The key
                      // is captured by value because the tap comes long after this build.
                      if (!expanded_.erase(key)) expanded_.insert(key);
                    });
                  },
                  .label = title,
                  .child = TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .children = std::move(column)},
                                             .padding = EdgeInsets::all(14)}};
}

// Handles the orders' states in turn before dereferencing the snapshot: first load, failure, no
// value. Only after these checks does the page use *orders.valueOrNull().
ui::Node SessionOrdersScreen::content(ui::BuildContext& context, const POSSession& session) {
  using namespace ui;
  const auto& orders = watch(posSessionOrdersProvider(props().sessionId));
  // Loading alone does not bring back the spinner: while a value is held, a reload leaves the
  // present orders on the page.
  if (orders.isLoading() && !orders.hasValue()) return LoadingWidget{};
  // Tested before the value, so a failure takes the place of the list even if an earlier snapshot
  // is still held.
  if (orders.hasError()) return pageError(failureText(orders.error()), [this] { _refresh(); });
  if (!orders.valueOrNull()) return LoadingWidget{};
  const SessionOrdersSnapshot& snapshot = *orders.valueOrNull();
  // The snapshot's session is preferred for the figures, so they belong to the same load as the
  // orders listed below. The session from build() stands in when the snapshot has none.
  Nodes children{overview(context, snapshot.session.value_or(session), session, snapshot.orders.size())};
  if (snapshot.isOffline) {
    children.push_back(Box{.padding = EdgeInsets::all(12), .color = kAmber.withOpacity(0.1), .radius = BorderRadius::all(10),
                           .child = Row{.gap = 8, .children = {Icon{.name = "cloud_off", .size = 18, .color = kAmber},
                                                               Expanded{.child = Text{.text = "Offline snapshot: showing orders saved on this device.",
                                                                                      .style = {.size = 13, .color = kAmber}}}}}});
  }
  children.push_back(Text{.text = "Orders in this session", .style = {.size = 16, .weight = 700}});
  children.push_back(TextField{.key = "order-search", .controller = &search_, .hint = "Search order, customer, cashier, or payment",
                               .suffix = searchText_.empty() ? Node{}
                                                             : Node{IconButton{.icon = "close",
                                                                               .onPressed = [this] {
                                                                                 // The field shows search_, while the filter reads
                                                                                 // searchText_, so both are emptied; clearing just
                                                                                 // one could leave the list filtered by text that is
                                                                                 // no longer visible.
                                                                                 search_.clear();
                                                                                 setState([&] { searchText_.clear(); });
                                                                               },
                                                                               .tooltip = "Clear search"}},
                               .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }});
  std::map<std::string, int> labels;
  // Counts run over all orders, before search and status are applied, so the numbers on the chips
  // stay the same while the user filters. The map also puts the chips in alphabetical order.
  for (const auto& order : snapshot.orders) ++labels[_orderStatusLabel(order)];
  // With a single label a filter would not narrow anything, so the chips appear only from two
  // different labels on.
  if (labels.size() > 1) {
    Nodes chips{Chip{.key = "status-all", .label = "All (" + std::to_string(snapshot.orders.size()) + ")", .selected = !status_,
                     .onPressed = [this] { setState([&] { status_.reset(); }); }}};
    for (const auto& [label, count] : labels) {
      // The handler takes its own copy of the label, because the map it comes from ends with this
      // function.
      chips.push_back(Chip{.key = Key("status-" + label), .label = label + " (" + std::to_string(count) + ")",
                           .selected = status_ == label, .onPressed = [this, l = label] { setState([&] { status_ = l; }); }});
    }
    children.push_back(TavrinHorizontalScroller{.children = std::move(chips)});
  }
  Nodes cards;
  for (const auto& order : snapshot.orders) {
    if (passes(order, status_, searchText_)) cards.push_back(orderCard(context, order));
  }
  // The two empty cases are kept apart: a session with no orders at all is tested first, and only
  // then a list that the search or status has emptied.
  if (snapshot.orders.empty()) {
    children.push_back(EmptyStateWidget{.icon = "receipt", .title = "No orders in this session",
                                        .message = "Orders linked to this till session will appear here."});
  } else if (cards.empty()) {
    children.push_back(EmptyStateWidget{.icon = "search_off", .title = "No matching orders", .message = "Try another search or order status."});
  } else {
    children.push_back(Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cards)});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)};
}

// The session is chosen in a fixed order: the loaded one, then the one handed over in the props,
// then an error, then the spinner. A handed-over session therefore lets the page appear at once
// and also keeps it up if loading the session fails. The orders are watched only from content(),
// so they are not requested here until there is a session to show.
ui::Node SessionOrdersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& session = watch(sessionByIdProvider(props().sessionId));
  Node body;
  if (const POSSession* loaded = session.valueOrNull()) {
    body = content(context, *loaded);
  } else if (props().session) {
    body = content(context, *props().session);
  } else if (session.hasError()) {
    body = pageError(failureText(session.error()), [this] { _refresh(); });
  } else {
    body = LoadingWidget{};
  }
  // Only what exceeds 16 is added as padding: 24 - 16 = 8 on each side from a width of 900, and 0
  // below that.
  const double side = context.metrics().size.width >= 900 ? 24 : 16;
  return TavrinPageScaffold{
      .child = Box{.padding = EdgeInsets::symmetric(side - 16, 0),
                       .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .children = {TavrinPageHeader{.icon = "receipt_long", .title = "Session orders",
                                                                     .actions = {WorkspaceRefreshButton{.tooltip = "Refresh orders",
                                                                                                        .onPressed = [this] { _refresh(); }}}},
                                                    std::move(body)}}},
      .onRefresh = [this] { _refresh(); }};
}
