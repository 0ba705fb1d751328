/*
 * Shows one supplier's purchase orders and goods receipts, with totals, search, filters and an
 * export. Both lists come from providers keyed by the supplier id; build() cuts them to period_,
 * adds up the totals, and hands them to ordersView() or receiptsView(), which narrow them further
 * by the search. The export leaves the search and the status chips aside and follows the period
 * alone: online it is sent as a request, offline the workbook is made on the device. Methods that
 * wait take lifetime() first and check it before they touch state or context again.
 */
#include "screens/purchases/supplier_orders_tab.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "async/worker.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchases_export.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/scrollbar.hpp"

namespace {

using namespace ui;
using std::chrono::days;
using std::chrono::sys_days;

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kBlue;
using tones::kSlate;

// Order and receipt statuses share this mapping, by wire text, so the same colour means the same
// stage in both lists. A status not named here falls through to slate.
Color supplierOrdersTabStatusColor(std::string_view wire) {
  if (wire == "received" || wire == "completed") return kGreen;
  if (wire == "partial" || wire == "quality_check") return kAmber;
  if (wire == "cancelled" || wire == "rejected" || wire == "reversed") return kRed;
  if (wire == "ordered" || wire == "confirmed" || wire == "approved") return kBlue;
  return kSlate;
}

// The instant is turned into the local day before it is written, the same step
// supplierPeriodIncludes takes, so the day printed on a row is the day the period filter judged it
// by.
std::string supplierOrdersTabDayOf(Timestamp instant) { return supplierDayText(localDayOf(instant)); }

Date supplierOrdersTabToday() { return localDayOf(currentTimestamp()); }

// The member name of a receipt status, as the receipt search reads it.
std::string receiptStatusMember(GoodsReceiptStatus status) {
  return status == GoodsReceiptStatus::qualityCheck ? std::string("qualityCheck") : std::string(goodsReceiptStatusTable.wire(status));
}

// An order without a warehouse offers an empty text in its place, so only its number is left to be
// found by.
bool orderMatches(const PurchaseOrder& order, const std::string& search) {
  return listMatches(search, {order.poNumber, order.warehouseName.value_or("")});
}

// The status text is searched too, though the field's hint speaks only of the number.
bool receiptMatches(const GoodsReceipt& receipt, const std::string& search) {
  return listMatches(search, {receipt.receiptNumber, receiptStatusMember(receipt.status)});
}

// The unit printed beside a line's quantities in the workbook: the unit it was received in when
// the line is in packs, otherwise the product's own unit.
std::string receiptLineUnit(const GoodsReceiptItem& line) { return line.inPack() ? line.receivedUnit : line.productUnitName; }

// One tile of the totals. The value arrives already formatted, so amounts of money and plain
// counts can share the same tile.
Node stat(const Theme& theme, const std::string& key, const std::string& icon, const std::string& label, const std::string& value) {
  return Box{.key = Key(key), .padding = EdgeInsets::all(12), .minWidth = 150, .color = theme.colors.surface,
             .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 20, .color = theme.colors.primary},
                                       Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                              .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                           Text{.text = value, .style = {.size = 15, .weight = 700}}}}}}};
}

// The row shared by orders and receipts. The tone colours both the icon and the status badge,
// whose background is the same colour at 12 % opacity. The key must be unique among the rows,
// which is why callers build it from a prefix and the record's id.
Node recordRow(const Theme& theme, const std::string& key, const std::string& icon, Color tone, const std::string& number,
               const std::string& preview, const std::string& detail, const std::string& amount, const std::string& status,
               std::function<void()> onTap) {
  Nodes lines{Text{.text = number, .style = {.weight = 700}, .maxLines = 1}};
  // Without a preview the line is left out altogether, so the row closes up instead of keeping a
  // blank line.
  if (!preview.empty()) lines.push_back(Text{.text = preview, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
  lines.push_back(Text{.text = detail, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
  return Tappable{
      .key = Key(key), .onTap = std::move(onTap), .label = number,
      .child = Box{.padding = EdgeInsets::all(12), .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                   .child = Row{.gap = 12,
                                .children = {Icon{.name = icon, .size = 22, .color = tone},
                                             Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                             Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = amount, .style = {.weight = 700}},
                                                                 Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.12),
                                                                     .radius = BorderRadius::all(10),
                                                                     .child = Text{.text = status, .style = {.size = 11, .weight = 700, .color = tone}}}}}}}}};
}

}  // namespace

// ---- rules ----

std::optional<DateRange> supplierPeriodPreset(std::string_view key, Date now) {
  // Working with year and month as one value lets the step back below cross a year: for 15 January
  // 2025, one month earlier is December 2024, giving 1 to 31 December 2024.
  const std::chrono::year_month month{now.year(), now.month()};
  if (key == "month") return DateRange{.start = month / std::chrono::day(1), .end = now};
  if (key == "last_month") {
    const std::chrono::year_month previous = month - std::chrono::months(1);
    // `last` stands for the final day of whichever month it is joined to, so February ends on 28
    // or 29 as the year requires. Going through sys_days turns it into a plain date.
    return DateRange{.start = previous / std::chrono::day(1), .end = Date{sys_days{previous / std::chrono::last}}};
  }
  // Both ends of a period count, so 90 days means going back 89: from 31 March 2025 the start is 1
  // January 2025, and January, February and March give 31 + 28 + 31 = 90 days.
  if (key == "90") return DateRange{.start = Date{sys_days{now} - days(89)}, .end = now};
  if (key == "year") return DateRange{.start = now.year() / std::chrono::January / std::chrono::day(1), .end = now};
  // Any other key, "all" among them, gives no period, which the rest of the tab reads as all
  // dates.
  return std::nullopt;
}

// Both ends belong to the period, and the comparison is by whole local days: with a period ending
// 31 March, a record from late that evening, local time, still counts. No period lets everything
// through.
bool supplierPeriodIncludes(const std::optional<DateRange>& period, Timestamp instant) {
  if (!period) return true;
  const sys_days day{localDayOf(instant)};
  return day >= sys_days{period->start} && day <= sys_days{period->end};
}

std::string supplierDayText(Date day) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The clamp keeps the index below within 0 to 11 even for a date whose month is out of range, so
  // the table is not read past its ends.
  const unsigned month = std::clamp(static_cast<unsigned>(day.month()), 1u, 12u);
  return fmt::format("{} {} {}", static_cast<unsigned>(day.day()), kMonths[month - 1], static_cast<int>(day.year()));
}

std::string supplierPeriodLabel(const std::optional<DateRange>& period) {
  if (!period) return "All dates";
  // A period of one day is written once, "7 Mar 2025", not as a range from the day to itself.
  if (period->start == period->end) return supplierDayText(period->start);
  return supplierDayText(period->start) + " - " + supplierDayText(period->end);
}

// Adds up the lists it is given without filtering by date, so the caller must cut them to the
// period first. For example, an approved order of 100, a partial one of 30 and a cancelled one of
// 50 give 3 orders, 130 ordered and 2 still to arrive.
SupplierOrderTotals supplierOrderTotals(const std::vector<PurchaseOrder>& orders, const std::vector<GoodsReceipt>& receipts) {
  SupplierOrderTotals totals;
  totals.orders = static_cast<int>(orders.size());
  for (const auto& order : orders) {
    const auto s = order.status;
    // Cancelled and rejected orders stay in the count of orders but add nothing to the amount
    // ordered.
    if (s != PurchaseOrderStatus::cancelled && s != PurchaseOrderStatus::rejected) totals.ordered += order.totalAmount;
    // Counts orders, not goods or money. A partly received order still counts as one, since part
    // of it is yet to come.
    if (s == PurchaseOrderStatus::approved || s == PurchaseOrderStatus::ordered || s == PurchaseOrderStatus::confirmed ||
        s == PurchaseOrderStatus::partial) {
      ++totals.stillToArrive;
    }
  }
  for (const auto& receipt : receipts) {
    // A reversed receipt no longer stands for goods taken in, so its value is left out. The others
    // add their accepted value, not what was delivered.
    if (receipt.status != GoodsReceiptStatus::reversed) totals.received += receipt.acceptedValue();
  }
  return totals;
}

std::string ordersCountText(int count) { return std::to_string(count) + (count == 1 ? " order" : " orders"); }

// Builds the workbook from its arguments alone and touches no state of the tab, which is what lets
// exportOnDevice run it on a worker. Every failure, thrown or not, comes back as nullopt, so the
// caller has a single case to handle. Empty lists still give three sheets with their headings.
std::optional<std::string> encodeSupplierOrdersWorkbook(const std::vector<PurchaseOrder>& orders, const std::vector<GoodsReceipt>& receipts,
                                                        const std::string& currency) {
  // The currency goes into the heading, for example "Total (USD)", so that the cells beneath can
  // hold plain numbers a spreadsheet can add up.
  const auto money = [&currency](const char* title) { return docs::XlsxCell(std::string(title) + " (" + currency + ")"); };
  try {
    // Names and numbers in the records are free text, and a spreadsheet may take a text that
    // begins like a formula for one; hence this option.
    docs::XlsxWriter book({.guardFormulaText = true});
    docs::XlsxSheet& orderSheet = book.addSheet("Purchase orders");
    orderSheet.appendRow({"PO number", "Order date", "Expected delivery", "Status", "Warehouse", money("Subtotal"), money("Tax"),
                          money("Shipping"), money("Discount"), money("Total")});
    for (const auto& order : orders) {
      orderSheet.appendRow({order.poNumber, supplierOrdersTabDayOf(order.orderDate), supplierOrdersTabDayOf(order.expectedDeliveryDate),
                            order.statusLabel(), order.warehouseName.value_or(""),
                            docs::XlsxCell(order.subtotal), docs::XlsxCell(order.taxAmount), docs::XlsxCell(order.shippingCost),
                            docs::XlsxCell(order.discountAmount), docs::XlsxCell(order.totalAmount)});
    }
    docs::XlsxSheet& receiptSheet = book.addSheet("Goods received");
    receiptSheet.appendRow({"Receipt", "Date", "PO number", "Warehouse", "Status", "Lines", money("Value")});
    // Reversed receipts are written too, marked by their status, while supplierOrderTotals skips
    // them. The column of values therefore need not add up to the tab's "Received" figure.
    for (const auto& receipt : receipts) {
      receiptSheet.appendRow({receipt.receiptNumber, supplierOrdersTabDayOf(receipt.receiptDate), receipt.purchaseOrderNumber, receipt.warehouseName,
                              receipt.statusLabel(),
                              docs::XlsxCell(static_cast<int64_t>(receipt.items.size())), docs::XlsxCell(receipt.acceptedValue())});
    }
    docs::XlsxSheet& lineSheet = book.addSheet("Goods received lines");
    lineSheet.appendRow({"Receipt", "Date", "Product", "SKU", "Received", "Damaged", "Rejected", "Accepted", "Unit",
                         money("Cost per unit"), money("Value")});
    for (const auto& receipt : receipts) {
      for (const auto& line : receipt.items) {
        // The line's own total wins when it has one. Otherwise the value is worked out from the
        // accepted quantity, not the received one: 10 received, 2 rejected and 8 accepted at 2.50
        // give 20.00.
        const double value = line.lineTotal.value_or(line.quantityAccepted * line.unitCost);
        lineSheet.appendRow({receipt.receiptNumber, supplierOrdersTabDayOf(receipt.receiptDate), line.productName, line.productSku,
                             docs::XlsxCell(line.quantityReceived), docs::XlsxCell(line.quantityDamaged),
                             docs::XlsxCell(line.quantityRejected), docs::XlsxCell(line.quantityAccepted), receiptLineUnit(line),
                             docs::XlsxCell(line.unitCost), docs::XlsxCell(value)});
      }
    }
    std::string bytes = book.finish();
    // Empty bytes count as a failure, so that an empty file is not offered for saving.
    if (bytes.empty()) return std::nullopt;
    return bytes;
  } catch (...) {
    return std::nullopt;
  }
}

// Keeps ASCII letters and digits and turns each run of anything else between them into one
// underscore. "Al-Noor & Sons" on 7 March 2025 gives "Al_Noor_Sons_orders_20250307.xlsx".
std::string supplierOrdersFileName(std::string_view supplierName, Date day) {
  std::string base;
  bool gap = false;
  for (const char c : supplierName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) {
      gap = true;
      continue;
    }
    // The underscore is written only when the next kept character arrives and something stands
    // before it, so the name neither begins nor ends with one, however many characters were
    // skipped.
    if (gap && !base.empty()) base += '_';
    gap = false;
    base += c;
  }
  // A name with no ASCII letter or digit, such as one written wholly in another script, leaves
  // nothing over, and the file still needs a name.
  if (base.empty()) base = "supplier";
  return fmt::format("{}_orders_{:04}{:02}{:02}.xlsx", base, static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

// ---- state ----

void SupplierOrdersTab::initState() {
  searchListener_ = search_.addListener([this] {
    // A controller can notify when its text is unchanged, so the comparison avoids a needless
    // rebuild. Both views use this one controller, so a search typed over the orders also applies
    // to the receipts.
    if (search_.text() != searchText_) setState([&] { searchText_ = search_.text(); });
  });
}

// The listener holds `this`, so it has to go before the tab does.
void SupplierOrdersTab::dispose() { search_.removeListener(searchListener_); }

// Nothing is loaded again: build() cuts the lists already held to the new period. nullopt means
// all dates.
void SupplierOrdersTab::setPeriod(std::optional<DateRange> period) { setState([&] { period_ = period; }); }

async::Task<void> SupplierOrdersTab::pickPeriod() {
  // The tab can be closed while the picker is open, so this is taken before the wait and checked
  // before setPeriod touches the state.
  const auto alive = lifetime();
  const Date now = supplierOrdersTabToday();
  const std::chrono::year_month month{now.year(), now.month()};
  // The picker opens at the start of the chosen period, or at the first of this month when there
  // is none. It allows days from 1 January 2000 to 365 days after today.
  DatePickerOptions options{.initial = period_ ? period_->start : month / std::chrono::day(1),
                            .first = Date{std::chrono::year(2000), std::chrono::January, std::chrono::day(1)},
                            .last = Date{sys_days{now} + days(365)},
                            .title = "Orders and deliveries in"};
  const auto picked = co_await showDateRangePicker(context(), options);
  // Closing the picker without a choice leaves the period as it was.
  if (!alive.alive() || !picked) co_return;
  setPeriod(*picked);
}

async::Task<void> SupplierOrdersTab::refresh() {
  const auto alive = lifetime();
  const std::int64_t id = props().supplierId;
  // Both providers are invalidated before either is read; reading first could hand back the lists
  // already held instead of fresh ones.
  invalidate(supplierPurchaseOrdersProvider(id));
  invalidate(supplierGoodsReceiptsProvider(id));
  try {
    // Both futures are taken before the first is awaited, so the second list is not asked for only
    // once the first has arrived. The task ends when both are in, or at the first failure.
    auto orders = read(supplierPurchaseOrdersProvider(id).future());
    auto receipts = read(supplierGoodsReceiptsProvider(id).future());
    co_await std::move(orders);
    if (!alive.alive()) co_return;
    co_await std::move(receipts);
  } catch (...) {
    // The tab shows the failure from the providers.
  }
}

// Decides where the export is made. Online, the request carries the supplier and the period, and
// the lists held here are not used; offline, the copies made below go into a workbook.
async::Task<void> SupplierOrdersTab::exportAll(std::string format) {
  if (exporting_) co_return;
  const auto alive = lifetime();
  const std::int64_t id = props().supplierId;
  const auto ordersValue = read(supplierPurchaseOrdersProvider(id));
  const auto receiptsValue = read(supplierGoodsReceiptsProvider(id));
  const auto* orders = ordersValue.valueOrNull();
  const auto* receipts = receiptsValue.valueOrNull();
  // Copied before the first wait, so the offline workbook holds the lists and the period as they
  // stood when the export was asked for, even if a reload or another period comes in between. A
  // list without a value stays empty.
  std::vector<PurchaseOrder> periodOrders;
  std::vector<GoodsReceipt> periodReceipts;
  if (orders) std::copy_if(orders->begin(), orders->end(), std::back_inserter(periodOrders),
                           [this](const PurchaseOrder& o) { return supplierPeriodIncludes(period_, o.orderDate); });
  if (receipts) std::copy_if(receipts->begin(), receipts->end(), std::back_inserter(periodReceipts),
                             [this](const GoodsReceipt& r) { return supplierPeriodIncludes(period_, r.receiptDate); });
  auto store = read(purchasesRepositoryProvider);
  const bool online = co_await store->isOnline();
  if (!alive.alive()) co_return;
  if (online) {
    setState([&] { exporting_ = true; });
    PurchasesExportRequest request{.kind = PurchasesExportKind::supplier, .format = format, .supplierId = id,
                                   .supplierName = props().supplierName};
    if (period_) {
      request.startDate = localMidnight(period_->start);
      request.endDate = localMidnight(period_->end);
    }
    co_await exportPurchases(context(), alive, store, std::move(request));
    // The flag is lowered only if the tab still exists, since setState on a closed tab has nothing
    // to update.
    if (alive.alive()) setState([&] { exporting_ = false; });
    co_return;
  }
  // On the device only the Excel workbook can be built, so a PDF ends here with a message, before
  // the busy flag is raised.
  if (format == "pdf") {
    feedback::showRed(context(), "A PDF needs an internet connection.");
    co_return;
  }
  co_await exportOnDevice(std::move(periodOrders), std::move(periodReceipts));
}

async::Task<void> SupplierOrdersTab::exportOnDevice(std::vector<PurchaseOrder> orders, std::vector<GoodsReceipt> receipts) {
  const auto alive = lifetime();
  // Captured before any waiting, so that builtUnderScope can hold the result against the business
  // the export was started for.
  const BusinessScope scope = BusinessScope::capture();
  setState([&] { exporting_ = true; });
  std::string failure;
  try {
    // Read here rather than in the worker's function, which gets a copy of the code together with
    // the two lists moved into it and so shares nothing with the tab.
    const std::string currency = PriceFormatter::currencyCode();
    auto make = [orders = std::move(orders), receipts = std::move(receipts), currency] {
      return encodeSupplierOrdersWorkbook(orders, receipts, currency);
    };
    const std::shared_ptr<async::Worker> worker = reports::reportExportWorker();
    async::Task<std::optional<std::string>> building = worker->run(std::move(make));
    const auto built = co_await reports::builtUnderScope(scope, std::move(building));
    // There are two layers: the outer optional is empty when builtUnderScope gives no result, and
    // the export then ends without a message; the inner one is empty when the workbook could not
    // be made, which is reported as an error.
    if (built && !*built) throw std::runtime_error("Could not create the Excel file.");
    std::string name = supplierOrdersFileName(props().supplierName, supplierOrdersTabToday());
    std::optional<std::string> saved;
    if (built) saved = co_await FileSaveHelper::saveExcel(std::move(**built), std::move(name), "Save supplier orders");
    // Without a saved path nothing is announced, neither success nor failure.
    if (saved && alive.alive()) feedback::showGreen(context(), "Orders exported");
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
  }
  // The message waits in `failure` until this check, because showing it needs the tab's context.
  // The busy flag is lowered first, on success and failure alike.
  if (!alive.alive()) co_return;
  setState([&] { exporting_ = false; });
  if (!failure.empty()) feedback::showRed(context(), failure);
}

// ---- the tab ----

Node SupplierOrdersTab::ordersView(BuildContext& context, const std::vector<PurchaseOrder>& orders) {
  const Theme& theme = context.theme();
  Nodes children;
  // Pointers into the caller's list, which outlives this call, so the orders are not copied again.
  // The tap handlers below run later and therefore keep only the id.
  std::vector<const PurchaseOrder*> shown;
  for (const auto& order : orders) {
    // The filter holds a wire text, so the order's status is turned into the same form to compare.
    if (statusFilter_ && purchaseOrderStatusTable.wire(order.status) != *statusFilter_) continue;
    if (orderMatches(order, searchText_)) shown.push_back(&order);
  }
  if (shown.empty()) {
    const std::string create = "/purchases/orders/create?supplier_id=" + std::to_string(props().supplierId);
    children.push_back(Center{.child = Column{
                                  .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = "No purchase orders to this supplier yet.", .style = {.color = theme.colors.onSurfaceVariant}},
                                               Button{.key = "supplier-orders-create", .label = "Create purchase order", .icon = "add",
                                                      .onPressed = [this, create] { pushFromPage(this->context(), create); }}}}});
  }
  // Depends on the orders of the period, not on the rows shown; otherwise a search that finds
  // nothing would remove the very field needed to change it.
  if (!orders.empty()) {
    children.push_back(TextField{.key = "supplier-orders-search", .controller = &search_, .hint = "Find an order by number or warehouse",
                                 .prefixIcon = "search", .clearButton = true});
  }
  for (const PurchaseOrder* order : shown) {
    std::vector<std::string> detail{"Ordered " + supplierOrdersTabDayOf(order->orderDate), "due " + supplierOrdersTabDayOf(order->expectedDeliveryDate),
                                    order->warehouseName.value_or("")};
    if (order->taxAmount > 0) detail.push_back("tax " + PriceFormatter::format(order->taxAmount));
    const std::int64_t id = order->id.value_or(0);
    // The stored count is passed on only when the order came without its lines; with lines
    // present, the names speak for themselves and no count is given.
    const std::optional<int> count = order->items.empty() && order->itemPreviewCount
                                         ? std::optional<int>(static_cast<int>(*order->itemPreviewCount))
                                         : std::nullopt;
    children.push_back(recordRow(theme, "supplier-order-" + std::to_string(id), "receipt", supplierOrdersTabStatusColor(purchaseOrderStatusTable.wire(order->status)),
                                 order->poNumber, ItemPreview::textOf(order->previewNames(), count), joinNonEmpty(detail),
                                 PriceFormatter::format(order->totalAmount), order->statusLabel(),
                                 [this, id] { pushFromPage(this->context(), "/purchases/orders/" + std::to_string(id)); }));
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

Node SupplierOrdersTab::receiptsView(BuildContext& context, const std::vector<GoodsReceipt>& receipts) {
  const Theme& theme = context.theme();
  if (receipts.empty()) {
    return Center{.child = Text{.text = "Nothing received from this supplier yet.", .style = {.color = theme.colors.onSurfaceVariant}}};
  }
  Nodes children{TextField{.key = "supplier-receipts-search", .controller = &search_, .hint = "Find a receipt by number",
                           .prefixIcon = "search", .clearButton = true}};
  for (const auto& receipt : receipts) {
    if (!receiptMatches(receipt, searchText_)) continue;
    std::vector<std::string> names;
    for (const auto& line : receipt.items) names.push_back(line.productName);
    const std::size_t lines = receipt.items.size();
    std::vector<std::string> detail{supplierOrdersTabDayOf(receipt.receiptDate),
                                    receipt.purchaseOrderNumber.empty() ? std::string("direct delivery") : "PO " + receipt.purchaseOrderNumber,
                                    receipt.warehouseName, std::to_string(lines) + (lines == 1 ? " line" : " lines")};
    const std::int64_t id = receipt.id.value_or(0);
    children.push_back(recordRow(theme, "supplier-receipt-" + std::to_string(id), "inventory", supplierOrdersTabStatusColor(goodsReceiptStatusTable.wire(receipt.status)),
                                 receipt.receiptNumber, ItemPreview::textOf(names, std::nullopt), joinNonEmpty(detail),
                                 PriceFormatter::format(receipt.acceptedValue()), receipt.statusLabel(),
                                 [this, id] { pushFromPage(this->context(), "/purchases/receipts/" + std::to_string(id)); }));
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

Node SupplierOrdersTab::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t id = props().supplierId;
  // watch() ties the tab to both providers, so a reload by refresh() or from elsewhere builds it
  // again; the export uses read(), which takes the value once.
  const auto& ordersValue = watch(supplierPurchaseOrdersProvider(id));
  const auto& receiptsValue = watch(supplierGoodsReceiptsProvider(id));
  std::vector<PurchaseOrder> orders;
  std::vector<GoodsReceipt> receipts;
  // While loading for the first time or after a failure there may be no value; the list then stays
  // empty, and the branches further down tell the two cases apart.
  if (const auto* all = ordersValue.valueOrNull()) {
    for (const auto& order : *all) {
      if (supplierPeriodIncludes(period_, order.orderDate)) orders.push_back(order);
    }
  }
  if (const auto* all = receiptsValue.valueOrNull()) {
    for (const auto& receipt : *all) {
      if (supplierPeriodIncludes(period_, receipt.receiptDate)) receipts.push_back(receipt);
    }
  }
  const bool loading = ordersValue.isLoading() || receiptsValue.isLoading();
  // Taken from the lists of the period before any search or status filter, so the tiles do not
  // move while someone types or picks a chip.
  const SupplierOrderTotals totals = supplierOrderTotals(orders, receipts);

  Nodes periodBar{Button{.key = "supplier-orders-period", .label = supplierPeriodLabel(period_), .icon = "calendar_today",
                         .variant = ButtonVariant::outlined, .onPressed = [this] { ui::spawnFor(*this, pickPeriod(), "picking a period"); }}};
  static const std::vector<std::pair<const char*, const char*>> kPresets{
      {"month", "This month"}, {"last_month", "Last month"}, {"90", "Last 90 days"}, {"year", "This year"}, {"all", "All dates"}};
  // Each handler works out its period when pressed, not when built, so "This month" is right even
  // on a tab left open past midnight. The key "all" is not known to supplierPeriodPreset, and the
  // nullopt it returns clears the period.
  for (const auto& [key, label] : kPresets) {
    periodBar.push_back(Button{.key = Key(std::string("supplier-orders-preset-") + key), .label = label, .variant = ButtonVariant::text,
                               .onPressed = [this, key = std::string(key)] { setPeriod(supplierPeriodPreset(key, supplierOrdersTabToday())); }});
  }
  Nodes body{Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(periodBar)},
             Wrap{.spacing = 12, .runSpacing = 12,
                  .children = {stat(theme, "supplier-stat-orders", "receipt_long", "Orders", std::to_string(totals.orders)),
                               stat(theme, "supplier-stat-ordered", "payments", "Ordered", PriceFormatter::format(totals.ordered)),
                               stat(theme, "supplier-stat-received", "inventory", "Received", PriceFormatter::format(totals.received)),
                               stat(theme, "supplier-stat-arriving", "local_shipping", "Still to arrive", ordersCountText(totals.stillToArrive))}}};
  // Index 0 is the orders view and 1 the receipts view; the filled button marks the one in view_.
  // The counts on the labels follow the period, not the search.
  const auto segment = [this](int index, const std::string& key, const std::string& label, const std::string& icon) -> Node {
    return Button{.key = Key(key), .label = label, .icon = icon, .variant = view_ == index ? ButtonVariant::filled : ButtonVariant::outlined,
                  .onPressed = [this, index] { setState([&] { view_ = index; }); }};
  };
  body.push_back(Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                      .children = {segment(0, "supplier-orders-view", "Orders (" + std::to_string(orders.size()) + ")", "receipt"),
                                   segment(1, "supplier-receipts-view", "Received (" + std::to_string(receipts.size()) + ")", "inventory"),
                                   view<ExportMenuButton>(ExportMenuButtonProps{.onExport = [this](std::string format) {
                                                                                  // The menu is also busy while either list loads,
                                                                                  // because exportAll treats a list without a value as
                                                                                  // empty and an offline workbook would then lack it.
                                                                                  ui::spawnFor(*this, exportAll(std::move(format)), "exporting supplier orders");
                                                                                },
                                                                                .busy = exporting_ || loading, .labelled = true},
                                                          Key("supplier-orders-export"))}});
  if (view_ == 0) {
    std::vector<std::string> statuses;
    // Gathers the statuses found in the period, each once, in the order first met: approved,
    // partial, approved gives two.
    for (const auto& order : orders) {
      std::string wire(purchaseOrderStatusTable.wire(order.status));
      if (std::find(statuses.begin(), statuses.end(), wire) == statuses.end()) statuses.push_back(std::move(wire));
    }
    // With a single status there is nothing to choose between, so the chips appear only from two
    // upwards.
    if (statuses.size() >= 2) {
      Nodes chips{TavrinSelectableFilterChip{.key = "supplier-orders-status-all", .label = "All", .selected = !statusFilter_,
                                             .onSelected = [this] { setState([&] { statusFilter_.reset(); }); }}};
      for (const auto& wire : statuses) {
        chips.push_back(TavrinSelectableFilterChip{
            .key = Key("supplier-orders-status-" + wire), .label = std::string(purchaseOrderStatusTable.label(purchaseOrderStatusTable.fromWire(wire))),
            .selected = statusFilter_ == wire, .onSelected = [this, wire] { setState([&] { statusFilter_ = wire; }); }});
      }
      body.push_back(SidewaysScroll{.child = Row{.gap = 8, .children = std::move(chips)}});
    }
  }
  // The spinner takes the place of the content only when neither list has a row for the period;
  // otherwise the rows held stay visible during a reload.
  if (loading && orders.empty() && receipts.empty()) {
    // Loading is tested before failure, so a retry after an error shows the spinner rather than
    // the old message.
    body.push_back(Center{.child = Box{.padding = EdgeInsets::all(32), .child = CircularProgress{}}});
  } else if ((ordersValue.hasError() || receiptsValue.hasError()) && orders.empty() && receipts.empty()) {
    // When both lists failed, the orders' error is the one explained.
    const std::exception_ptr why = ordersValue.hasError() ? ordersValue.error() : receiptsValue.error();
    body.push_back(Text{.key = "supplier-orders-failed", .text = loadFailureText("this supplier's orders", why),
                        .style = {.color = theme.colors.onSurfaceVariant}});
  } else {
    body.push_back(view_ == 0 ? ordersView(context, orders) : receiptsView(context, receipts));
  }
  return WorkspaceRefreshIndicator{
      .key = "supplier-orders-tab",
      .onRefresh = [this]() -> async::Task<void> { co_await refresh(); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(body)}}};
}
