/*
 * Shows one supplier: a header with key figures above four tabs for details, performance, products
 * and orders. build reads the supplier and its products from providers keyed by the supplier id,
 * and draws a loading, failed, not-found or loaded body inside a frame that stays the same. The
 * helpers in the unnamed namespace are plain functions from theme and supplier to nodes; the
 * screen itself keeps just the selected tab. Refreshing goes one way: _refreshData invalidates the
 * providers, and the page is drawn again from what they then hold.
 */
#include "screens/purchases/supplier_detail_screen.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "async/loop.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/supplier_orders_tab.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

using tones::kGreen;
using tones::kAmber;
using tones::kSlate;
using tones::kRed;

// Makes the screen available to routes by its type, with "supplierId" as the argument name, which
// the route must spell the same way. A request without that id opens the screen for supplier 0
// instead of failing here.
const ScreenRegistration<SupplierDetailScreen> kSupplierDetailScreen{
    ScreenModule::suppliers, [](const ScreenRequest& r) {
      return view<SupplierDetailScreen>(SupplierDetailProps{.supplierId = r.id("supplierId").value_or(0)});
    }};

// Slate and red are the named exceptions; any other status, including one added to the enum later,
// shows green until it gets a case of its own.
Color statusColor(SupplierStatus status) {
  switch (status) {
    case SupplierStatus::inactive:
      return kSlate;
    case SupplierStatus::blacklisted:
      return kRed;
    default:
      return kGreen;
  }
}

std::string leadDaysText(double value) { return PriceFormatter::formatWithoutSymbol(value, 1) + " days"; }
// Expects a rate already on a scale of 0 to 100, and rounds to whole numbers: 92.4 gives "92%",
// whereas a fraction such as 0.92 would give "1%".
std::string percent(double value) { return fmt::format("{:.0f}%", value); }
// For rows that stay on the page even without a value, so that a gap reads as "nothing recorded"
// and not as a drawing error.
std::string orDash(const std::string& text) { return text.empty() ? std::string("-") : text; }

// One tone colours icon, text and, at 10 %, the background, so a caller picks a single colour.
// Without a tone the chip takes the theme's muted text colour and reads as neutral.
Node infoChip(const Theme& theme, const std::string& icon, const std::string& text, std::optional<Color> tone = std::nullopt) {
  const Color color = tone.value_or(theme.colors.onSurfaceVariant);
  return Box{.padding = EdgeInsets::symmetric(10, 5), .color = color.withOpacity(0.1), .radius = BorderRadius::all(14),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = color},
                                       Text{.text = text, .style = {.size = 12, .weight = 600, .color = color}}}}};
}

// Returns an Expanded, so it belongs directly in a row, where the figures share the width left by
// the dividers. The value is a node and not a text because the quality rating puts a star before
// its number.
Node figure(const Theme& theme, const std::string& label, Node value) {
  return Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {std::move(value),
                                               Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
}

Node figureText(const std::string& text, std::optional<Color> color = std::nullopt) {
  TextStyle style{.size = 16, .weight = 700};
  // Set only when a colour was given; otherwise the style keeps its own default instead of being
  // overwritten.
  if (color) style.color = *color;
  return Text{.text = text, .style = style};
}

// Draws the part above the tabs, which stays in place whichever tab is open. The name is held to
// one line in a Flexible, so a long name gives way to the "Preferred" mark beside it.
Node supplierHeader(const Theme& theme, const Supplier& s) {
  Nodes title{Flexible{.child = Text{.text = s.name, .style = {.size = 20, .weight = 700}, .maxLines = 1}}};
  if (s.isPreferred) {
    title.push_back(Box{.key = "sup-detail-preferred", .padding = EdgeInsets::symmetric(8, 3), .color = kAmber.withOpacity(0.15),
                        .radius = BorderRadius::all(10),
                        .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                     .children = {Icon{.name = "star", .size = 14, .color = kAmber},
                                                  Text{.text = "Preferred", .style = {.size = 12, .weight = 700, .color = kAmber}}}}});
  }
  // The chip shows the status as the wire table spells it, in capitals, so a status with the wire
  // text "inactive" reads "INACTIVE". The type chip beside it goes through supplierTypeChipLabel
  // instead and shows proper words.
  const std::string statusWire(supplierStatusTable.wire(s.status));
  Nodes chips{infoChip(theme, "category", supplierTypeChipLabel(std::string(supplierTypeTable.wire(s.supplierType))), theme.colors.primary),
              infoChip(theme, "circle", upperAscii(statusWire), statusColor(s.status))};
  // Type and status chips are there for every supplier, while contact, mail and phone are added
  // only if filled in, so a sparse record has no chips without text.
  if (!s.contactPerson.empty()) chips.push_back(infoChip(theme, "person", s.contactPerson));
  if (!s.email.empty()) chips.push_back(infoChip(theme, "mail", s.email));
  if (!s.phone.empty()) chips.push_back(infoChip(theme, "phone", s.phone));
  // A named node because it is placed twice below, between the first and second figure and between
  // the second and third. It is copied both times; moving it would leave the second divider empty.
  Node line = Box{.width = 1.0, .height = 36.0, .color = theme.dividerColor};
  return Box{.key = "sup-detail-header", .padding = EdgeInsets::all(16), .margin = EdgeInsets::only(16, 12, 16, 0),
             .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(12),
             .child = Column{
                 .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                 .children = {
                     Row{.gap = 14,
                         .children = {Box{.width = 60.0, .height = 60.0, .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(14),
                                          .child = Center{.child = Icon{.name = "business", .size = 30, .color = theme.colors.primary}}},
                                      Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Row{.gap = 8, .children = std::move(title)},
                                                                            Text{.text = s.supplierCode, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}},
                     Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)},
                     Row{.gap = 8,
                         .children = {figure(theme, "Avg Lead Time", figureText(leadDaysText(s.avgLeadTimeDays))), line,
                                      figure(theme, "On-Time Rate", figureText(percent(s.onTimeDeliveryRate), onTimeRateColor(s.onTimeDeliveryRate))), line,
                                      figure(theme, "Quality Rating",
                                             Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                 .children = {Icon{.name = "star", .size = 16, .color = kAmber},
                                                              figureText(PriceFormatter::formatWithoutSymbol(s.qualityRating, 1))}})}}}}};
}

// The fixed label width of 120 lines the values up in one column, across the sections as well as
// within them; a long value wraps in the space that is left.
Node detailRow(const Theme& theme, const std::string& label, const std::string& value) {
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Box{.width = 120.0, .child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                          Expanded{.child = Text{.text = value, .style = {.size = 13, .weight = 600}}}}};
}

Node detailSection(const std::string& key, const std::string& title, const std::string& icon, Nodes rows) {
  return TavrinSectionCard{.key = key,
                           .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(rows)},
                           .title = title, .icon = icon};
}

// Groups the supplier's fields into sections. Some rows are always shown, with a dash for an empty
// value, so that the missing piece is noticed; the rest appear only when filled in. To add a
// field, choose between detailRow with orDash and the helper below.
Node detailsTab(const Theme& theme, const Supplier& s) {
  // Adds a row only for a value that is not empty. The list is a parameter, so the same helper
  // serves contact, address, business and banking rows, and the order of the calls is the order on
  // the page.
  auto when = [&](Nodes& rows, const std::string& label, const std::string& value) {
    if (!value.empty()) rows.push_back(detailRow(theme, label, value));
  };
  Nodes contact{detailRow(theme, "Contact Person", orDash(s.contactPerson)), detailRow(theme, "Email", orDash(s.email)),
                detailRow(theme, "Phone", orDash(s.phone))};
  when(contact, "Alternate Phone", s.alternatePhone);
  when(contact, "Fax", s.fax);
  when(contact, "Website", s.website);
  Nodes address;
  // The test looks at the first address line but the row shows the full address, so with an empty
  // first line the row is left out whatever fullAddress holds. City and country follow as rows of
  // their own.
  if (!s.addressLine1.empty()) address.push_back(detailRow(theme, "Address", s.fullAddress));
  address.push_back(detailRow(theme, "City", orDash(s.city)));
  when(address, "State", s.state);
  address.push_back(detailRow(theme, "Country", orDash(s.country)));
  when(address, "Postal Code", s.postalCode);
  Nodes business{detailRow(theme, "Tax ID / VAT", orDash(s.taxId))};
  when(business, "Registration Number", s.registrationNumber);
  business.push_back(detailRow(theme, "Payment Terms", std::string(paymentTermsTable.label(s.paymentTerms))));
  // Both amounts go through the public formatting helpers further down, which the performance tab
  // uses too, so the two tabs cannot show the same figure differently.
  business.push_back(detailRow(theme, "Credit Limit", formattedCreditLimit(s)));
  business.push_back(detailRow(theme, "Outstanding Balance", formattedOutstandingBalance(s)));
  Nodes banking;
  when(banking, "Bank Name", s.bankName);
  when(banking, "Account Name", s.bankAccountName);
  when(banking, "Account Number", s.bankAccountNumber);
  when(banking, "IBAN", s.iban);
  when(banking, "SWIFT/BIC", s.swiftCode);
  // The row lists are complete by now and are moved into their sections, so nothing may be added
  // to them after this point.
  Nodes sections{detailSection("sup-detail-contact", "Contact Information", "contact_phone", std::move(contact)),
                 detailSection("sup-detail-address", "Address", "location_on", std::move(address)),
                 detailSection("sup-detail-business", "Business Details", "business_center", std::move(business)),
                 detailSection("sup-detail-banking", "Banking Details", "account_balance", std::move(banking))};
  // Notes come last and as free text without a label; with no notes the whole section is left out,
  // not just its content.
  if (!s.notes.empty()) {
    sections.push_back(detailSection("sup-detail-notes", "Notes", "note", {Text{.text = s.notes, .style = {.size = 13}}}));
  }
  return Scroll{.key = "sup-details-tab", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(sections)}};
}

// Differs from detailRow in layout: the label takes the free width and the value stands at the
// right edge, in larger and bolder type that can carry a colour.
Node metricRow(const Theme& theme, const std::string& label, const std::string& value, std::optional<Color> color = std::nullopt) {
  TextStyle style{.size = 14, .weight = 700};
  if (color) style.color = *color;
  return Row{.children = {Expanded{.child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                          Text{.text = value, .style = style}}};
}

// Draws its figures from the supplier record alone, the same one the header uses, so lead time,
// on-time rate and rating agree between the two.
Node performanceTab(const Theme& theme, const Supplier& s) {
  // The ring needs a share from 0 to 1, while the rating is out of 5: a rating of 4.2 fills 0.84
  // of it. Clamping keeps a rating outside 0 to 5 from overfilling the ring; the number in the
  // middle still shows the rating as stored.
  const double share = std::clamp(s.qualityRating / 5.0, 0.0, 1.0);
  // The number sits over the ring in a Stack: a Positioned with all four edges at 0 covers the
  // same area as the ring, and the Center inside it puts the rating and the "/5" in the middle.
  Node score = TavrinSectionCard{
      .key = "sup-perf-score",
      .child = Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Stack{.children = {CircularProgress{.value = share, .size = 120, .strokeWidth = 8, .color = kAmber},
                                                                      Positioned{.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0,
                                                                                 .child = Center{.child = Column{
                                                                                     .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                                                     .children = {Text{.text = PriceFormatter::formatWithoutSymbol(s.qualityRating, 1),
                                                                                                       .style = {.size = 28, .weight = 700, .color = kAmber}},
                                                                                                  Text{.text = "/5", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}}}}}},
      .title = "Supplier Score", .icon = "star"};
  // The on-time rate takes its colour from onTimeRateColor, as in the header, so a changed
  // threshold applies to both places at once.
  Node lead = TavrinSectionCard{
      .key = "sup-perf-lead",
      .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {metricRow(theme, "Average Lead Time", leadDaysText(s.avgLeadTimeDays)),
                                   metricRow(theme, "On-Time Delivery", percent(s.onTimeDeliveryRate), onTimeRateColor(s.onTimeDeliveryRate))}},
      .title = "Lead Time Performance", .icon = "timer"};
  Node money = TavrinSectionCard{
      .key = "sup-perf-money",
      .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {metricRow(theme, "Credit Limit", formattedCreditLimit(s)),
                                   metricRow(theme, "Outstanding Balance", formattedOutstandingBalance(s))}},
      .title = "Financial Performance", .icon = "payments"};
  return Scroll{.key = "sup-performance-tab", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = {std::move(score), std::move(lead), std::move(money)}}};
}

// Passes straight on to infoChip, so product pills look like the header's chips and any change to
// the chip's look reaches both.
Node badge(const Theme& theme, const std::string& icon, const std::string& text, std::optional<Color> tone = std::nullopt) {
  return infoChip(theme, icon, text, tone);
}

// The shared full-tab message of the products tab, used both for an empty list and for a failed
// load. The width limit of 420 keeps the text in short lines on a wide window.
Node centred(const Theme& theme, const std::string& key, const std::string& icon, const std::string& title, const std::string& text) {
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 420,
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = icon, .size = 44, .color = theme.colors.onSurfaceVariant},
                                                          Text{.text = title, .style = {.size = 16, .weight = 600}},
                                                          Text{.text = text, .style = {.size = 13, .color = theme.colors.onSurfaceVariant},
                                                               .align = TextAlign::center}}}}};
}

// Shows one link between the supplier and a catalog product. The bold line is the supplier's name
// for the product and the smaller one below it the catalog name, so when the supplier has no name
// for it the two lines read the same.
Node productCard(const Theme& theme, const SupplierProduct& link) {
  Nodes top{Box{.width = 40.0, .height = 40.0, .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(10),
                .child = Center{.child = Icon{.name = "inventory_2", .size = 20, .color = theme.colors.primary}}},
            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.text = supplierProductTitle(link), .style = {.size = 14, .weight = 700}, .maxLines = 2},
                                                  Text{.text = link.productName, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}}}};
  if (link.isPreferred) top.push_back(Icon{.name = "star", .size = 18, .color = kAmber});
  // Five pills for every link, zeros included: a link with no supplier stock reads "Supplier stock
  // 0". Only the last one varies in icon and wording, with the link's active flag.
  Nodes pills{badge(theme, "payments", PriceFormatter::format(link.costPrice), kGreen),
              badge(theme, "shopping_cart", "MOQ " + std::to_string(link.minimumOrderQuantity)),
              badge(theme, "schedule", std::to_string(link.leadTimeDays) + " day lead time"),
              badge(theme, "warehouse", "Supplier stock " + std::to_string(link.supplierStock)),
              link.isActive ? badge(theme, "check_circle", "Active", kGreen) : badge(theme, "pause_circle", "Inactive", kSlate)};
  return Box{.padding = EdgeInsets::all(14), .color = theme.colors.surface, .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(top)},
                                          Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(pills)}}}};
}

// Takes the provider's value as it stands and covers its three outcomes within the tab, so a
// failed product load leaves the header and the other tabs usable.
Node productsTab(const Theme& theme, const state::AsyncValue<std::vector<SupplierProduct>>& products) {
  return products.when(
      [&](const std::vector<SupplierProduct>& links) -> Node {
        // An empty list is a successful load, so it gets its own message on what to do next rather
        // than the error below.
        if (links.empty()) {
          return centred(theme, "sup-products-empty", "inventory_2", "No supplier products",
                         "Connect this supplier to catalog products so purchase orders can use their prices and lead times.");
        }
        Nodes cards;
        for (const auto& link : links) cards.push_back(productCard(theme, link));
        return Scroll{.key = "sup-products-tab", .padding = EdgeInsets::all(16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(cards)}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return centred(theme, "sup-products-error", "error_outline", "Failed to load supplier products", failureReason(error, message));
      },
      []() -> Node { return Center{.child = CircularProgress{.key = "sup-products-loading"}}; });
}

}  // namespace

// Mind the argument order: the currency comes first here, but the amount comes first in the
// formatter. The code is the supplier's own currency in both helpers below.
std::string supplierCodeAmount(const std::string& currency, double amount) { return PriceFormatter::formatIn(amount, currency); }
std::string formattedCreditLimit(const Supplier& supplier) { return supplierCodeAmount(supplier.currency, supplier.creditLimit); }
std::string formattedOutstandingBalance(const Supplier& supplier) {
  return supplierCodeAmount(supplier.currency, supplier.outstandingBalance);
}

// Takes the wire text, not the enum, and compares it exactly, so "Importer" with a capital does
// not match. Anything not listed, an empty text included, reads "Local Supplier"; a new type
// therefore needs a line here to show its own name.
std::string supplierTypeChipLabel(const std::string& wire) {
  if (wire == "manufacturer") return "Manufacturer";
  if (wire == "distributor") return "Distributor";
  if (wire == "wholesaler") return "Wholesaler";
  if (wire == "importer") return "Importer";
  return "Local Supplier";
}

// The limit of 90 itself counts as good. It is tested against the unrounded rate: 89.6 is printed
// as "90%" by percent and is still amber.
Color onTimeRateColor(double rate) { return rate >= 90 ? kGreen : kAmber; }

// Trimming is only for the test, so a name made of spaces counts as missing and the catalog name
// is used. A real name is returned with its spaces as stored.
std::string supplierProductTitle(const SupplierProduct& link) {
  return trimText(link.supplierProductName).empty() ? link.productName : link.supplierProductName;
}

void SupplierDetailScreen::initState() {
  // Once the first frame is drawn, the figures the tabs use start loading.
  async::Loop::current().post([this, alive = lifetime()] {
    // The posted callback can run after the page was closed, and this would then point to a
    // destroyed screen. The check has to come before props() or read is touched.
    if (!alive.alive()) return;
    // The id is taken when the callback runs rather than when it is posted, so the figures loaded
    // are those of the supplier shown at that moment.
    const std::int64_t id = props().supplierId;
    read(supplierDetailProvider(id));
    read(supplierPerformanceProvider(id));
    read(supplierPurchaseOrdersProvider(id));
  });
}

// Used by the app bar button, the refresh indicator and "Retry". It covers the three providers
// started in initState and also goods receipts and products, so a provider added for a tab must be
// listed here too, or a refresh would leave its old data standing.
void SupplierDetailScreen::_refreshData() {
  const std::int64_t id = props().supplierId;
  invalidate(supplierDetailProvider(id));
  invalidate(supplierPerformanceProvider(id));
  invalidate(supplierPurchaseOrdersProvider(id));
  invalidate(supplierGoodsReceiptsProvider(id));
  invalidate(supplierProductsProvider(id));
}

// The suppliers list is the place to go when there is no page to close, for example after opening
// the address directly.
void SupplierDetailScreen::_goBack() { closePageOr(context(), "/purchases/suppliers"); }

// The index is the position in the tab list that build passes to TavrinTabs, so reordering or
// inserting a tab there means changing these cases as well. Only the chosen tab's content is
// built.
Node SupplierDetailScreen::_buildTabContent(BuildContext& context, int index, const Supplier& supplier,
                                            const state::AsyncValue<std::vector<SupplierProduct>>& products, bool dark) {
  const Theme& theme = context.theme();
  switch (index) {
    case 0:
      return detailsTab(theme, supplier);
    case 1:
      return performanceTab(theme, supplier);
    case 2:
      return productsTab(theme, products);
    case 3:
      // The supplier id is part of the key, so the orders tab of one supplier is not taken for
      // that of another and its state does not carry over.
      return view<SupplierOrdersTab>(SupplierOrdersTabProps{.supplierId = supplier.id, .supplierName = supplier.name, .dark = dark},
                                     "sup-orders-tab-" + std::to_string(supplier.id));
    // An index without a tab gives an empty box rather than a failure.
    default:
      return Box{};
  }
}

Node SupplierDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t id = props().supplierId;
  // The supplier decides what the whole body shows, while the products matter to one tab only;
  // they are still watched here, whichever tab is open, and handed down to the products tab.
  const auto& detail = watch(supplierDetailProvider(id));
  const auto& products = watch(supplierProductsProvider(id));
  const bool dark = theme.isDark();
  // The edit action writes this->context() because the plain name would mean build's parameter,
  // which the callback does not capture and which belongs to this one call. The id is captured by
  // value for the same reason.
  Nodes actions{PageActionButton{.key = "sup-detail-edit", .icon = "edit", .label = "Edit",
                                 .onPressed = [this, id] { goFromPage(this->context(), "/purchases/suppliers/" + std::to_string(id) + "/edit"); }},
                WorkspaceRefreshButton{.key = "sup-detail-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = [this] { _refreshData(); }}};
  Node body = detail.when(
      [&](const std::optional<Supplier>& found) -> Node {
        // A load can succeed and still bring no supplier. That is kept apart from a failure, so
        // the message offers no retry; found may be dereferenced only after this line.
        if (!found) return Center{.child = Text{.key = "sup-not-found", .text = "Supplier not found"}};
        // The tab bar and the content both read selectedTab_, and setState changes it and has the
        // page built again, so the two cannot disagree. Expanded gives the content the height left
        // under header and tabs, within which each tab scrolls by itself.
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {supplierHeader(theme, *found),
                                   Box{.padding = EdgeInsets::only(16, 12, 16, 0),
                                       .child = TavrinTabs{.key = "sup-detail-tabs", .selectedIndex = selectedTab_,
                                                           .onChanged = [this](int index) { setState([&] { selectedTab_ = index; }); },
                                                           .items = {{.label = "Details", .icon = "info_outline"},
                                                                     {.label = "Performance", .icon = "insights"},
                                                                     {.label = "Products", .icon = "inventory_2"},
                                                                     {.label = "Orders", .icon = "receipt"}},
                                                           .showDescriptions = false}},
                                   Expanded{.child = _buildTabContent(context, selectedTab_, *found, products, dark)}}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        // "Retry" runs the full refresh and not just the supplier's provider, so the tabs' data is
        // fetched afresh along with it.
        return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                                   Text{.text = "Failed to load supplier", .style = {.size = 16, .weight = 600}},
                                                   Text{.text = failureReason(error, message), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                   Button{.key = "sup-detail-retry", .label = "Retry", .icon = "refresh",
                                                          .onPressed = [this] { _refreshData(); }}}}};
      },
      []() -> Node {
        // A placeholder in the shape of a page stands in while the supplier loads.
        return Box{.padding = EdgeInsets::all(16), .child = SkeletonScreen{.showHeader = true, .statCount = 3, .rowCount = 4}};
      });
  // The app bar is built outside the three outcomes above, so Back, Edit and Refresh stay
  // available while the supplier is loading, missing or failed.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Supplier Details",
                                                 .leading = IconButton{.key = "sup-detail-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { _goBack(); }, .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = WorkspaceRefreshIndicator{.onRefresh = [this] { _refreshData(); },
                                                                                      .child = std::move(body)}}}}};
}
