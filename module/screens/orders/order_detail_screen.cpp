/*
 * Shows one sale as a page of cards: a header with status, actions and money tiles, then the lines
 * sold, the payment and the details. Build watches the sale by its id and falls back to the copy
 * handed over at opening, and the section builders turn that one Order into widgets. The action
 * bar asks order_detail which actions the sale allows, and a press starts a coroutine. Those that
 * write or print go through run, which holds busy_ so that one such task runs at a time. After a
 * change the sale and the orders list are read again, so the page redraws from fresh data rather
 * than from an edited copy.
 */
#include "screens/orders/order_detail_screen.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/status_word.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/receipt_design_providers.hpp"
#include "providers/tenant_read.hpp"
#include "screens/orders/order_receipt.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/detail_page.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/share_link_sheet.hpp"
#include "ui/action_bar.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using OrderAction = order_detail::Action;

// Builds the page from a request holding an id, a whole Order or both. The Order is copied into
// the props, so the page can draw it at once while the provider, keyed by the id, is still
// loading. A request without an id gives 0.
const ScreenRegistration<OrderDetailScreen> kOrderDetailScreen{
    ScreenModule::orders, [](const ScreenRequest& request) -> Node {
      const Order* order = request.get<Order>("order");
      return view<OrderDetailScreen>(OrderDetailProps{.orderId = request.id("orderId").value_or(0),
                                                      .order = order ? std::optional<Order>(*order) : std::nullopt});
    }};

using tones::kGreen;
using tones::kAmber;
using tones::kRed;

// The wording of a status chip and the key handed to the heading row as its chipStatus. They are
// separate because several statuses share one key.
struct OrderDetailScreenStatusChip {
  const char* label;
  const char* key;
};

// Processing shares the "pending" key and refunded uses "draft", so only the label tells pending
// and processing apart. The header passes the label through statusLabel together with the order's
// unknownStatus.
OrderDetailScreenStatusChip orderDetailScreenStatusChip(OrderStatus status) {
  switch (status) {
    case OrderStatus::pending: return {"Pending", "pending"};
    case OrderStatus::processing: return {"Processing", "pending"};
    case OrderStatus::completed: return {"Completed", "paid"};
    case OrderStatus::cancelled: return {"Cancelled", "cancelled"};
    case OrderStatus::refunded: return {"Refunded", "draft"};
  }
  // Reached only by a value outside the listed enumerators. The switch has no default, which lets
  // a compiler warn when a new status is added without a case.
  return {"Pending", "pending"};
}

// Both "Mark complete" and "Cancel sale" depend on this test, so widening it to another status
// offers both actions there.
bool open(const Order& order) { return order.status == OrderStatus::pending || order.status == OrderStatus::processing; }

// A negative amount as "-" and the formatted absolute value.
std::string signedMoney(double amount) {
  return amount < 0 ? "-" + PriceFormatter::format(std::fabs(amount)) : PriceFormatter::format(amount);
}

// The label column is fixed at 110 wide so that the values of consecutive rows line up. Without a
// tone the value takes the theme's normal text colour.
Node row(BuildContext& context, const std::string& label, const std::string& value, std::optional<Color> tone = std::nullopt) {
  const Theme& theme = context.theme();
  return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {SizedBox{.width = 110.0, .child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                          Expanded{.child = Text{.text = value, .style = {.size = 13, .weight = 700, .color = tone.value_or(theme.colors.onSurface)}}}}};
}

// The label expands and so pushes the value to the right edge. Without a tone the style's colour
// is left untouched, and large is meant for the closing total.
Node orderDetailScreenTotalRow(const std::string& label, const std::string& value, std::optional<Color> tone = std::nullopt, bool large = false) {
  const double size = large ? 16 : 13;
  const int weight = large ? 700 : 500;
  TextStyle style{.size = size, .weight = weight};
  if (tone) style.color = *tone;
  return Row{.children = {Expanded{.child = Text{.text = label, .style = style}}, Text{.text = value, .style = style}}};
}

// Builds one row per item, then a divider and the totals. A sale without items gets a sentence in
// place of the rows but still shows its subtotal and total.
Node itemsSection(BuildContext& context, const Order& order) {
  const Theme& theme = context.theme();
  Nodes lines;
  if (order.items.empty()) {
    lines.push_back(Text{.text = "No lines on this sale.", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  for (const auto& item : order.items) {
    // The detail text grows only by the parts that apply. An item of quantity 2 with a discount
    // and no tax reads as "2 x", the unit price, then " - discount" and its amount. A missing,
    // zero or negative discount or tax adds nothing.
    std::string detail = item.quantityText() + " x " + PriceFormatter::format(item.unitPrice);
    if (item.discount && *item.discount > 0) detail += " - discount " + PriceFormatter::format(*item.discount);
    if (item.tax && *item.tax > 0) {
      // A tax name that is missing or only spaces is replaced by "tax", so the amount never stands
      // without a word before it.
      const std::string name = item.taxName && !trimText(*item.taxName).empty() ? *item.taxName : "tax";
      detail += " - " + name + " " + PriceFormatter::format(*item.tax);
    }
    Nodes texts{Text{.text = item.productName, .style = {.size = 14, .weight = 700}},
                Text{.text = detail, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    if (item.notes && !trimText(*item.notes).empty()) {
      texts.push_back(Text{.text = *item.notes, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    lines.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Box{.padding = EdgeInsets::symmetric(8, 4), .color = theme.colors.primary.withOpacity(0.1),
                                         .radius = BorderRadius::all(8),
                                         .child = Text{.text = item.quantityText(), .style = {.size = 12, .weight = 700, .color = theme.colors.primary}}},
                                     Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                     Text{.text = PriceFormatter::format(item.totalPrice), .style = {.size = 14, .weight = 700}}}});
  }
  lines.push_back(Divider{});
  // Subtotal, tax, delivery and total are taken from the order as stored. Nothing here adds up the
  // lines, so the figures agree only as far as the order itself does.
  lines.push_back(orderDetailScreenTotalRow("Subtotal", signedMoney(order.subtotal)));
  // The discount is held as a positive amount and negated for display, so a discount of 5 shows
  // with a leading minus.
  if (order.discount > 0) lines.push_back(orderDetailScreenTotalRow("Discount", signedMoney(-order.discount), kRed));
  if (order.tax > 0) lines.push_back(orderDetailScreenTotalRow("Tax", signedMoney(order.tax)));
  if (order.deliveryFee && *order.deliveryFee > 0) lines.push_back(orderDetailScreenTotalRow("Delivery", signedMoney(*order.deliveryFee)));
  lines.push_back(orderDetailScreenTotalRow("Total", signedMoney(order.total), std::nullopt, true));
  return DetailSection{.key = "order-items", .title = "What was sold", .subtitle = order_detail::lineCountText(order.items.size()),
                       .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(lines)}};
}

// Status, method and paid are shown for every sale, even when nothing has been paid. Tendered,
// change and balance due appear only above zero, so a sale settled exactly has no empty money
// rows.
Node paymentSection(BuildContext& context, const Order& order) {
  Nodes rows{row(context, "Status", statusLabel(order_detail::paymentStatusLabel(order.paymentStatus), order.unknownPaymentStatus)),
             row(context, "Method", order_detail::paymentMethodLabel(order))};
  if (order.tenderedAmount && *order.tenderedAmount > 0) rows.push_back(row(context, "Tendered", PriceFormatter::format(*order.tenderedAmount)));
  rows.push_back(row(context, "Paid", PriceFormatter::format(order.paidAmount)));
  if (order.changeAmount > 0) rows.push_back(row(context, "Change", PriceFormatter::format(order.changeAmount)));
  const double due = order_detail::balanceDue(order);
  if (due > 0) rows.push_back(row(context, "Balance due", PriceFormatter::format(due), kAmber));
  return DetailSection{.key = "order-payment", .title = "Payment",
                       .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(rows)}};
}

Node detailsSection(BuildContext& context, const Order& order) {
  Nodes rows;
  // Adds a row only when the value holds something other than spaces. Optional fields go through
  // here, while rows that must appear are pushed directly.
  auto add = [&](const char* label, const std::optional<std::string>& value) {
    if (value && !trimText(*value).empty()) rows.push_back(row(context, label, *value));
  };
  rows.push_back(row(context, "Sale number", order.orderNumber));
  add("Receipt", order.receiptNumber);
  rows.push_back(row(context, "Type", order_detail::orderTypeLabel(order.orderType)));
  rows.push_back(row(context, "Date", order_detail::dateText(order.createdAt)));
  if (order.completedAt) rows.push_back(row(context, "Completed", order_detail::dateText(order.completedAt)));
  add("Sold by", order.cashierName);
  if (order.customer) {
    rows.push_back(row(context, "Customer", order.customer->fullName()));
    // The phone is a plain string on the customer, so an empty one is turned into nullopt to suit
    // add, which then leaves the row out.
    add("Phone", order.customer->phone.empty() ? std::nullopt : std::optional<std::string>(order.customer->phone));
  }
  add("Table", order.tableNumber);
  add("Deliver to", order.deliveryAddress);
  // The fiscal row is left out when the status is blank or "not_required". Otherwise the invoice
  // number is preferred, and the status stands in until there is one.
  const std::string fiscal = trimText(order.mraEisStatus);
  if (!fiscal.empty() && fiscal != "not_required") {
    std::string shown = order.mraEisInvoiceNumber && !order.mraEisInvoiceNumber->empty() ? *order.mraEisInvoiceNumber : order.mraEisStatus;
    // Underscores become spaces only when the status is shown, so a status such as "not_sent"
    // would read "not sent". An invoice number must keep its characters exactly.
    if (!(order.mraEisInvoiceNumber && !order.mraEisInvoiceNumber->empty())) std::replace(shown.begin(), shown.end(), '_', ' ');
    rows.push_back(row(context, "MRA", shown));
  }
  add("Notes", order.notes);
  return DetailSection{.key = "order-details", .title = "Details",
                       .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(rows)}};
}

}  // namespace

std::string orderRoute(std::int64_t orderId) { return "/sales/orders/" + std::to_string(orderId); }

// Reads one sale per id. Whoever wants it read again must invalidate it with the same id the page
// watches, props().orderId, as _reload and _updateStatus do. With autoDispose a sale's entry is
// dropped once nothing listens to it.
const state::FutureProviderFamily<Order, std::int64_t> orderDetailProvider{
    TenantReadOf<orderRepositoryProvider, &OrderRepository::getOrder>{}, {.name = "orderDetail", .autoDispose = true}};

namespace order_detail {

// Gives each action its label and three flags: primary, destructive and disabled while busy. The
// last is set for the four actions that actionBar starts through run. Sending the link and opening
// the customer stay pressable during a task, so an action newly routed through run needs the flag
// as well.
ActionFace faceOf(OrderAction action) {
  switch (action) {
    case OrderAction::markComplete: return {"Mark complete", true, false, true};
    case OrderAction::receipt: return {"Receipt", true, false, true};
    case OrderAction::sendReceiptLink: return {"Send receipt link", false, false, false};
    case OrderAction::invoice: return {"Invoice", false, false, true};
    case OrderAction::openCustomer: return {"Open customer", false, false, false};
    case OrderAction::cancelSale: return {"Cancel sale", false, true, true};
  }
  return {"", false, false, false};
}

// The order of the pushes is the order of the buttons. A pending, unpaid sale with a customer id,
// seen by someone who may cancel, gives mark complete, open customer, cancel sale. A completed
// sale can give four: receipt, receipt link, invoice, open customer. A cancelled or refunded sale
// offers the customer at most.
std::vector<OrderAction> actionsFor(const Order& order, bool mayCancel) {
  std::vector<OrderAction> actions;
  const bool completed = order.status == OrderStatus::completed;
  if (open(order)) actions.push_back(OrderAction::markComplete);
  if (completed) actions.push_back(OrderAction::receipt);
  if (completed && !order.shareUrl.empty()) actions.push_back(OrderAction::sendReceiptLink);
  // The header marks a sale with a negative id as waiting for sync. Invoicing sends the id to the
  // repository, so it is offered only for a positive one.
  if (completed && order.id > 0) actions.push_back(OrderAction::invoice);
  if (order.customer && order.customer->id) actions.push_back(OrderAction::openCustomer);
  // Only a payment status of paid rules out cancelling here. A partly paid sale can still be
  // cancelled, and _cancel then names the amount already paid in its question.
  if (open(order) && order.paymentStatus != PaymentStatus::paid && mayCancel) actions.push_back(OrderAction::cancelSale);
  return actions;
}

std::string orderTypeLabel(OrderType type) {
  switch (type) {
    case OrderType::dineIn: return "Dine in";
    case OrderType::takeaway: return "Takeaway";
    case OrderType::delivery: return "Delivery";
    case OrderType::service: return "Service";
  }
  return "Dine in";
}

// A payment method name that is not blank wins, trimmed. Next comes the code: four known codes
// have their own wording, and another has its underscores replaced, so "bank_transfer" gives "bank
// transfer" in lower case. With neither, the label is "-", so the row and the tile that show it
// are not blank.
std::string paymentMethodLabel(const Order& order) {
  if (order.paymentMethodName) {
    const std::string name = trimText(*order.paymentMethodName);
    if (!name.empty()) return name;
  }
  if (!order.paymentMethod || order.paymentMethod->empty()) return "-";
  const std::string& code = *order.paymentMethod;
  if (code == "cash") return "Cash";
  if (code == "card") return "Card";
  if (code == "mobile_money") return "Mobile money";
  if (code == "credit") return "On credit";
  std::string words = code;
  std::replace(words.begin(), words.end(), '_', ' ');
  return words;
}

std::string paymentStatusLabel(PaymentStatus status) {
  switch (status) {
    case PaymentStatus::paid: return "Paid";
    case PaymentStatus::partiallyPaid: return "Part paid";
    case PaymentStatus::pending: return "Not paid";
    case PaymentStatus::refunded: return "Refunded";
  }
  // A value outside the enumerators reads as not paid, so it is not mistaken for a settled sale.
  return "Not paid";
}

std::string lineCountText(std::size_t lines) { return countText(lines, "line"); }

std::string dateText(std::optional<Timestamp> at) { return detail_page::dayMonthYearTimeText(at); }

// Never negative: a total of 100 with 30 paid gives 70, and with 120 paid gives 0. The header
// tile, the payment section and the completion question all use this figure, so they cannot
// disagree.
double balanceDue(const Order& order) { return std::max(0.0, order.total - order.paidAmount); }

}  // namespace order_detail

// ---- actions ----

void OrderDetailScreen::run(async::Task<void> task, const char* what) {
  // The buttons are already disabled while busy, but a press can arrive before the redraw, so the
  // flag is tested here as well and the second task is not spawned. The callback given to spawnFor
  // lowers the flag again.
  if (busy_) return;
  setState([&] { busy_ = true; });
  ui::spawnFor(*this, std::move(task), [this] { setState([&] { busy_ = false; }); }, what);
}

// The strings are taken by value because the coroutine is suspended while the dialog is open and
// needs its own copies. Callers go ahead only on true.
async::Task<bool> OrderDetailScreen::ask(std::string title, std::string message, std::string keep, std::string confirm, bool destructive) {
  co_return co_await askToConfirm(context(), "order-ask", std::move(title), std::move(message), std::move(keep), std::move(confirm),
                                  destructive);
}

// Shared last step of completing and cancelling. The notifier is held by a shared pointer for the
// length of the call, so it outlives the wait even if its provider lets go of it. The order is a
// copy for the same reason.
async::Task<void> OrderDetailScreen::_updateStatus(Order order, std::string status) {
  const auto alive = lifetime();
  auto notifier = std::static_pointer_cast<OrdersNotifier>(read(ordersProvider.notifier()).shared_from_this());
  // Worked out before the status is moved into the call below, since the string can't be relied on
  // afterwards.
  const bool cancelling = status == "cancelled";
  const WriteFailure failed = co_await notifier->updateOrderStatus(order.id, std::move(status));
  // The page may have been closed during the wait. Its context and state must not be touched then,
  // so this check comes before any message or reload, as after the other waits here.
  if (!alive.alive()) co_return;
  if (!failed.failure) {
    AppSnackBar::showSuccess(context(), cancelling ? "Sale cancelled" : "Sale completed");
    _reload();
    co_return;
  }
  const std::string text = failed.message.value_or("");
  AppSnackBar::showError(context(), text.empty() ? "The sale could not be updated." : text);
  // Perhaps changed, or refused as the sale moved on meanwhile: the sale as the server holds it.
  if (failed.leavesPageStale()) containerOf(context()).invalidate(orderDetailProvider(props().orderId));
}

// A sale marked paid is completed without a question. Otherwise the user confirms first: with 100
// due in total and 30 paid, the message names 70. When nothing is due but the status still isn't
// paid, the second wording is used, as an amount of zero would make no sense.
async::Task<void> OrderDetailScreen::_markComplete(Order order) {
  const auto alive = lifetime();
  if (order.paymentStatus != PaymentStatus::paid) {
    const double due = order_detail::balanceDue(order);
    const std::string message = due > 0 ? "This sale is not paid in full: " + PriceFormatter::format(due) + " is still due. Complete it anyway?"
                                        : "This sale is not marked as paid. Complete it anyway?";
    const bool yes = co_await ask("Complete " + order.orderNumber + "?", message, "Not now", "Mark complete", false);
    if (!alive.alive() || !yes) co_return;
  }
  // Awaited inside the same task, so busy_ stays up from the question until the update has
  // finished.
  co_await _updateStatus(std::move(order), "completed");
}

// Asks every time, unlike completing, and mentions money already paid when there is some.
// Dismissing the question changes nothing.
async::Task<void> OrderDetailScreen::_cancel(Order order) {
  const auto alive = lifetime();
  std::string message = "The sale is cancelled and anything it took out of stock is put back. This cannot be undone.";
  if (order.paidAmount > 0) {
    message += " " + PriceFormatter::format(order.paidAmount) + " has already been paid on this sale.";
  }
  const bool yes = co_await ask("Cancel " + order.orderNumber + "?", message, "Keep the sale", "Cancel sale", true);
  if (!alive.alive() || !yes) co_return;
  co_await _updateStatus(std::move(order), "cancelled");
}

// Asks the repository for the sale's invoice and opens that invoice's page. The outcome is carried
// out of the try in three locals, so that the page's lifetime is checked once, for success and
// failure alike, before anything is shown.
async::Task<void> OrderDetailScreen::_generateInvoice(Order order) {
  const auto alive = lifetime();
  auto repository = read(orderRepositoryProvider);
  std::optional<Invoice> invoice;
  std::string failure;
  bool stale = false;
  try {
    invoice = co_await repository->generateInvoice(order.id);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    // Must stay inside the handler: std::current_exception returns null once the handler has been
    // left.
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive.alive()) co_return;
  // No invoice here means the call threw, so failure holds the text to show.
  if (!invoice) {
    AppSnackBar::showError(context(), failure);
    // Perhaps made: the sale read again shows its invoice; pressed again, it goes under the same key.
    if (stale) _reload();
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Invoice " + invoice->invoiceNumber + " is ready");
  // The push is spawned rather than awaited, so this task ends, and busy_ with it, without waiting
  // on the navigation. Without a router only the message appears.
  if (auto* router = routerOf(context())) async::spawn(router->push("/sales/invoices/" + std::to_string(invoice->id)), "invoice detail");
}

// Loads the receipt configuration, builds the receipt, asks for a designed PDF and hands both to
// the print service. An exception at any of these steps ends in one message, and the sale itself
// is not written to.
async::Task<void> OrderDetailScreen::_openReceipt(Order order) {
  const auto alive = lifetime();
  state::Container& container = containerOf(context());
  auto documents = read(documentsRepositoryProvider);
  std::string failure;
  PrintResult result;
  try {
    // Comes before currentSources, which reads from the same container. Swapping the two would
    // build the receipt from whatever was there before loading.
    co_await terminal_receipts::ensureReceiptConfigLoaded(container);
    if (!alive.alive()) co_return;
    const ReceiptSources sources = terminal_receipts::currentSources(container, std::nullopt);
    const Receipt receipt = order_receipt::buildReceipt(order, sources);
    // The last argument is false when the device is known to be offline. The result may be empty,
    // and it is passed on to the printer as it is.
    std::optional<std::string> pdf =
        co_await order_receipt::designedPdf(*documents, order, receipt, !ConnectivityService::instance().knownOffline());
    if (!alive.alive()) co_return;
    // The context is passed as a bare pointer, valid only as long as the page is. The lifetime
    // handle goes with it so that the holder can check before using it.
    PrintContext where{.alive = alive, .context = &context()};
    result = co_await PrintService::instance().printReceipt(where, receipt, std::nullopt, std::move(pdf));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // Repeated outside the try because an exception skips the checks inside and lands here directly.
  if (!alive.alive()) co_return;
  // A thrown failure is tested first, since result is then still in its initial state and says
  // nothing about printing. An unsuccessful print reported with kScreenClosed shows no message.
  if (!failure.empty()) {
    AppSnackBar::showError(context(), "Could not open the receipt: " + failure);
  } else if (!result.success && result.error != PrintService::kScreenClosed) {
    const std::string reason = result.error.value_or("");
    AppSnackBar::showError(context(), "Receipt not printed" + (reason.empty() ? std::string() : ": " + reason));
  }
}

// Refreshes both places that hold the sale: the detail by invalidating it, the orders list by
// loading it again. Dropping the second would leave the list showing the old status after a
// change. The page's refresh and retry also come here.
void OrderDetailScreen::_reload() {
  containerOf(context()).invalidate(orderDetailProvider(props().orderId));
  ui::spawnFor(*this, read(ordersProvider.notifier()).loadOrders(OrdersLoad{}), "orders after a sale changed");
}

void OrderDetailScreen::sendReceiptLink(const Order& order) {
  // The receipt number may be missing or empty, in which case the order number identifies the sale
  // in the message.
  const std::string number = order.receiptNumber && !order.receiptNumber->empty() ? *order.receiptNumber : order.orderNumber;
  const std::string message = "Your receipt " + number + " for " + PriceFormatter::format(order.total) + ":";
  // A walk-in sale has no customer, so the sheet opens with an empty email and phone.
  const std::string email = order.customer ? order.customer->email : "";
  const std::string phone = order.customer ? order.customer->phone : "";
  ui::spawnFor(*this, showShareLinkSheet(context(), email, message, phone, "Send receipt link", order.shareUrl), "receipt link");
}

void OrderDetailScreen::openCustomer(const Order& order) {
  // The action is offered only for a customer with an id, but both optionals are dereferenced
  // below, so the test is repeated here.
  if (!order.customer || !order.customer->id) return;
  if (auto* router = routerOf(context())) async::spawn(router->push("/customers/" + std::to_string(*order.customer->id)), "order customer");
}

// ---- pieces ----

Node OrderDetailScreen::actionBar(const Order& order) {
  // Watched rather than read, so the bar is rebuilt when the right to cancel changes.
  const bool mayCancel = watch(canProvider(AppAction::orderCancel));
  std::vector<ui::BarAction> actions;
  for (const OrderAction action : order_detail::actionsFor(order, mayCancel)) {
    const order_detail::ActionFace face = order_detail::faceOf(action);
    // Each handler captures the order by value. The press comes after this function has returned,
    // when the reference it was given may no longer be valid.
    std::function<void()> press;
    switch (action) {
      case OrderAction::markComplete: press = [this, order] { run(_markComplete(order), "complete sale"); }; break;
      case OrderAction::receipt: press = [this, order] { run(_openReceipt(order), "sale receipt"); }; break;
      case OrderAction::sendReceiptLink: press = [this, order] { sendReceiptLink(order); }; break;
      case OrderAction::invoice: press = [this, order] { run(_generateInvoice(order), "sale invoice"); }; break;
      case OrderAction::openCustomer: press = [this, order] { openCustomer(order); }; break;
      case OrderAction::cancelSale: press = [this, order] { run(_cancel(order), "cancel sale"); }; break;
    }
    // An empty handler leaves the button in its place without an action, so the bar doesn't shift
    // while a task runs.
    if (busy_ && face.disabledWhileBusy) press = {};
    actions.push_back(ui::BarAction{.label = face.label, .onPressed = std::move(press), .primary = face.primary, .destructive = face.destructive});
  }
  return ui::ActionBar{.key = "order-actions", .actions = std::move(actions), .maxVisible = 3, .alignment = ui::BarAlignment::end};
}

// Heading, progress line and actions go into one card, followed by three tiles. A sale without a
// customer is headed "Walk-in customer".
Node OrderDetailScreen::header(BuildContext& context, const Order& order) {
  const OrderDetailScreenStatusChip chip = orderDetailScreenStatusChip(order.status);
  std::string line = order_detail::dateText(order.createdAt) + " - " + order_detail::orderTypeLabel(order.orderType);
  if (order.cashierName && !order.cashierName->empty()) line += " - by " + *order.cashierName;
  Nodes card{detail_page::headingRow(context, {.name = order.customer ? order.customer->fullName() : "Walk-in customer",
                                                .line = line,
                                                .chipStatus = chip.key,
                                                .chipLabel = statusLabel(chip.label, order.unknownStatus),
                                                .pendingSync = order.id < 0})};
  if (busy_) card.push_back(LinearProgress{.key = "order-busy", .height = 2});
  card.push_back(actionBar(order));
  const double due = order_detail::balanceDue(order);
  // The third tile depends on the balance. With a total of 50 and 20 paid it shows 30 due in
  // amber; with nothing due it shows the change given, even when that is zero.
  KpiTile last = due > 0 ? KpiTile{.label = "Balance due", .value = PriceFormatter::format(due), .icon = "account_balance_wallet", .color = kAmber}
                       : KpiTile{.label = "Change given", .value = PriceFormatter::format(order.changeAmount), .icon = "currency_exchange"};
  return detail_page::header(context, "order", std::move(card),
                             {KpiTile{.label = "Total", .value = PriceFormatter::format(order.total), .icon = "receipt_long",
                                      .hint = order_detail::lineCountText(order.items.size())},
                              KpiTile{.label = "Paid", .value = PriceFormatter::format(order.paidAmount), .icon = "payments", .color = kGreen,
                                      .hint = order_detail::paymentMethodLabel(order)},
                              std::move(last)});
}

// From a width of 1000 the items take three fifths of the row, beside payment and details stacked
// in the other two. Below that the same three sections run in one column, items first.
Node OrderDetailScreen::body(BuildContext& context, const Order& order) {
  const double width = context.metrics().size.width;
  Node sections;
  if (width >= 1000) {
    sections = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.flex = 3, .child = itemsSection(context, order)},
                                Expanded{.flex = 2, .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                    .mainAxisSize = MainAxisSize::min,
                                                                    .children = {paymentSection(context, order), detailsSection(context, order)}}}}};
  } else {
    sections = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {itemsSection(context, order), paymentSection(context, order), detailsSection(context, order)}};
  }
  return detail_page::scrollBody(context, [this] { _reload(); }, {header(context, order), std::move(sections)});
}

Node OrderDetailScreen::build(BuildContext& context) {
  const auto& loaded = watch(orderDetailProvider(props().orderId));
  std::optional<Order> order;
  // A loaded value is used only while the provider reports no error. Otherwise the order from the
  // props is shown, if the page was opened with one.
  if (loaded.hasValue() && !loaded.hasError()) order = loaded.value();
  if (!order) order = props().order;
  // The placeholder appears only when there is no order from either source. It is told of a
  // failure only once loading has stopped, so a retry in progress isn't shown as failed.
  Node content = order ? body(context, *order)
                       : detail_page::placeholder("order", loaded.hasError() && !loaded.isLoading(), "Could not load this sale",
                                                  withoutExceptionPrefix(loaded.errorMessage()));
  // Until a sale is available the title is plain "Sale". The first callback reloads, and the
  // second closes the page, with the sales list as the route to fall back on.
  return detail_page::frame(context, "order", order ? order->orderNumber : "Sale", std::move(content), [this] { _reload(); },
                            [this] { closePageOr(this->context(), "/sales/orders"); });
}
