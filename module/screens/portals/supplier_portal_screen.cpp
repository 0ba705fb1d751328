/*
 * Turns supplier, order, product and invoice records into labels, rows and counts with small
 * helpers, and lays them out on the supplier portal page. One flag steers the page: in supplier
 * mode the data comes from the current-supplier providers, otherwise from providers keyed by the
 * previewed supplier's id. The section decides which blocks body() builds, and tabs and links
 * change it by navigating to that section's route. Confirm and Reject appear only in the orders
 * section in supplier mode; both run answer(), which holds one write key per order and reloads the
 * orders once an answer was sent or its outcome is unknown.
 */
#include "screens/portals/supplier_portal_screen.hpp"

#include <cmath>

#include "core/components/page_states.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/supplier_portal_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/portals/supplier_rfqs.hpp"
#include "screens/purchases/purchase_order_dialogs.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

namespace supplier_portal {

using namespace portal_kit;

// The order here is the order of the tabs, since shownSections() filters this list without sorting
// it. The static keeps the returned reference valid for the whole run.
const std::vector<SectionInfo>& sections() {
  static const std::vector<SectionInfo> all{
      {Section::overview, "/supplier-portal", "Overview", "dashboard"},
      {Section::orders, "/supplier-portal/orders", "Orders", "assignment"},
      {Section::rfqs, "/supplier-portal/rfqs", "RFQs", "request_quote"},
      {Section::catalog, "/supplier-portal/catalog", "Catalog", "inventory_2"},
      {Section::invoices, "/supplier-portal/invoices", "Invoices", "receipt_long"},
      {Section::performance, "/supplier-portal/performance", "Performance", "insights"},
      {Section::profile, "/supplier-portal/profile", "Profile", "badge"},
  };
  return all;
}

// Supplier mode shows all seven sections, a preview six, without the RFQs. Tab indexes count
// within this filtered list, so they must not be looked up in sections().
std::vector<SectionInfo> shownSections(bool supplierMode) {
  std::vector<SectionInfo> shown;
  for (const SectionInfo& info : sections()) {
    if (supplierMode || info.section != Section::rfqs) shown.push_back(info);
  }
  return shown;
}

// The same section can sit at different indexes: catalog is 3 in supplier mode and 2 in a preview.
// A section without a tab, as RFQs in a preview, gives 0 and so marks the overview tab.
int selectedTab(Section section, bool supplierMode) {
  const auto shown = shownSections(supplierMode);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].section == section) return static_cast<int>(i);
  }
  return 0;
}

Section sectionFromPath(std::string_view path) { return portal_kit::sectionAt(sections(), path); }

// The query name "supplier_id" has to match the one the supplier portal route reads, or a preview
// link would lose its supplier on the way.
std::string supplierSectionRoute(Section section, std::optional<std::int64_t> supplierId) {
  return portal_kit::sectionPath(sections(), section, "supplier_id", supplierId);
}

// A supplier account takes precedence over the view permission: its mode gets no previewId, so an
// id in the link cannot switch it to another supplier. The id is also dropped for a user who is
// neither a supplier account nor allowed to view suppliers. A null user has no view permission.
Mode modeFor(const Tenant* tenant, const User* user, std::optional<std::int64_t> supplierId) {
  Mode mode;
  mode.canViewSuppliers = user != nullptr && user->hasAnyPermission({"view_supplier"});
  const bool supplierAccount = BusinessHome::canAccessSupplierPortal(tenant, user);
  if (mode.canViewSuppliers && !supplierAccount) mode.previewId = supplierId;
  mode.supplierMode = supplierAccount;
  return mode;
}

std::optional<SupplierListItem> resolveSupplier(const std::vector<SupplierListItem>& suppliers, std::string_view userEmail,
                                                std::optional<std::int64_t> supplierId) {
  return portal_kit::accountFor(suppliers, userEmail, supplierId);
}

namespace {
std::string oneDecimal(double value) {
  return PriceFormatter::formatWithoutSymbol(value, 1);
}
// The display label wins; without one the raw value is turned into a title, so a status the server
// sent no label for still reads as text.
std::string labelOr(const std::string& label, const std::string& wire) { return label.empty() ? title(wire) : label; }
std::string money(double amount) { return PriceFormatter::format(amount); }
}  // namespace

// A balance of 0 or below counts as nothing due and turns green, and a rating of 0 or below reads
// as not rated. The status colour compares the raw status with "active", not the display label, so
// each other status is red.
std::vector<TavrinStatCard> metricCards(const SupplierListItem& supplier) {
  const bool owes = supplier.outstandingBalance > 0;
  const bool rated = supplier.qualityRating > 0;
  const bool active = supplier.status == "active";
  return {
      TavrinStatCard{.label = "Outstanding balance", .value = money(supplier.outstandingBalance), .icon = "account_balance_wallet",
                     .color = owes ? kAmber : kGreen, .caption = owes ? "Amount awaiting settlement" : "No balance due"},
      TavrinStatCard{.label = "Quality rating", .value = rated ? oneDecimal(supplier.qualityRating) : "Not rated",
                     .icon = "workspace_premium", .color = kBlue, .caption = "Based on received goods"},
      TavrinStatCard{.label = "Preferred supplier", .value = supplier.isPreferred ? "Yes" : "No", .icon = "verified",
                     .color = supplier.isPreferred ? kGreen : kGrey,
                     .caption = supplier.isPreferred ? "Priority purchasing partner" : "Standard supplier account"},
      TavrinStatCard{.label = "Account status", .value = labelOr(supplier.statusDisplay, supplier.status), .icon = "fact_check",
                     .color = active ? kGreen : kRed, .caption = "Supplier relationship state"},
  };
}

std::string percentText(double rate) {
  // The finite check matters for infinity, which equals its own truncation and would otherwise
  // pass as a whole number. A rate of 95 takes the one-decimal format, while 95.25 goes to
  // formatShownNumber with 2.
  const bool whole = std::isfinite(rate) && rate == std::trunc(rate);
  return (whole ? PriceFormatter::formatWithoutSymbol(rate, 1) : formatShownNumber(rate, 2)) + "%";
}

// Without a record only the five rows from the list item come back, whatever detailed says. A
// record adds five more, and detailed another four, so the result has 5, 10 or 14 rows.
std::vector<InfoRow> profileRows(const SupplierListItem& supplier, const Supplier* record, bool detailed) {
  std::vector<InfoRow> rows{{"Supplier code", supplier.supplierCode},
                            {"Contact person", supplier.contactPerson},
                            {"Supplier type", labelOr(supplier.supplierTypeDisplay, supplier.supplierType)},
                            {"Phone", supplier.phone},
                            {"Email", supplier.email}};
  if (!record) return rows;
  rows.push_back({"Payment terms", record->paymentTermsDisplay});
  rows.push_back({"Credit limit", money(record->creditLimit)});
  // The average is rounded to whole days first, halves away from zero: 4.5 becomes 5.
  rows.push_back({"Average lead time", countText(static_cast<double>(std::lround(record->avgLeadTimeDays)), "day")});
  rows.push_back({"On-time delivery", percentText(record->onTimeDeliveryRate)});
  rows.push_back({"Full address", record->fullAddress});
  if (!detailed) return rows;
  rows.push_back({"Tax/VAT ID", record->taxId});
  rows.push_back({"Registration number", record->registrationNumber});
  rows.push_back({"Website", record->website});
  rows.push_back({"Currency", record->currency});
  return rows;
}

// Works out all the wording and the button choice of an order row without building any UI, so
// orderRows() only has to place the results. A line that does not apply stays empty and is left
// out there.
OrderRowFace orderRowFace(const PurchaseOrder& order, bool actionsAllowed) {
  OrderRowFace face;
  // The sent flag decides, not the date field itself: when no date was sent, date() gets an empty
  // optional instead of whatever the field holds.
  const std::optional<Timestamp> expected =
      order.expectedDeliveryDateSent ? std::optional<Timestamp>(order.expectedDeliveryDate) : std::nullopt;
  face.subtitle = order.statusLabel() + " • Expected " + date(expected);
  const std::string confirmedBy = trimText(order.confirmedByName.value_or(""));
  // Both the status and a name are needed. A name of spaces is trimmed to nothing and gives no
  // line, and an order that was confirmed but has since moved to another status no longer shows
  // it.
  if (order.status == PurchaseOrderStatus::confirmed && !confirmedBy.empty()) {
    face.confirmedLine = "Confirmed by " + confirmedBy;
    if (order.confirmedAt) face.confirmedLine += " on " + date(order.confirmedAt);
  }
  const std::string rejectedBy = trimText(order.rejectedByName.value_or(""));
  if (order.status == PurchaseOrderStatus::rejected && !rejectedBy.empty()) {
    face.rejectedLine = "Rejected by " + rejectedBy;
    const std::string reason = trimText(order.rejectionReason.value_or(""));
    // The reason is optional: with one the line reads "Rejected by Name: reason", without one it
    // ends after the name.
    if (!reason.empty()) face.rejectedLine += ": " + reason;
  }
  // Only an order still in the ordered status can be answered. The id check must stay, because
  // orderRows() dereferences the id whenever this is true.
  face.answerButtons = actionsAllowed && order.status == PurchaseOrderStatus::ordered && order.id.has_value();
  return face;
}

// Open means not received, cancelled or rejected, whereas the value adds up each order whatever
// its status. With an ordered one of 100, a received one of 50 and a rejected one of 30 the facts
// are 3 orders, 1 open and a value of 180.
std::vector<InfoRow> orderFacts(const std::vector<PurchaseOrder>& orders) {
  std::size_t open = 0;
  double value = 0;
  for (const auto& order : orders) {
    const auto status = order.status;
    if (status != PurchaseOrderStatus::received && status != PurchaseOrderStatus::cancelled &&
        status != PurchaseOrderStatus::rejected) {
      ++open;
    }
    value += order.totalAmount;
  }
  return {{"Total orders", std::to_string(orders.size())}, {"Open", std::to_string(open)}, {"Value", money(value)}};
}

std::string averageLeadTime(const std::vector<SupplierProduct>& products) {
  // The early return also keeps the division below from running with a count of zero.
  if (products.empty()) return "—";
  double sum = 0;
  for (const auto& product : products) sum += product.leadTimeDays;
  // The mean is rounded to whole days, halves up for positive times: lead times of 3 and 4 average
  // 3.5 and show as 4.
  return countText(static_cast<double>(std::lround(sum / static_cast<double>(products.size()))), "day");
}

std::vector<InfoRow> catalogFacts(const std::vector<SupplierProduct>& products) {
  std::size_t preferred = 0;
  for (const auto& product : products) preferred += product.isPreferred ? 1 : 0;
  return {{"Catalog items", std::to_string(products.size())},
          {"Preferred", std::to_string(preferred)},
          {"Avg lead time", averageLeadTime(products)}};
}

// The amount due is summed over all invoices, overdue or not; the overdue count is judged against
// the given time, so one call measures each invoice at the same moment.
std::vector<InfoRow> invoiceFacts(const std::vector<SupplierInvoice>& invoices, Timestamp now) {
  double outstanding = 0;
  std::size_t overdue = 0;
  for (const auto& invoice : invoices) {
    outstanding += invoice.amountDue;
    overdue += invoice.isOverdue(now) ? 1 : 0;
  }
  return {{"Invoices", std::to_string(invoices.size())}, {"Outstanding", money(outstanding)}, {"Overdue", std::to_string(overdue)}};
}

// Takes at most the first four entries. ordered_json keeps its keys in insertion order, so the
// order of the figures decides which ones show; a plain json object would sort them by key. A
// value that is not an object, null included, gives no facts.
std::vector<InfoRow> performanceFacts(const nlohmann::ordered_json& figures) {
  std::vector<InfoRow> facts;
  if (!figures.is_object()) return facts;
  for (auto entry = figures.begin(); entry != figures.end() && facts.size() < 4; ++entry) {
    facts.push_back({title(entry.key()), figureText(entry.value())});
  }
  return facts;
}

// The supplier's own name for the product comes first; one that is empty or only spaces falls back
// to the business's product name.
std::string productTitle(const SupplierProduct& product) {
  return trimView(product.supplierProductName).empty() ? product.productName : product.supplierProductName;
}

std::string productSubtitle(const SupplierProduct& product) {
  // The same fallback as for the title, decided separately: a row may pair the supplier's product
  // name with the business's SKU.
  const std::string sku = trimView(product.supplierSku).empty() ? product.productSku : product.supplierSku;
  return sku + " • MOQ " + std::to_string(product.minimumOrderQuantity);
}

}  // namespace supplier_portal

// ---- the page ----

namespace supplier_portal {
namespace {

using json = nlohmann::json;

constexpr std::string_view kPrefix = "supplier-portal";
// Catalogue rows are built as they scroll into view, in a window of this height.
constexpr double kCatalogRowExtent = 64;
constexpr double kCatalogWindow = 560;

std::string subtitleOf(const SupplierListItem& supplier) { return supplier.email.empty() ? supplier.phone : supplier.email; }

ui::Node profileSummary(ui::BuildContext& context, const SupplierListItem& supplier, const Supplier* record, bool detailed,
                        ui::Key key) {
  return profilePanel(context, supplier.name, subtitleOf(supplier), profileRows(supplier, record, detailed), std::move(key));
}

ui::Node productRow(ui::BuildContext& context, const SupplierProduct& product) {
  return simpleRow(context, productTitle(product), productSubtitle(product), money(product.costPrice));
}

// The limit is a ceiling, not a promise: with 4 products and a limit of 6, four rows are built.
// The overview passes 6, the catalog section the whole length.
ui::Node productRows(ui::BuildContext& context, const std::vector<SupplierProduct>& products, std::size_t limit) {
  if (products.empty()) return emptyText(context, "No supplier products are connected yet.");
  const std::size_t count = std::min(limit, products.size());
  // Up to 12 rows are built at once in a plain column that takes its natural height. Only a longer
  // list pays for a fixed-height window with its own scrolling.
  if (count <= 12) {
    ui::Nodes rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(productRow(context, products[i]));
    return rowsColumn(std::move(rows));
  }
  // The list is shared with the builder, which outlives this build.
  auto shown = std::make_shared<const std::vector<SupplierProduct>>(products.begin(), products.begin() + static_cast<long>(count));
  // The height never exceeds the rows it holds. As the constants stand, the shortest list to get
  // here has 13 rows, which need 832, so the window is 560 and shows eight full rows and part of a
  // ninth.
  return ui::Box{.height = std::min(kCatalogWindow, kCatalogRowExtent * static_cast<double>(count)),
                 .child = ui::LazyList{.key = "supplier-portal-catalog-rows",
                                       .itemCount = static_cast<int>(count),
                                       .itemBuilder = [shown](ui::BuildContext& at, int i) {
                                         // The row is built with the context passed to the
                                         // builder, not the one of the enclosing build, which may
                                         // be over by the time a row scrolls into view.
                                         return productRow(at, (*shown)[static_cast<std::size_t>(i)]);
                                       },
                                       .itemExtent = kCatalogRowExtent}};
}

// An empty list gets an explanatory text, so the section is not left blank; otherwise rows stop at
// the limit or at the end of the list, whichever comes first.
ui::Node invoiceRows(ui::BuildContext& context, const std::vector<SupplierInvoice>& invoices, std::size_t limit) {
  if (invoices.empty()) return emptyText(context, "No supplier invoices have been recorded yet.");
  ui::Nodes rows;
  for (std::size_t i = 0; i < invoices.size() && i < limit; ++i) {
    const SupplierInvoice& invoice = invoices[i];
    // As with orders, an unsent due date is passed on as no date rather than as the field's
    // content.
    const std::optional<Timestamp> due = invoice.dueDateSent ? std::optional<Timestamp>(invoice.dueDate) : std::nullopt;
    rows.push_back(simpleRow(context, invoice.invoiceNumber, invoice.statusLabel() + " • Due " + date(due), money(invoice.amountDue)));
  }
  return rowsColumn(std::move(rows));
}

ui::Node performanceStrip(ui::BuildContext& context, const nlohmann::ordered_json& figures) {
  const auto facts = performanceFacts(figures);
  // Covers an empty object as well as figures that are not an object, since performanceFacts()
  // returns nothing for both.
  if (facts.empty()) return emptyText(context, "Supplier performance will appear after purchasing activity is available.");
  std::vector<TavrinStatCard> cards;
  for (const auto& fact : facts) cards.push_back({.label = fact.label, .value = fact.value, .icon = "insights", .color = kViolet});
  return TavrinStatsGrid{.key = "supplier-portal-performance", .cards = std::move(cards)};
}

ui::Node smallLine(std::string text, ui::Color color) {
  return ui::Text{.text = std::move(text), .style = {.size = 12, .weight = 600, .color = color}};
}

}  // namespace
}  // namespace supplier_portal

namespace sp = supplier_portal;

// Builds one block per order: the summary row, the confirmed or rejected line if there is one, the
// answer buttons where allowed, then a divider. The caller decides through actionsAllowed whether
// buttons may appear at all; orderRowFace() then narrows that down by order.
ui::Node SupplierPortalScreen::orderRows(ui::BuildContext& context, const std::vector<PurchaseOrder>& orders, std::size_t limit,
                                         bool actionsAllowed) {
  if (orders.empty()) return portal_kit::emptyText(context, "No purchase orders have been shared yet.");
  ui::Nodes rows;
  for (std::size_t i = 0; i < orders.size() && i < limit; ++i) {
    const PurchaseOrder& order = orders[i];
    const sp::OrderRowFace face = sp::orderRowFace(order, actionsAllowed);
    const std::string tag = std::to_string(order.id.value_or(0));
    std::optional<int> previewCount;
    // The separate count is used only when the order came without its items and a count was sent
    // with it; in other cases it stays empty.
    if (order.items.empty() && order.itemPreviewCount) previewCount = static_cast<int>(*order.itemPreviewCount);
    ui::Nodes block{portal_kit::simpleRow(context, order.poNumber, face.subtitle, PriceFormatter::format(order.totalAmount), {},
                                          "supplier-portal-order-" + tag,
                                          ItemPreview{.items = order.previewNames(), .totalCount = previewCount})};
    if (!face.confirmedLine.empty()) block.push_back(sp::smallLine(face.confirmedLine, portal_kit::kGreen));
    if (!face.rejectedLine.empty()) block.push_back(sp::smallLine(face.rejectedLine, portal_kit::kRed));
    if (face.answerButtons) {
      // Copied out because the handlers run long after this build, when the list that order refers
      // to may have been replaced. The dereference relies on answerButtons being true only for an
      // order with an id.
      const std::int64_t id = *order.id;
      // Makes the press handler for either answer. The flag is read at the press, not at the
      // build, so buttons drawn earlier also obey it; being one flag for the screen, it blocks
      // answers to other orders too while one is under way.
      const auto press = [this, id](OrderAnswer kind) {
        return [this, id, kind] {
          if (!answering_) ui::spawnFor(*this, answer(id, kind), "a purchase order answer");
        };
      };
      block.push_back(ui::Row{
          .gap = 8,
          .mainAxisSize = ui::MainAxisSize::min,
          .children = {portal_kit::compactOutlined("Confirm", press(OrderAnswer::confirm), "supplier-portal-confirm-" + tag, "check"),
                       portal_kit::compactOutlined("Reject", press(OrderAnswer::reject), "supplier-portal-reject-" + tag, "cancel",
                                                   portal_kit::kRed)}});
    }
    block.push_back(ui::Divider{});
    rows.push_back(ui::Column{.gap = 6,
                              .crossAxisAlignment = ui::CrossAxisAlignment::start,
                              .mainAxisSize = ui::MainAxisSize::min,
                              .children = std::move(block)});
  }
  return portal_kit::rowsColumn(std::move(rows));
}

// In supplier mode ownRecord must not be null, as it is dereferenced at once; in a preview it is
// not read. The supplier passed in supplies the id and the basic facts in both modes.
ui::Node SupplierPortalScreen::body(ui::BuildContext& context, const SupplierListItem& supplier, const Supplier* ownRecord,
                                    bool supplierMode, sp::Section section) {
  using state::AsyncValue;
  using portal_kit::block;
  using portal_kit::portalSection;
  using portal_kit::textButton;
  const std::int64_t id = supplier.id;
  // The supplier's own record is already loaded, so it is wrapped as finished data and the profile
  // blocks can treat both modes alike. A preview has to watch the record by id.
  AsyncValue<std::optional<Supplier>> record = supplierMode ? AsyncValue<std::optional<Supplier>>::data(*ownRecord)
                                                            : watch(supplierDetailProvider(id));
  // This and the three feeds below are watched ahead of the switch, so each section watches all of
  // them whether it shows them or not. Both branches must give the same type, which lets the rest
  // of the method ignore the mode.
  AsyncValue<std::vector<SupplierProduct>> products =
      supplierMode ? watch(currentSupplierProductsProvider) : watch(supplierProductsProvider(id));
  AsyncValue<std::vector<PurchaseOrder>> orders =
      supplierMode ? watch(currentSupplierPurchaseOrdersProvider) : watch(supplierPurchaseOrdersProvider(id));
  AsyncValue<std::vector<SupplierInvoice>> invoices =
      supplierMode ? watch(currentSupplierInvoicesProvider) : watch(supplierInvoicesBySupplierProvider(id));
  AsyncValue<nlohmann::ordered_json> performance =
      supplierMode ? watch(currentSupplierPerformanceProvider) : watch(supplierPerformanceProvider(id));

  // Preview links keep the supplier they show.
  const std::optional<std::int64_t> linkId = supplierMode ? std::nullopt : std::optional<std::int64_t>(id);
  // The handler asks the screen for its context when pressed instead of holding on to the context
  // of this build.
  auto linkTo = [this, linkId](sp::Section to) { return [this, to, linkId] { goFromPage(this->context(), sp::supplierSectionRoute(to, linkId)); }; };

  std::vector<TavrinTabItem> tabs;
  // The tabs and their handler must use the same filtered list. In a preview index 2 means
  // catalog, while the full list has RFQs there. The handler below captures a copy, as this local
  // is gone when a tab is pressed.
  const auto shown = sp::shownSections(supplierMode);
  for (const sp::SectionInfo& info : shown) tabs.push_back({.label = std::string(info.label), .icon = std::string(info.icon)});
  ui::Node nav = TavrinTabs{.key = "supplier-portal-sections",
                            .selectedIndex = sp::selectedTab(section, supplierMode),
                            .onChanged =
                                [this, linkId, shown](int index) {
                                  goFromPage(this->context(), sp::supplierSectionRoute(shown[static_cast<std::size_t>(index)].section, linkId));
                                },
                            .items = std::move(tabs),
                            .showDescriptions = false};

  const Supplier* full = nullptr;
  ui::Nodes content;
  switch (section) {
    case sp::Section::overview:
      content.push_back(TavrinStatsGrid{.key = "supplier-portal-stats", .cards = sp::metricCards(supplier)});
      // The builders given to block() in this switch capture locals by reference, so they may only
      // run before body() returns; none of them can be stored for later.
      content.push_back(block(record, 180, [&](const std::optional<Supplier>& loaded) {
        full = loaded ? &*loaded : nullptr;
        return sp::profileSummary(context, supplier, full, false, "supplier-portal-card");
      }));
      content.push_back(portalSection("Purchase orders", "Recent purchase order activity shared with you",
                                      textButton("View all", linkTo(sp::Section::orders)),
                                      block(orders, 220, [&](const std::vector<PurchaseOrder>& list) {
                                        // The overview lists at most six orders and passes false,
                                        // so even a supplier account has to open the orders
                                        // section to answer one.
                                        return orderRows(context, list, 6, false);
                                      })));
      content.push_back(portalSection("Supplier catalog", "Products this business buys from you",
                                      textButton("View catalog", linkTo(sp::Section::catalog)),
                                      block(products, 220, [&](const std::vector<SupplierProduct>& list) {
                                        // Six is below the 12-row threshold, so the overview gets
                                        // a plain column here and no second scroll area inside the
                                        // page.
                                        return sp::productRows(context, list, 6);
                                      })));
      content.push_back(portalSection("Invoices and payables", "Supplier invoices recorded by the business",
                                      textButton("View invoices", linkTo(sp::Section::invoices)),
                                      block(invoices, 220, [&](const std::vector<SupplierInvoice>& list) {
                                        return sp::invoiceRows(context, list, 6);
                                      })));
      content.push_back(block(performance, 96, [&](const nlohmann::ordered_json& figures) {
        return sp::performanceStrip(context, figures);
      }));
      break;
    case sp::Section::orders:
      content.push_back(portalSection(
          "Purchase orders", "All purchase orders this business has shared with your supplier account.", {},
          block(orders, 260, [&](const std::vector<PurchaseOrder>& list) {
            // The facts are counted over the same complete list the rows show. Passing
            // supplierMode on keeps the answer buttons away from someone who is only previewing
            // the supplier.
            return portal_kit::countsOverRows(context, sp::orderFacts(list), orderRows(context, list, list.size(), supplierMode));
          }),
          "supplier-portal-orders"));
      break;
    case sp::Section::rfqs:
      // The RFQ path has a route in either mode, although a preview has no tab for it. A preview
      // passes null and leaves the provider of the current supplier's invitations unwatched.
      if (supplierMode) {
        const auto& invites = watch(currentSupplierRfqsProvider);
        content.push_back(sp::supplierRfqsPage(context, &invites));
      } else {
        content.push_back(sp::supplierRfqsPage(context, nullptr));
      }
      break;
    case sp::Section::catalog:
      content.push_back(portalSection(
          "Supplier catalog", "Products, minimum order quantities and lead times agreed with this business.", {},
          block(products, 260, [&](const std::vector<SupplierProduct>& list) {
            return portal_kit::countsOverRows(context, sp::catalogFacts(list), sp::productRows(context, list, list.size()));
          }),
          "supplier-portal-catalog"));
      break;
    case sp::Section::invoices:
      content.push_back(portalSection(
          "Invoices and payables", "Invoice status, due dates, paid amounts and outstanding balances recorded by the business.", {},
          block(invoices, 260, [&](const std::vector<SupplierInvoice>& list) {
            return portal_kit::countsOverRows(context, sp::invoiceFacts(list), sp::invoiceRows(context, list, list.size()));
          }),
          "supplier-portal-invoices"));
      break;
    case sp::Section::performance:
      content.push_back(portalSection("Performance", "Delivery, quality and purchasing performance indicators shared by this business.",
                                      {}, block(performance, 180, [&](const nlohmann::ordered_json& figures) {
                                        return sp::performanceStrip(context, figures);
                                      }),
                                      "supplier-portal-performance-section"));
      break;
    case sp::Section::profile:
      // The detailed form of the overview's profile card: 14 rows once the record is there, and
      // the five basic ones when the loaded value is empty.
      content.push_back(block(record, 220, [&](const std::optional<Supplier>& loaded) {
        return sp::profileSummary(context, supplier, loaded ? &*loaded : nullptr, true, "supplier-portal-profile");
      }));
      break;
  }
  // The tabs go in first so that they stand above the content in each section; the parts are
  // moved, as content is not used again.
  ui::Nodes children{std::move(nav)};
  for (auto& part : content) children.push_back(std::move(part));
  return ui::Column{.key = "supplier-portal-body",
                    .gap = 16,
                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

// Runs one answer from dialog to result. The member state is touched only before the dialog opens
// or after a check that the screen still exists, because it may be closed during either wait.
async::Task<void> SupplierPortalScreen::answer(std::int64_t orderId, OrderAnswer kind) {
  // Has to be taken before the first wait: once the screen is gone, its members can no longer be
  // asked whether it is.
  const auto alive = lifetime();
  answering_ = true;
  auto store = read(purchasesRepositoryProvider);
  // A retry of the same answer keeps its key, a corrected one after a refusal takes a new one.
  std::shared_ptr<WriteKey>& kept = answers_[orderId];
  // The key is made at the first answer to an order and found again when a dialog is reopened for
  // it. The map goes by order id alone, so confirming and rejecting the same order share one
  // WriteKey object.
  if (!kept) kept = std::make_shared<WriteKey>(PurchasesRepository::writeKey("purchase_order"));
  // This copy shares ownership of the key, so it outlives the screen and its map during the waits
  // below. The reference above would dangle in that case and must not be used after one.
  std::shared_ptr<WriteKey> answers = kept;
  // Stays empty until a dialog returns. Only true counts as sent; empty and false are treated
  // alike further down.
  std::optional<bool> sent;
  try {
    if (kind == OrderAnswer::confirm) {
      // The dialog gets a ready-made call: it supplies the day and notes, while the key comes in
      // through keyedConfirmation(). The lambda holds the store by value and does not use the
      // screen, so it does not depend on the screen staying open.
      ConfirmPurchaseOrder run = keyedConfirmation(
          answers, orderId,
          [store, orderId](std::optional<std::string> day, std::optional<std::string> notes, std::string key) -> async::Task<void> {
            co_await store->confirmMyPurchaseOrder(orderId, std::move(day), std::move(notes), std::move(key));
          });
      sent = co_await showConfirmPurchaseOrderDialog(context(), std::move(run), OrderAnswerBy::supplier);
    } else {
      // The same arrangement for a rejection, with a reason in place of day and notes. It uses the
      // same kept key object as the confirmation.
      RejectPurchaseOrder run = keyedRejection(answers, orderId, [store, orderId](std::string reason, std::string key) -> async::Task<void> {
        co_await store->rejectMyPurchaseOrder(orderId, std::move(reason), std::move(key));
      });
      sent = co_await showRejectPurchaseOrderDialog(context(), std::move(run));
    }
  } catch (...) {
    // Without this reset a failed dialog would leave each answer button on the screen dead. The
    // error itself is passed on to whoever runs the task.
    if (alive) answering_ = false;
    throw;
  }
  // From here on the code uses members, the container and the context, so a closed screen has to
  // end the task first.
  if (!alive) co_return;
  answering_ = false;
  // Leaves early only when nothing was sent and nothing is in doubt. A dialog that was dismissed
  // after a request whose reply got lost goes on, because the order may have been answered all the
  // same.
  if (sent != true && !answers->outcomeUnknown()) co_return;
  // Must come before the read below, which would otherwise be able to hand back the list loaded
  // before the answer.
  container().invalidate(currentSupplierPurchaseOrdersProvider);
  if (sent != true) {
    // Not known whether it was recorded: the orders as the server lists them now settle it (not the
    // device's copy, which tells nothing of the server).
    auto pending = read(currentSupplierPurchaseOrdersProvider.future());
    std::vector<PurchaseOrder> orders;
    try {
      orders = co_await std::move(pending);
    } catch (const std::exception&) {
      // A failed reload settles nothing: the key stays as it was, so the next attempt at this
      // order still counts as a retry of the open answer.
      co_return;
    }
    // The reload was a second wait, so the screen is checked again. When the device is known to be
    // offline the list is not taken as proof either way, and the outcome stays open.
    if (!alive || ConnectivityService::instance().knownOffline()) co_return;
    for (const auto& order : orders) {
      // An order without an id never equals orderId, and if the order is missing from the list the
      // key is left unsettled.
      if (order.id == orderId) settleAnswerFrom(*answers, order);
    }
    co_return;
  }
  // Reached only when sent is true. No wait lies between the check of the screen above and this
  // line on that path, so the context can be used.
  AppSnackBar::showSuccess(context(), kind == OrderAnswer::confirm ? "Purchase order confirmed" : "Purchase order marked as rejected");
}

// The prefix and home texts repeat the path of the overview entry in sections(); when that path
// changes, both places need the change.
const PortalScreenTexts SupplierPortal::texts{
    .prefix = "supplier-portal",
    .home = "/supplier-portal",
    .heroIcon = "storefront",
    .heroTitle = "Supplier portal",
    .heroText = "A self-service workspace for suppliers to review purchase orders, "
                "product catalog, delivery performance and account status.",
    .directoryLabel = "Supplier directory",
    .directoryIcon = "business",
    .directoryRoute = "/purchases/suppliers",
    .ownRecordName = "your supplier profile",
    .notLinkedTitle = "No supplier profile linked",
    .ownNotLinked = "This user account is not linked to a supplier record yet. Ask the business to connect "
                    "your supplier profile to this login.",
    .previewNotLinked = "This user account is not linked to a supplier record yet. Link the supplier to this "
                        "user account from supplier management to activate the portal experience.",
    .openDirectory = "Open suppliers",
    .maxWidth = 1360};

const state::FutureProvider<std::optional<Supplier>>& SupplierPortal::ownRecord() { return currentSupplierPortalProvider; }

const state::StateNotifierProvider<SuppliersNotifier>& SupplierPortal::list() { return suppliersProvider; }

async::Task<void> SupplierPortal::reloadList(Notifier& notifier) { return notifier.loadSuppliers(true); }

// Drops the five providers that body() watches by supplier id in a preview. A feed added there for
// previews belongs here too, or a refresh would go on showing its old data. The current-supplier
// providers are not touched.
void SupplierPortal::invalidatePreview(state::Container& providers, std::int64_t id) {
  providers.invalidate(supplierDetailProvider(id));
  providers.invalidate(supplierProductsProvider(id));
  providers.invalidate(supplierPurchaseOrdersProvider(id));
  providers.invalidate(supplierInvoicesBySupplierProvider(id));
  providers.invalidate(supplierPerformanceProvider(id));
}

namespace {

// Constructed at program start, which makes the screen available by its type. The argument name
// "supplierId" must match the one the portal route passes, since the two are tied together only by
// this text.
const ScreenRegistration<SupplierPortalScreen> kSupplierPortalScreen{
    ScreenModule::portals, [](const ScreenRequest& request) {
      return ui::Node(ui::view<SupplierPortalScreen>(SupplierPortalScreenProps{.supplierId = request.id("supplierId")}));
    }};

}  // namespace
