/*
 * Builds the details, receipts and invoices tabs of a purchase order as node trees, along with the
 * status colours, badges and line arithmetic they share. Nothing here keeps state: a call reads
 * the order or the async list it is given, returns a new tree and hands taps to the caller's
 * callbacks. Small helpers in the unnamed namespace supply rows, cards, figures and centred
 * messages, and the tabs assemble those. Money at order level is shown as the order carries it,
 * while the tax and net of a line are worked out here from quantity, cost and percentages.
 */
#include "screens/purchases/purchase_order_tabs.hpp"

#include "core/utils/number_format.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "ui/lists.hpp"

namespace {

using namespace ui;

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
// The neutral tone that the receipt, order and urgency colours fall back to. Invoice statuses fall
// back to red instead.
const Color kGrey = Color::rgb(0x6B7280);

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. Draft breaks out to the grey return at the end, which also gives a result for
// a value outside the enumerators.
Color goodsReceiptStatusColor(GoodsReceiptStatus status) {
  switch (status) {
    case GoodsReceiptStatus::received: return Color::rgb(0x3B82F6);
    case GoodsReceiptStatus::partial: return Color::rgb(0xF97316);
    case GoodsReceiptStatus::qualityCheck: return Color::rgb(0xA855F7);
    case GoodsReceiptStatus::completed: return kGreen;
    case GoodsReceiptStatus::rejected:
    case GoodsReceiptStatus::reversed: return kRed;
    case GoodsReceiptStatus::draft: break;
  }
  return kGrey;
}

// While a receipt waits to be sent, its number is not shown, whatever the field holds; the fixed
// text takes its place.
std::string goodsReceiptNumberText(const GoodsReceipt& receipt) {
  return receipt.waitingToSync() ? std::string("Not sent yet") : receipt.receiptNumber;
}

// Waiting to sync is tested first and hides the receipt's own status, so a completed receipt that
// is still waiting shows the amber badge and not the green one.
Node goodsReceiptStatusBadge(const GoodsReceipt& receipt) {
  if (receipt.waitingToSync()) return purchaseBadge("WAITING TO SYNC", Color::rgb(0xF59E0B));
  return purchaseBadge(upperAscii(receipt.statusLabel()), goodsReceiptStatusColor(receipt.status));
}

// Unlike the receipt and order colours, this one has a default: a status not named here, including
// one added later, comes out red without a compiler warning.
Color supplierInvoiceStatusColor(SupplierInvoiceStatus status) {
  switch (status) {
    case SupplierInvoiceStatus::pending: return Color::rgb(0xF97316);
    case SupplierInvoiceStatus::matched: return Color::rgb(0x3B82F6);
    case SupplierInvoiceStatus::partial: return kAmber;
    case SupplierInvoiceStatus::paid: return kGreen;
    default: break;
  }
  return kRed;
}

namespace {

// The instant becomes a local calendar day before it is formatted, so the date follows the
// device's time zone: 23:30 UTC on 4 March reads as 5 March at UTC+2.
std::string dayText(Timestamp at) { return rfqDayText(localDayOf(at)); }

// Joins the local day and a 12-hour clock time, so 14:05 local time ends in "02:05 PM" in the C
// locale. The day and the clock both have to use local time, or the two halves could disagree
// around midnight.
std::string dayTimeText(Timestamp at) {
  // to_time_t accepts only the system clock's own duration, so the timestamp is cast to it first;
  // the cast compiles whichever precision Timestamp has.
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(at));
  std::tm local{};
  // localtime_r fills the caller's struct, where localtime would return a shared buffer that
  // another call may overwrite.
  localtime_r(&t, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%I:%M %p", &local);
  return dayText(at) + " - " + clock;
}

// The plural starts at two: 1 gives "1 item" and 2 gives "2 items". Callers pass the number of
// lines, not the quantity on them.
std::string itemCount(std::size_t n) { return std::to_string(n) + " item" + (n >= 2 ? "s" : ""); }

// The expanded label takes the width left over, which pushes the value to the right edge whatever
// its length. This overload takes any node as the value, such as a badge.
Node infoRow(const Theme& theme, const std::string& label, Node value) {
  return Row{.gap = 12, .children = {Expanded{.child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                                     value}};
}

// Wraps plain text for the overload above. Without a colour the value takes the theme's normal
// text colour, so callers can pass nullopt for "nothing special".
Node infoRow(const Theme& theme, const std::string& label, const std::string& value, std::optional<Color> color = std::nullopt) {
  return infoRow(theme, label, Text{.text = value, .style = {.size = 13, .weight = 600, .color = color.value_or(theme.colors.onSurface)}});
}

// A bordered card with an icon and title above its rows. The rows are taken by value and moved
// into the column, so callers hand over their list with std::move and must not use it afterwards.
Node infoCard(const Theme& theme, const std::string& key, const std::string& title, const std::string& icon, Nodes rows, Node trailing = {}) {
  Nodes header{Icon{.name = icon, .size = 18, .color = theme.colors.primary},
               Expanded{.child = Text{.text = title, .style = {.size = 15, .weight = 700}}}};
  // A default-constructed Node tests false, which is how a card without a trailing node is told
  // apart; pushing it regardless would put an empty child in the header row.
  if (trailing) header.push_back(trailing);
  Nodes column{Row{.gap = 8, .children = std::move(header)}};
  for (auto& row : rows) column.push_back(std::move(row));
  return Box{.key = Key(key), .padding = EdgeInsets::all(16), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// A small label above its value. The column shrinks to its content so that several figures can
// flow side by side inside a Wrap.
Node figure(const Theme& theme, const std::string& label, const std::string& value, bool bold = false, std::optional<Color> color = std::nullopt) {
  return Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                             Text{.text = value, .style = {.size = 13, .weight = bold ? 700 : 500, .color = color.value_or(theme.colors.onSurface)}}}};
}

// Shared by the empty and failed states of the list tabs; the extra nodes, such as a hint or the
// record button, follow the title in the order given.
Node centredMessage(const Theme& theme, const std::string& icon, const std::string& title, Nodes more = {}) {
  Nodes column{Icon{.name = icon, .size = 40, .color = theme.colors.onSurfaceVariant}, Text{.text = title, .style = {.size = 15, .weight = 600}}};
  for (auto& node : more) column.push_back(std::move(node));
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(column)}}};
}

}  // namespace

// Cancelled and rejected share red, and draft drops through to grey. Leaving out a default keeps
// the compiler's warning for a status added later.
Color purchaseOrderStatusColor(PurchaseOrderStatus status) {
  switch (status) {
    case PurchaseOrderStatus::pending: return Color::rgb(0xF97316);
    case PurchaseOrderStatus::approved: return Color::rgb(0x3B82F6);
    case PurchaseOrderStatus::ordered: return Color::rgb(0x6366F1);
    case PurchaseOrderStatus::confirmed: return Color::rgb(0x14B8A6);
    case PurchaseOrderStatus::partial: return kAmber;
    case PurchaseOrderStatus::received: return kGreen;
    case PurchaseOrderStatus::cancelled:
    case PurchaseOrderStatus::rejected: return kRed;
    case PurchaseOrderStatus::draft: break;
  }
  return kGrey;
}

// Urgencies other than urgent and critical get grey, so ordinary orders do not stand out.
Color purchaseOrderUrgencyColor(PurchaseOrderUrgency urgency) {
  if (urgency == PurchaseOrderUrgency::urgent) return Color::rgb(0xF97316);
  if (urgency == PurchaseOrderUrgency::critical) return kRed;
  return kGrey;
}

// One tone serves both parts: at 14% opacity it fills the pill, and at full strength it colours
// the text, so a caller picks a single colour.
Node purchaseBadge(const std::string& text, Color tone) {
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.14), .radius = BorderRadius::all(10),
             .child = Text{.text = text, .style = {.size = 11, .weight = 700, .color = tone}}};
}

// The names of the steps an order may take next, decided by its status alone; permissions play no
// part here. Received, cancelled and rejected orders reach the default and get an empty list.
std::vector<std::string> purchaseOrderActionsFor(PurchaseOrderStatus status) {
  switch (status) {
    case PurchaseOrderStatus::draft: return {"submit"};
    case PurchaseOrderStatus::pending: return {"approve"};
    case PurchaseOrderStatus::approved: return {"send"};
    // Goods can be received straight from ordered, without the supplier's confirmation being
    // recorded first.
    case PurchaseOrderStatus::ordered: return {"confirm", "reject", "receive"};
    case PurchaseOrderStatus::confirmed:
    case PurchaseOrderStatus::partial: return {"receive"};
    default: break;
  }
  return {};
}

// The discount comes off before tax is worked out, and net leaves the tax out. For 10 at 4.50 with
// 10% discount and 20% tax, gross is 45, net is 40.50 and tax is 8.10. Nothing is rounded here;
// that is left to the formatting of the result.
PurchaseLineMoney purchaseLineMoney(const PurchaseOrderItem& item) {
  const double gross = item.quantity * item.unitCost;
  const double net = gross - item.discountPercent / 100.0 * gross;
  return {.net = net, .tax = net * item.taxRate / 100.0};
}

// The quantity is a separate argument so that ordered and remaining amounts of one item are
// written alike. It must already be in the line's own unit, because the pack label is only
// appended and nothing is converted.
std::string purchaseLineQuantity(const PurchaseOrderItem& item, double quantity) {
  return item.inPack() ? formatQuantity(quantity) + " " + item.unitLabel : formatQuantity(quantity);
}

// The first test keeps a line with quantity 0 from counting as complete, since 0 received would
// already satisfy the second. With 12 ordered, 11 received is not complete, while 12 or 13 is.
bool purchaseLineComplete(const PurchaseOrderItem& item) { return item.quantity > 0 && item.quantityReceived >= item.quantity; }

// Cards are added in reading order: order facts, the supplier's answer, lines, shipping, money,
// then notes. Optional facts are mostly left out when absent, while fields a reader expects to
// find show "-".
Node purchaseOrderDetailsTab(BuildContext& context, const PurchaseOrder& order) {
  const Theme& theme = context.theme();
  Nodes cards;
  Nodes info{infoRow(theme, "PO Number", order.poNumber), infoRow(theme, "Supplier", order.supplierName),
             infoRow(theme, "Status", purchaseBadge(order.statusLabel(), purchaseOrderStatusColor(order.status))),
             infoRow(theme, "Urgency", purchaseBadge(std::string(purchaseOrderUrgencyTable.label(order.urgency)), purchaseOrderUrgencyColor(order.urgency))),
             infoRow(theme, "Order Date", dayText(order.orderDate))};
  // The date is shown only when the order is flagged as having one; otherwise a dash stands in for
  // whatever the date field holds. Red marks an overdue order, and nullopt keeps the normal
  // colour.
  info.push_back(infoRow(theme, "Expected Delivery", order.expectedDeliveryDateSent ? dayText(order.expectedDeliveryDate) : std::string("-"),
                         order.isOverdue() ? std::optional<Color>(kRed) : std::nullopt));
  if (order.supplierReference && !order.supplierReference->empty()) info.push_back(infoRow(theme, "Supplier Reference", *order.supplierReference));
  // With a warehouse id but no name, the id itself is shown: warehouse 7 reads "#7".
  if (order.warehouse) info.push_back(infoRow(theme, "Receiving Warehouse", order.warehouseName.value_or("#" + std::to_string(*order.warehouse))));
  cards.push_back(infoCard(theme, "po-card-info", "Order Information", "info_outline", std::move(info)));

  // This tests the current status, not whether confirmation data exists, so the card goes away
  // once the order moves on to partial or received.
  if (order.status == PurchaseOrderStatus::confirmed) {
    // A missing name and an empty one are treated alike. The pointer test has to come first,
    // because reading an empty optional is undefined.
    Nodes rows{infoRow(theme, "Confirmed By", order.confirmedByName && !order.confirmedByName->empty() ? *order.confirmedByName : "-")};
    if (order.confirmedAt) rows.push_back(infoRow(theme, "Confirmed On", dayTimeText(*order.confirmedAt)));
    if (order.confirmedDeliveryDate) rows.push_back(infoRow(theme, "Confirmed Delivery Date", dayText(*order.confirmedDeliveryDate)));
    if (order.confirmationNotes && !order.confirmationNotes->empty()) rows.push_back(Text{.text = *order.confirmationNotes});
    cards.push_back(infoCard(theme, "po-card-confirmation", "Supplier Confirmation", "verified", std::move(rows)));
  }
  // Mirrors the confirmation card. An order has one status, so at most one of the two cards
  // appears.
  if (order.status == PurchaseOrderStatus::rejected) {
    Nodes rows{infoRow(theme, "Rejected By", order.rejectedByName && !order.rejectedByName->empty() ? *order.rejectedByName : "-")};
    if (order.rejectedAt) rows.push_back(infoRow(theme, "Rejected On", dayTimeText(*order.rejectedAt)));
    if (order.rejectionReason && !order.rejectionReason->empty()) rows.push_back(Text{.text = *order.rejectionReason});
    cards.push_back(infoCard(theme, "po-card-rejection", "Supplier Rejection", "cancel", std::move(rows)));
  }

  Nodes lines;
  for (const auto& item : order.items) {
    const PurchaseLineMoney money = purchaseLineMoney(item);
    const bool complete = purchaseLineComplete(item);
    Nodes title{Expanded{.child = Text{.text = item.itemName(), .style = {.size = 14, .weight = 600}}}};
    if (complete) title.push_back(purchaseBadge("COMPLETE", kGreen));
    // For a pack the label also says what one unit holds, for example "Quantity (box of 12)",
    // because the quantity beside it counts boxes and not pieces.
    const std::string quantityLabel =
        item.inPack() ? "Quantity (" + item.unitLabel + " of " + formatQuantity(item.unitsPerItem) + ")" : std::string("Quantity");
    Nodes figures{figure(theme, quantityLabel, purchaseLineQuantity(item, item.quantity)),
                  figure(theme, "Unit Cost", PriceFormatter::format(item.unitCost))};
    if (item.discountPercent > 0) figures.push_back(figure(theme, "Discount", formatShownNumber(item.discountPercent, 3) + "%"));
    figures.push_back(figure(theme, "Tax (" + formatShownNumber(item.taxRate, 3) + "%)", PriceFormatter::format(money.tax)));
    // The line's total is net of its discount and before tax; the tax stands in the figure before
    // it and is not added in.
    figures.push_back(figure(theme, "Total", PriceFormatter::format(money.net), true));
    Nodes block{Row{.gap = 8, .children = std::move(title)}, Wrap{.spacing = 24, .runSpacing = 8, .children = std::move(figures)}};
    // Until something has arrived, the received and remaining figures are left out, since they
    // would only repeat the ordered quantity.
    if (item.quantityReceived > 0) {
      const double remaining = item.remainingQuantity();
      // The pack label is written once, after the ordered quantity, so 5 of 12 boxes reads "5 / 12
      // box". Remaining is amber while goods are outstanding and green when none are.
      block.push_back(Wrap{.spacing = 24, .runSpacing = 8,
                           .children = {figure(theme, "Received", formatQuantity(item.quantityReceived) + " / " + purchaseLineQuantity(item, item.quantity),
                                               false, kGreen),
                                        figure(theme, "Remaining", purchaseLineQuantity(item, remaining), false, remaining > 0 ? kAmber : kGreen)}});
    }
    lines.push_back(Box{.padding = EdgeInsets::all(12), .border = {complete ? kGreen : theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                        .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(block)}});
  }
  cards.push_back(infoCard(theme, "po-card-items", "Order Items", "list_alt", std::move(lines),
                           Text{.text = itemCount(order.items.size()), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}));
  // The cost is shown here even when it is 0; the financial summary further down lists shipping
  // only above 0.
  cards.push_back(infoCard(theme, "po-card-shipping", "Shipping Information", "local_shipping",
                           {infoRow(theme, "Shipping Method", order.shippingMethod && !order.shippingMethod->empty() ? *order.shippingMethod : "-"),
                            infoRow(theme, "Shipping Cost", PriceFormatter::format(order.shippingCost))}));
  const Color primary = theme.colors.primary;
  // These amounts come from the order and are not summed from the lines above, so the summary
  // agrees with the stored order even where the line figures round differently.
  Nodes money{infoRow(theme, "Subtotal", PriceFormatter::format(order.subtotal), primary)};
  // Either a percentage or an amount brings up the row, but it is the amount that is printed, with
  // the minus sign added here.
  if (order.discountAmount > 0 || order.discountPercent > 0) money.push_back(infoRow(theme, "Discount", "-" + PriceFormatter::format(order.discountAmount), kRed));
  money.push_back(infoRow(theme, "Tax", PriceFormatter::format(order.taxAmount), primary));
  if (order.shippingCost > 0) money.push_back(infoRow(theme, "Shipping", PriceFormatter::format(order.shippingCost), primary));
  money.push_back(Divider{.thickness = 1, .color = theme.dividerColor});
  // Passed as a node, not a string, because the total needs its own key and a larger style than
  // the other rows.
  money.push_back(infoRow(theme, "Total", Text{.key = "po-detail-total", .text = PriceFormatter::format(order.totalAmount),
                                               .style = {.size = 16, .weight = 700, .color = primary}}));
  cards.push_back(infoCard(theme, "po-card-money", "Financial Summary", "payments", std::move(money)));
  if (order.notes && !order.notes->empty()) cards.push_back(infoCard(theme, "po-card-notes", "Notes", "notes", {Text{.text = *order.notes}}));
  if (order.internalNotes && !order.internalNotes->empty()) {
    cards.push_back(infoCard(theme, "po-card-internal-notes", "Internal Notes", "lock", {Text{.text = *order.internalNotes}}));
  }
  return Scroll{.key = "po-details-tab", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(cards)}};
}

// The list is looked at before the error, so a failure replaces the tab only when there is no list
// to show. With neither a list nor an error, the request counts as still loading and a spinner
// appears.
Node purchaseOrderReceiptsTab(BuildContext& context, const state::AsyncValue<std::vector<GoodsReceipt>>& receipts,
                              std::function<void(std::int64_t)> onOpen) {
  const Theme& theme = context.theme();
  const auto* list = receipts.valueOrNull();
  if (!list) {
    if (receipts.hasError()) return centredMessage(theme, "error_outline", "Failed to load receipts");
    return Center{.child = CircularProgress{}};
  }
  if (list->empty()) {
    return centredMessage(theme, "inventory_2", "No goods receipts",
                          {Text{.text = "Create a goods receipt when stock arrives", .style = {.color = theme.colors.onSurfaceVariant}}});
  }
  Nodes cards;
  for (const auto& receipt : *list) {
    // A receipt without an id passes 0 to onOpen, so the callback must be ready for that value.
    const std::int64_t id = receipt.id.value_or(0);
    // The tap handler copies onOpen and id, because it runs long after this function and its loop
    // variables are gone. An empty callback is allowed and makes the tap do nothing.
    cards.push_back(Tappable{
        .key = Key("po-receipt-" + std::to_string(id)), .onTap = [onOpen, id] { if (onOpen) onOpen(id); }, .label = receipt.receiptNumber,
        .child = Box{.padding = EdgeInsets::all(14), .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                     .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {Row{.gap = 8, .children = {Expanded{.child = Column{.mainAxisSize = MainAxisSize::min, .children = {
                                                                                  Text{.text = goodsReceiptNumberText(receipt), .style = {.weight = 700}},
                                                                                  Text{.text = "Received: " + dayText(receipt.receiptDate),
                                                                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                                             goodsReceiptStatusBadge(receipt)}},
                                                  Row{.gap = 6, .children = {Icon{.name = "warehouse", .size = 16, .color = theme.colors.onSurfaceVariant},
                                                                             Expanded{.child = Text{.text = receipt.warehouseName, .style = {.size = 12}}},
                                                                             Text{.text = itemCount(receipt.items.size()), .style = {.size = 12}}}}}}}});
  }
  return Scroll{.key = "po-receipts-tab", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}};
}

// mayRecord decides whether recording is offered at all, and canRecord whether it is possible yet.
// With mayRecord false, canRecord has no effect. Loading and failure are handled as in the
// receipts tab, and neither state offers recording.
Node purchaseOrderInvoicesTab(BuildContext& context, const state::AsyncValue<std::vector<SupplierInvoice>>& invoices, bool canRecord,
                              bool mayRecord, std::function<void(std::int64_t)> onOpen, std::function<void()> onRecord) {
  const Theme& theme = context.theme();
  const auto* list = invoices.valueOrNull();
  if (!list) {
    if (invoices.hasError()) return centredMessage(theme, "error_outline", "Failed to load invoices");
    return Center{.child = CircularProgress{}};
  }
  // Stays empty, and so tests false, when the user may not record. Both the empty state and the
  // end of the list check it before adding it.
  Node record;
  if (mayRecord) {
    // Both arms are converted to Node by hand because the conditional operator needs one common
    // type, and Button and Text are different ones.
    record = canRecord ? Node(Button{.key = "po-record-invoice", .label = "Record supplier invoice", .icon = "receipt", .onPressed = onRecord})
                       : Node(Text{.key = "po-record-hint", .text = "Receive the goods first - the supplier's bill is recorded for what arrived.",
                                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center});
  }
  if (list->empty()) {
    Nodes more{Text{.text = "When the supplier sends their bill, record it here and pay it from the invoice.",
                    .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}};
    // The button or hint goes inside the message, so the first invoice can be recorded although
    // there is no list yet.
    if (record) more.push_back(record);
    return centredMessage(theme, "receipt_long", "No invoices", std::move(more));
  }
  Nodes cards;
  for (const auto& invoice : *list) {
    const std::int64_t id = invoice.id.value_or(0);
    const bool overdue = invoice.isOverdue();
    // The paid part as a fraction for the progress bar: 30 paid of 120 gives 0.25. A total of 0 or
    // less gives 0 and avoids the division, and the clamp holds an overpaid invoice at 1 and a
    // negative payment at 0.
    const double paidShare = invoice.totalAmount > 0 ? std::clamp(invoice.amountPaid / invoice.totalAmount, 0.0, 1.0) : 0.0;
    Nodes amounts{Text{.text = PriceFormatter::format(invoice.totalAmount), .style = {.weight = 700, .color = theme.colors.primary}}};
    // An invoice with nothing left to pay shows its total alone.
    if (invoice.amountDue > 0) amounts.push_back(Text{.text = "Due: " + PriceFormatter::format(invoice.amountDue), .style = {.size = 12, .color = kAmber}});
    // Chosen once so that the calendar icon and the due date beside it turn red together.
    const Color dueColor = overdue ? kRed : theme.colors.onSurfaceVariant;
    cards.push_back(Tappable{
        .key = Key("po-invoice-" + std::to_string(id)), .onTap = [onOpen, id] { if (onOpen) onOpen(id); }, .label = invoice.invoiceNumber,
        .child = Box{.padding = EdgeInsets::all(14), .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {Row{.gap = 8, .children = {Expanded{.child = Column{.mainAxisSize = MainAxisSize::min, .children = {
                                                                                  Text{.text = invoice.invoiceNumber, .style = {.weight = 700}},
                                                                                  Text{.text = "Invoice Date: " + dayText(invoice.invoiceDate),
                                                                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                                             purchaseBadge(upperAscii(invoice.statusLabel()),
                                                                                   supplierInvoiceStatusColor(invoice.status))}},
                                                  Row{.gap = 6, .children = {Icon{.name = "event", .size = 16, .color = dueColor},
                                                                             Expanded{.child = Text{.text = "Due: " + (invoice.dueDateSent ? dayText(invoice.dueDate) : std::string("-")),
                                                                                                    .style = {.size = 12, .color = dueColor}}},
                                                                             Column{.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                                                    .children = std::move(amounts)}}},
                                                  LinearProgress{.value = paidShare, .color = kGreen}}}}});
  }
  // Added after the loop so that the button or hint sits below the last invoice.
  if (record) cards.push_back(Center{.child = record});
  return Scroll{.key = "po-invoices-tab", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}};
}
