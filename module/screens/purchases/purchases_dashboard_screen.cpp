/*
 * Turns one snapshot of purchasing data into figures and lays them out as the dashboard page, from
 * header and cards down to supplier and payment rows. The build watches the tenant epoch and the
 * snapshot provider, drops a snapshot that does not fit, and passes the rest through
 * purchasesDashboardCounts; without a snapshot the figures come from default counts and the row
 * sections show their empty blocks. Some figures are the server's own summary, others are counted
 * here from the snapshot's lists, so two that sound alike can differ. A refresh reloads the
 * repository first and then invalidates the providers that the page is rebuilt from.
 */
#include "screens/purchases/purchases_dashboard_screen.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_dashboard_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/dashboard_panels.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Nothing below reads this constant; it is there for the effect of constructing it, so it must
// stay although it looks unused.
const ScreenRegistration<PurchasesDashboardScreen> kPurchasesDashboardScreen{ScreenModule::purchaseOrders};

using dashboard_panels::insightTile;
using dashboard_panels::Palette;
using dashboard_panels::tile;
using dashboard_panels::tintedSquare;
using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kBlue;
constexpr Color kDeepBlue = Color::rgb(0x2564EB);
using tones::kViolet;
using tones::kTeal;
constexpr Color kSky = Color::rgb(0x0EA5E9);
constexpr Color kDashboardIndigo = Color::rgb(0x4F46E5);

// Shown when the snapshot provider is in error, whether or not it still holds an older value.
constexpr const char* kPartialWarning =
    "Some purchasing metrics could not be loaded. Cached or partial data is shown where available.";

Node linkButton(const std::string& key, const std::string& label, std::function<void()> onGo) {
  return Button{.key = key, .label = label, .variant = ButtonVariant::text, .onPressed = std::move(onGo)};
}

Node section(const std::string& key, const std::string& title, const std::string& line, Node body, Node trailing = {}) {
  return TavrinSectionCard{.key = key, .child = std::move(body), .title = title, .subtitle = line, .trailing = std::move(trailing)};
}

Node emptyState(const Palette& tones, const std::string& key, const std::string& icon, const std::string& title,
                const std::string& message) {
  return Box{.key = key, .padding = EdgeInsets::all(20), .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 40, .color = kGreen.withOpacity(0.9)},
                                          Text{.text = title, .style = {.size = 14, .weight = 700, .color = tones.title}},
                                          Text{.text = message, .style = {.size = 13, .color = tones.secondary},
                                               .align = TextAlign::center}}}};
}

// A row of a list panel: a tinted icon, two one-line texts and what stands at the right.
Node listRow(const Palette& tones, const std::string& key, const std::string& icon, Color color, const std::string& title,
             const std::string& caption, Node trailing, std::function<void()> onTap = {}) {
  Node row = tile(tones, Row{.gap = 12,
                                .children = {tintedSquare(38, icon, color),
                                             Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.key = key + "-title", .text = title,
                                                                                        .style = {.size = 14, .weight = 700, .color = tones.title},
                                                                                        .maxLines = 1},
                                                                                   Text{.key = key + "-caption", .text = caption,
                                                                                        .style = {.size = 12, .color = tones.secondary},
                                                                                        .maxLines = 1}}}},
                                             std::move(trailing)}});
  // Both forms carry the key on their outermost node, so a row is found under the same key whether
  // or not it can be tapped.
  if (!onTap) return Box{.key = key, .child = std::move(row)};
  return Tappable{.key = key, .onTap = std::move(onTap), .label = title, .radius = BorderRadius::all(8), .child = std::move(row)};
}

Node stack(Nodes children) {
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// What a section of rows says when it has none: its subtitle, then the empty block's icon, title and text.
struct EmptyRows {
  // Takes the place of the section's usual subtitle, which describes rows that are not there.
  std::string subtitle;
  std::string icon;
  std::string title;
  std::string message;
};

// A section of `rows` under `subtitle`; with no rows, the empty block (key `key` + "-empty") under its own.
Node rowsSection(const Palette& tones, const std::string& key, const std::string& title, const std::string& subtitle, Nodes rows,
                 const EmptyRows& empty, Node trailing) {
  if (rows.empty()) {
    return section(key, title, empty.subtitle, emptyState(tones, key + "-empty", empty.icon, empty.title, empty.message),
                   std::move(trailing));
  }
  return section(key, title, subtitle, stack(std::move(rows)), std::move(trailing));
}

// Rounds to the nearest whole number, halves away from zero: 4.4 gives "4" and 92.5 gives "93".
std::string whole(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

struct ActionSpec {
  // The key is only the tail of the tile's key: "new-po" ends up as "purchases-action-new-po".
  std::string key, icon, label;
  Color color;
  std::string route;
};

}  // namespace

// ---- the figures ----

double summaryAmount(const nlohmann::ordered_json& summary, const char* key) {
  // A summary that is no object, or lacks the key, reads as 0, so callers need no check of their
  // own before asking for a figure.
  if (!summary.is_object()) return 0;
  const auto found = summary.find(key);
  if (found == summary.end()) return 0;
  // The summary keeps its keys in order and is a different JSON type from the one used here, hence
  // the conversion of the single value.
  const double value = PurchasesRepository::doubleOf(json(*found));
  // Infinity and NaN become 0; summaryCount relies on this, since casting either to an integer is
  // undefined.
  return std::isfinite(value) ? value : 0;
}

// Goes through summaryAmount and cuts the fraction toward zero, so 7.9 counts as 7 and a missing
// key as 0.
std::int64_t summaryCount(const nlohmann::ordered_json& summary, const char* key) {
  return static_cast<std::int64_t>(std::trunc(summaryAmount(summary, key)));
}

bool isExpectedThisWeek(const PurchaseOrder& order, Timestamp now) {
  // Without this flag the order is left out, whatever date its field holds.
  if (!order.expectedDeliveryDateSent) return false;
  // The same three statuses count as ready to receive in purchasesDashboardCounts; a change to one
  // test probably belongs in the other too.
  if (order.status != PurchaseOrderStatus::ordered && order.status != PurchaseOrderStatus::confirmed &&
      order.status != PurchaseOrderStatus::partial) {
    return false;
  }
  // Whole days, cut toward zero.
  const auto days = std::chrono::duration_cast<std::chrono::hours>(order.expectedDeliveryDate - now).count() / 24;
  // The cut widens the window at both ends. A delivery due 23 hours ago gives -23 / 24 = 0 and
  // still counts, while one due 24 hours ago gives -1 and does not. One 191 hours ahead gives 7
  // and counts; at 192 hours it gives 8 and drops out.
  return days >= 0 && days <= 7;
}

PurchasesDashboardCounts purchasesDashboardCounts(const PurchasesDashboardSnapshot* snapshot, Timestamp now) {
  PurchasesDashboardCounts counts;
  // No snapshot is a normal case, during the first load or after an error, and yields the default
  // counts.
  if (!snapshot) return counts;
  const auto& summary = snapshot->summary;
  // From here to the overdue invoices the figures are the server's and are not checked against the
  // lists below. The cards and the overdue chip use them; the pipeline and the risk tiles use what
  // is counted from the lists.
  counts.suppliers = summaryCount(summary, "total_suppliers");
  counts.activeSuppliers = summaryCount(summary, "active_suppliers");
  counts.pendingOrders = summaryCount(summary, "pending_purchase_orders");
  counts.approvedOrders = summaryCount(summary, "approved_purchase_orders");
  counts.valuePending = summaryAmount(summary, "total_po_value_pending");
  counts.valueThisMonth = summaryAmount(summary, "total_po_value_this_month");
  counts.amountDue = summaryAmount(summary, "total_invoice_amount_due");
  counts.overdueOrders = summaryCount(summary, "overdue_purchase_orders");
  counts.overdueInvoices = summaryCount(summary, "overdue_invoices");
  for (const auto& order : snapshot->purchaseOrders) {
    // Every status but received counts as open, so a partly received order adds to both openOrders
    // and readyToReceive.
    if (order.status != PurchaseOrderStatus::received) ++counts.openOrders;
    if (order.status == PurchaseOrderStatus::ordered || order.status == PurchaseOrderStatus::confirmed ||
        order.status == PurchaseOrderStatus::partial) {
      ++counts.readyToReceive;
    }
    if (isExpectedThisWeek(order, now)) ++counts.expectedThisWeek;
  }
  counts.receipts = static_cast<std::int64_t>(snapshot->goodsReceipts.size());
  for (const auto& invoice : snapshot->supplierInvoices) {
    // The two tests are independent: the overdue count rests on isOverdue alone and is not limited
    // to the invoices counted in payables.
    if (invoice.amountDue > 0) ++counts.payables;
    if (invoice.isOverdue(now)) ++counts.payablesOverdue;
  }
  // These are the sizes of the snapshot's separate overdue lists, kept apart from the summary's
  // overdueOrders and overdueInvoices.
  counts.overdueOrderList = static_cast<std::int64_t>(snapshot->overduePurchaseOrders.size());
  counts.overdueInvoiceList = static_cast<std::int64_t>(snapshot->overdueSupplierInvoices.size());
  return counts;
}

std::string supplierPerformanceLine(const json& entry) {
  // The second name is tried only when the first yields null; a lead time of 0 under the first
  // name is kept.
  json lead = jsonMember(entry, "avg_lead_time_days");
  if (lead.is_null()) lead = jsonMember(entry, "avg_lead_time");
  const double days = PurchasesRepository::doubleOf(lead);
  // The rate is taken as a percentage already, not as a fraction. An entry with a lead time of 4.6
  // and a rate of 92.5 reads "Lead 5d", then "On-time 93%"; a rate of 0.92 would read 1%.
  const double rate = PurchasesRepository::doubleOf(jsonMember(entry, "on_time_delivery_rate"));
  return "Lead " + whole(days) + "d \u2022 On-time " + whole(rate) + "%";
}

std::string supplierRating(const json& entry) {
  return PriceFormatter::formatWithoutSymbol(PurchasesRepository::doubleOf(jsonMember(entry, "quality_rating")), 1);
}

std::string paymentDay(Timestamp instant) {
  // The instant is turned into a local date before formatting, so a payment made near midnight
  // shows the local day.
  return BusinessLocale::date(localDateOf(instant));
}

async::Task<void> refreshPurchasesDashboard(state::Container& container) {
  // The order matters: the repository is refreshed before any provider is invalidated, or a
  // provider could rebuild from the old data. If the refresh throws, nothing is invalidated. The
  // container is held by reference across both waits, so it must outlive the task.
  auto store = container.read(purchasesRepositoryProvider);
  co_await store->refreshFromServer();
  // The list reaches past the page, which itself watches only the snapshot out of these providers,
  // so that others reading the same purchasing data are renewed too. The last wait keeps the task
  // open until the snapshot provider has its next value.
  container.invalidate(purchasesDashboardProvider);
  container.invalidate(purchasesDashboardSnapshotProvider);
  container.invalidate(topSuppliersProvider);
  container.invalidate(overduePurchaseOrdersProvider);
  container.invalidate(overdueSupplierInvoicesProvider);
  container.invalidate(purchaseRequisitionsProvider);
  container.invalidate(requestForQuotationsProvider);
  container.invalidate(supplierQuotationsProvider);
  // The page shows the failure through the provider's state.
  co_await nextValueOf(container, purchasesDashboardSnapshotProvider);
}

// ---- the page ----

Node PurchasesDashboardScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const Palette tones = dashboard_panels::paletteFor(theme.isDark());
  const Color primary = theme.colors.primary;
  // Watched rather than read, so a change of tenant rebuilds the page and the epoch test below
  // runs again.
  const std::int64_t epoch = watch(tenantEpochProvider);
  const auto& source = watch(purchasesDashboardSnapshotProvider);
  // Can be null, and can be a value from before the current load or error, which is why it is
  // tested before use.
  const PurchasesDashboardSnapshot* current = source.valueOrNull();
  // A snapshot of another business, or one the last build failed over, is not shown.
  const PurchasesDashboardSnapshot* snapshot = current && !source.hasError() && current->epoch == epoch ? current : nullptr;
  // A reload behind a snapshot that still fits shows no progress bar; the old figures stay until
  // new ones arrive.
  const bool loading = source.isLoading() && !snapshot;
  // An error already makes snapshot null above, so this holds whenever the source has an error.
  const bool failed = source.hasError() && !snapshot;
  // The clock is read once, so the overdue and this-week tests of one build all use the same
  // moment.
  const PurchasesDashboardCounts counts = purchasesDashboardCounts(snapshot, wallClockNow());
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const double gap = desktop ? 16 : 12;
  // The callbacks keep this pointer and run after build has returned, so the container has to live
  // as long as they do.
  state::Container* providers = &container();
  auto go = [this](std::string route) -> std::function<void()> {
    // The route is copied into the callback, and the context is asked for at the tap rather than
    // kept from this build.
    return [this, route] { goFromPage(this->context(), route); };
  };
  const std::string due = PriceFormatter::formatCompact(counts.amountDue);
  // Adds the summary's two counts for the chip: 2 orders and 3 invoices read "5 overdue". The risk
  // tiles further down count from the lists instead.
  const std::int64_t overdue = counts.overdueOrders + counts.overdueInvoices;

  // Header: title, chips and the refresh button in one line from 720 wide, else stacked and centred.
  dashboard_panels::Header heading{
      .title = "Purchases dashboard",
      .line = "Supplier ordering, receiving, payables and procurement approvals in one place.",
      .chips = {dashboard_panels::statusChip("purchases-chip-payables", "receipt_long", due, kDeepBlue)},
      .refreshKey = "purchases-refresh",
      .loading = loading,
      .onRefresh = [providers] { async::spawn(refreshPurchasesDashboard(*providers), "purchases dashboard refresh"); }};
  if (overdue < 1) {
    heading.chips.push_back(dashboard_panels::statusChip("purchases-chip-overdue", "verified", "No overdue", kGreen));
  } else {
    heading.chips.push_back(dashboard_panels::statusChip("purchases-chip-overdue", "warning", std::to_string(overdue) + " overdue", kAmber));
  }
  heading.chips.push_back(dashboard_panels::statusChip("purchases-chip-workflow", "account_tree", "0 workflow tasks", kViolet));
  // Captures by value, because the layout builder calls it after build's locals are gone. The copy
  // of heading is taken here, so chips have to be added above this line. The 720 is compared with
  // the width the header is given, not with the window's.
  auto header = [tones, heading](BuildContext&, const Constraints& constraints) -> Node {
    return dashboard_panels::header(tones, heading, constraints.maxWidth >= 720);
  };

  Nodes page{TavrinSectionCard{.key = "purchases-header", .child = LayoutBuilder{.builder = header}}};
  if (loading) page.push_back(LinearProgress{.key = "purchases-progress", .height = 4, .color = primary});
  if (failed) page.push_back(dashboard_panels::partialWarning(tones, "purchases-warning", kPartialWarning));

  // The four figures.
  const int columns = desktop ? 4 : 2;
  std::vector<TavrinStatCard> cards{
      {.key = "purchases-card-suppliers", .label = "Suppliers", .value = std::to_string(counts.suppliers), .icon = "business",
       .color = kBlue, .caption = std::to_string(counts.activeSuppliers) + " active", .onTap = go("/purchases/suppliers")},
      {.key = "purchases-card-pending", .label = "Pending POs", .value = std::to_string(counts.pendingOrders), .icon = "pending_actions",
       .color = kAmber, .caption = std::to_string(counts.approvedOrders) + " approved", .onTap = go("/purchases/orders")},
      {.key = "purchases-card-value", .label = "PO value", .value = PriceFormatter::formatCompact(counts.valuePending),
       .icon = "shopping_cart", .color = kGreen, .caption = "Month " + PriceFormatter::formatCompact(counts.valueThisMonth),
       .onTap = go("/purchases/orders")},
      {.key = "purchases-card-payables", .label = "Payables", .value = due, .icon = "receipt_long", .color = kRed,
       .caption = countText(counts.overdueInvoices, "overdue invoice"), .onTap = go("/purchases/invoices")},
  };
  page.push_back(dashboard_panels::metricGrid("purchases-metrics", std::move(cards), columns, gap));

  // Quick actions; the router's guards decide whether the target may be opened.
  const std::vector<ActionSpec> actions{
      {"new-po", "add_shopping_cart", "New PO", kGreen, "/purchases/orders/create"},
      {"receive", "move_to_inbox", "Receive stock", kTeal, "/purchases/receipts/create"},
      {"suppliers", "business", "Suppliers", kBlue, "/purchases/suppliers"},
      {"orders", "shopping_cart", "Orders", kAmber, "/purchases/orders"},
      {"receipts", "inventory", "Receipts", kViolet, "/purchases/receipts"},
      {"invoices", "receipt_long", "Invoices", kRed, "/purchases/invoices"},
      {"rfqs", "request_quote", "RFQs", kSky, "/purchases/rfqs"},
      {"payments", "payments", "Payments", kViolet, "/purchases/payments"},
      {"workflows", "account_tree", "Workflows", kDashboardIndigo, "/settings/workflows"},
  };
  Nodes tiles;
  for (const auto& action : actions) {
    // The key's tail comes from the action and not from its position, so reordering the list
    // leaves the tiles' keys as they are.
    tiles.push_back(dashboard_panels::quickActionTile(tones, "purchases-action-" + action.key, action.icon, action.label, action.color,
                                                      go(action.route)));
  }
  page.push_back(section("purchases-quick-actions", "Quick actions", "Common purchasing tasks are grouped here for fast access.",
                         TavrinHorizontalScroller{.key = "purchases-actions", .children = std::move(tiles), .spacing = 10}));

  // The pipeline.
  auto lane = [&](const std::string& key, const std::string& icon, const std::string& title, std::int64_t count,
                  const std::string& caption, Color color, const std::string& route) {
    // One key names the whole lane: "orders" gives "purchases-lane-orders" for the row, with
    // "-title" and "-caption" added by listRow and "-count" here. The lambda captures by
    // reference, which holds because it is called only within this build.
    return listRow(tones, "purchases-lane-" + key, icon, color, title, caption,
                   Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.key = "purchases-lane-" + key + "-count", .text = std::to_string(count),
                                         .style = {.size = 16, .weight = 700, .color = tones.title}},
                                    Icon{.name = "chevron_right", .size = 20, .color = tones.secondary}}},
                   go(route));
  };
  // These counts come from the snapshot's lists. Orders takes in every order not yet received, so
  // it can differ from the Pending POs card, which shows the summary's figure.
  page.push_back(section("purchases-pipeline", "Purchasing pipeline", "From order through to payment, at a glance.",
                         stack({lane("orders", "shopping_cart", "Orders", counts.openOrders,
                                     std::to_string(counts.readyToReceive) + " ready to receive", kAmber, "/purchases/orders"),
                                lane("receiving", "inventory", "Receiving", counts.receipts, "Goods receipt records", kDeepBlue,
                                     "/purchases/receipts"),
                                lane("payables", "receipt_long", "Payables", counts.payables,
                                     std::to_string(counts.payablesOverdue) + " overdue", kRed, "/purchases/invoices")}),
                         linkButton("purchases-pipeline-open", "Open", go("/purchases/orders"))));

  // Workflow and risk.
  Node workflow = section("purchases-workflow", "Workflow workload", "No purchase workflow tasks assigned to you.",
                          emptyState(tones, "purchases-workflow-empty", "task_alt", "All caught up",
                                     "No purchase workflow tasks assigned to you right now."),
                          linkButton("purchases-workflow-inbox", "Inbox", go("/workflows")));
  // The two overdue tiles show the sizes of the overdue lists, and the third the orders that pass
  // isExpectedThisWeek; none of them uses the summary.
  Node risk = section("purchases-risk", "Risk watch", "Deliveries and payables that need attention.",
                      stack({insightTile(tones, {"purchases-risk-orders", "local_shipping", kAmber, "Overdue purchase orders",
                                          countText(counts.overdueOrderList, "order") + " past due", "View orders",
                                          go("/purchases/orders")}),
                             insightTile(tones, {"purchases-risk-invoices", "receipt_long", kRed, "Overdue invoices",
                                          countText(counts.overdueInvoiceList, "invoice") + " unpaid", "View invoices",
                                          go("/purchases/invoices")}),
                             insightTile(tones, {"purchases-risk-week", "event", kBlue, "Expected this week",
                                          countText(static_cast<double>(counts.expectedThisWeek), "delivery", "deliveries") + " due", "View orders",
                                          go("/purchases/orders")})}));

  // Suppliers and payments.
  Nodes supplierRows;
  // With no snapshot the rows stay empty, and rowsSection then draws the empty block in their
  // place.
  if (snapshot) {
    // Takes the first five in the snapshot's order, with no sorting here; a shorter list ends the
    // loop sooner.
    for (std::size_t i = 0; i < snapshot->topSuppliers.size() && i < 5; ++i) {
      const json& entry = snapshot->topSuppliers[i];
      // Keys go by position, so "purchases-supplier-0" is whichever supplier comes first. A
      // missing supplier_name gives an empty title; value() needs the entry to be a JSON object.
      supplierRows.push_back(listRow(tones, "purchases-supplier-" + std::to_string(i), "business", kBlue,
                                     entry.value("supplier_name", std::string()), supplierPerformanceLine(entry),
                                     Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                         .children = {Icon{.name = "star", .size = 16, .color = kAmber},
                                                      Text{.text = supplierRating(entry), .style = {.size = 13, .weight = 600, .color = tones.title}}}}));
    }
  }
  const EmptyRows noSuppliers{"No supplier performance data yet.", "business", "No supplier data yet",
                               "Supplier performance metrics will appear here once available."};
  Node suppliers = rowsSection(tones, "purchases-suppliers", "Supplier performance", "Rating and delivery reliability for top suppliers",
                               std::move(supplierRows), noSuppliers,
                               linkButton("purchases-suppliers-open", "Suppliers", go("/purchases/suppliers")));
  Nodes paymentRows;
  if (snapshot) {
    // Cut to five like the suppliers, and again in the order given, so "Latest" depends on the
    // snapshot listing the newest payments first.
    for (std::size_t i = 0; i < snapshot->payments.size() && i < 5; ++i) {
      const PurchasePayment& payment = snapshot->payments[i];
      paymentRows.push_back(listRow(tones, "purchases-payment-" + std::to_string(i), "payments", kGreen, payment.supplierName,
                                    paymentDay(payment.paymentDate),
                                    Text{.text = PriceFormatter::format(payment.amount), .style = {.size = 14, .weight = 700, .color = kGreen}}));
    }
  }
  const EmptyRows noPayments{"No supplier payments recorded yet.", "payments", "No payments yet",
                              "Supplier payments will show up here once recorded."};
  Node payments = rowsSection(tones, "purchases-payments", "Recent payments", "Latest payments made to suppliers",
                              std::move(paymentRows), noPayments,
                              linkButton("purchases-payments-open", "Payments", go("/purchases/payments")));

  // The four sections are moved into the page, which works because just one branch runs; neither
  // may be used after this point. The wide layout splits the first pair 3 to 2 and the second
  // evenly, and the narrow one keeps the same reading order in a single column.
  if (desktop) {
    page.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.flex = 3, .child = std::move(workflow)}, Expanded{.flex = 2, .child = std::move(risk)}}});
    page.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = std::move(suppliers)}, Expanded{.child = std::move(payments)}}});
  } else {
    page.push_back(std::move(workflow));
    page.push_back(std::move(risk));
    page.push_back(std::move(suppliers));
    page.push_back(std::move(payments));
  }

  // A plain lambda that returns the task, not a coroutine itself: the container goes in as an
  // argument, so the running task does not depend on the lambda's captures staying alive.
  auto refresh = [providers]() -> async::Task<void> { return refreshPurchasesDashboard(*providers); };
  // Unlike the header's button, which spawns the refresh and moves on, this hands over a function
  // whose task the caller can await.
  return dashboard_panels::page("purchases-dashboard", refresh, primary, desktop, gap, std::move(page));
}
