// The supplier portal's rules without a screen: the section of a path and the tabs a mode shows, the mode
// a user, business and address give, what an order row shows, and the catalogue, invoice and
// performance figures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/portals/supplier_portal_screen.hpp"

#include "portal_accounts.hpp"
#include "support/typed_amounts.hpp"

namespace supplier_rules {

using json = nlohmann::json;
using supplier_portal::Section;
using supplier_portal::sectionFromPath;
using supplier_portal::supplierSectionRoute;
using supplier_portal::shownSections;
using supplier_portal::selectedTab;
using supplier_portal::Mode;
using supplier_portal::modeFor;
using supplier_portal::resolveSupplier;
using supplier_portal::OrderRowFace;
using supplier_portal::orderRowFace;
using supplier_portal::orderFacts;
using supplier_portal::averageLeadTime;
using supplier_portal::productTitle;
using supplier_portal::productSubtitle;
using supplier_portal::invoiceFacts;
using supplier_portal::performanceFacts;
using supplier_portal::metricCards;
using supplier_portal::percentText;
using supplier_portal::profileRows;

namespace {

// Checks both directions between an address and a section. sectionFromPath reads a section out of
// an address, and supplierSectionRoute builds the address for one. The tab list then has to agree
// with both, because a tab's index depends on which tabs the mode shows.
TEST(SupplierPortalRules, PathGivesSectionAndPreviewLinksKeepTheSupplier) {
  // The rows cover three edges besides the plain names. A query string does not disturb the match,
  // a further segment such as the 12 in "/rfqs/12" still belongs to its section, and an unknown
  // segment falls back to the overview instead of failing.
  const std::pair<const char*, Section> cases[] = {
      {"/supplier-portal", Section::overview},
      {"/supplier-portal/orders", Section::orders},
      {"/supplier-portal/orders?supplier_id=4", Section::orders},
      {"/supplier-portal/rfqs/12", Section::rfqs},
      {"/supplier-portal/catalog", Section::catalog},
      {"/supplier-portal/invoices", Section::invoices},
      {"/supplier-portal/performance", Section::performance},
      {"/supplier-portal/profile", Section::profile},
      {"/supplier-portal/elsewhere", Section::overview},
  };
  for (const auto& [path, section] : cases) EXPECT_EQ(sectionFromPath(path), section) << path;
  // With an identifier the route carries it as supplier_id, so moving between tabs stays on the
  // same supplier. Without one the overview is the bare portal path, with no segment of its own.
  EXPECT_EQ(supplierSectionRoute(Section::catalog, 42), "/supplier-portal/catalog?supplier_id=42");
  EXPECT_EQ(supplierSectionRoute(Section::overview, std::nullopt), "/supplier-portal");

  // Preview has no RFQs tab, and its address highlights the first tab.
  EXPECT_EQ(shownSections(true).size(), 7u);
  const auto preview = shownSections(false);
  // Stops the test here when the count differs, since reading preview[2] from a shorter list would
  // be undefined.
  ASSERT_EQ(preview.size(), 6u);
  EXPECT_EQ(preview[2].label, "Catalog");
  EXPECT_EQ(selectedTab(Section::rfqs, false), 0);
  // The same section has index 2 in preview and 3 in the full list, because the missing RFQs tab
  // stands before it. The index has to be counted in the list that is shown, not taken from the
  // section's own position.
  EXPECT_EQ(selectedTab(Section::catalog, false), 2);
  EXPECT_EQ(selectedTab(Section::catalog, true), 3);
}

// modeFor settles supplier mode first, from the business's portal types or, when the business has
// no metadata, from the user's role. Only outside supplier mode does the identifier matter, and
// then only for a user with the right to view suppliers.
TEST(SupplierPortalRules, ASupplierAccountIgnoresTheAddressAndOnlyAViewerPreviewsByIdentifier) {
  // The names bind by position to the fields of Accounts, so supplierRole is its portalRole.
  // Swapping two fields of the same type there would still compile and give these cases the wrong
  // business or user. The rows below point at these objects, which therefore have to outlive them.
  const auto [portal, staffOnly, noMetadata, plain, viewer, supplierRole] =
      portal_accounts::accountsFor("supplier", "view_supplier", UserRole::supplier);
  using Case = portal_accounts::ModeCase<Mode>;
  // A member left out of an expected mode has to hold its default, so the second row also fails if
  // the ignored 9 turns up as previewId. The last row expects a wholly default mode.
  const Case cases[] = {
      {"supplier, own address", &portal, &plain, std::nullopt, {.supplierMode = true}},
      {"supplier, another's id ignored", &portal, &plain, 9, {.supplierMode = true}},
      {"supplier who may view suppliers, id ignored", &portal, &viewer, 9, {.supplierMode = true, .canViewSuppliers = true}},
      {"supplier role without metadata", &noMetadata, &supplierRole, 9, {.supplierMode = true}},
      {"staff viewer, id", &staffOnly, &viewer, 9, {.previewId = 9, .canViewSuppliers = true}},
      {"staff viewer, no id: by e-mail", &staffOnly, &viewer, std::nullopt, {.canViewSuppliers = true}},
      {"staff without the right, id ignored", &staffOnly, &plain, 9, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(modeFor(c.tenant, c.user, c.id), c.mode) << c.name;
}

// The identifier is tried first and the e-mail is the fallback, so each call below has an outcome
// that shows which of the two decided.
TEST(SupplierPortalRules, TheSupplierIsFoundByIdentifierElseByTrimmedEmail) {
  SupplierListItem first;
  first.id = 1;
  // The stored address has the spaces and capitals while the one looked up has none, so the match
  // has to normalise the list's side too.
  first.email = " SAM@Example.com ";
  SupplierListItem second;
  second.id = 2;
  second.email = "beta@example.com";
  const std::vector<SupplierListItem> list{first, second};
  // Identifier 2 wins although the e-mail belongs to supplier 1.
  EXPECT_EQ(resolveSupplier(list, "sam@example.com", 2)->id, 2);
  // No supplier has identifier 77, and that does not end the search: the e-mail still finds
  // supplier 1.
  EXPECT_EQ(resolveSupplier(list, "sam@example.com", 77)->id, 1);
  EXPECT_EQ(resolveSupplier(list, "sam@example.com", std::nullopt)->id, 1);
  // An e-mail of spaces alone counts as none and finds nobody.
  EXPECT_FALSE(resolveSupplier(list, "  ", std::nullopt));
  EXPECT_FALSE(resolveSupplier(list, "nobody@example.com", 77));
}

// Builds an order through the same JSON reading the program uses. Keys in `extra` replace the
// defaults or are added to them. It has to be a JSON object, because update throws on any other
// kind, which is why its default is an empty object and not null.
PurchaseOrder orderOf(const std::string& status, json extra = json::object()) {
  json order{{"id", 5}, {"po_number", "PO-5"}, {"status", status}, {"expected_delivery_date", "2024-03-07"}, {"total_amount", 10}};
  order.update(extra);
  return PurchaseOrder::fromJson(order);
}

// Buttons need three things at once: the status "ordered", a caller that allows actions, and an
// order with an identifier. The answer lines depend on the status and on the name of whoever
// answered.
TEST(SupplierPortalRules, OrderStatusAndModeGiveTheButtonsAndTheAnswerLines) {
  const json confirmed{{"confirmed_by_name", "Sam"}, {"confirmed_at", "2024-03-01T09:00:00Z"}};
  const json rejected{{"rejected_by_name", "Sam"}, {"rejection_reason", "Too dear"}};
  struct Case {
    const char* name;
    PurchaseOrder order;
    // Passed to orderRowFace as its second argument; `buttons` is what should come back.
    bool actions;
    bool buttons;
    const char* confirmedLine;
    const char* rejectedLine;
  };
  // The first four rows take away one condition for the buttons at a time. The later ones do the
  // same for the lines: a time without a name gives no line, and a confirmer's name on a rejected
  // order is not shown, since the status has to match the line.
  const Case cases[] = {
      {"ordered, supplier", orderOf("ordered"), true, true, "", ""},
      {"ordered, preview or overview", orderOf("ordered"), false, false, "", ""},
      {"ordered without id", PurchaseOrder::fromJson({{"po_number", "PO-X"}, {"status", "ordered"}}), true, false, "", ""},
      {"approved", orderOf("approved"), true, false, "", ""},
      {"confirmed with name and time", orderOf("confirmed", confirmed), true, false, "Confirmed by Sam on 2024-03-01", ""},
      {"confirmed without a name", orderOf("confirmed", {{"confirmed_at", "2024-03-01T09:00:00Z"}}), true, false, "", ""},
      {"confirmed name on a rejected order", orderOf("rejected", confirmed), true, false, "", ""},
      {"rejected with reason", orderOf("rejected", rejected), true, false, "", "Rejected by Sam: Too dear"},
      {"rejected without reason", orderOf("rejected", {{"rejected_by_name", "Sam"}}), true, false, "", "Rejected by Sam"},
  };
  for (const Case& c : cases) {
    const OrderRowFace face = orderRowFace(c.order, c.actions);
    EXPECT_EQ(face.answerButtons, c.buttons) << c.name;
    EXPECT_EQ(face.confirmedLine, c.confirmedLine) << c.name;
    EXPECT_EQ(face.rejectedLine, c.rejectedLine) << c.name;
  }
  // The status is shown as a label, so "ordered" becomes "Ordered", followed by the expected date
  // as an ISO day.
  EXPECT_EQ(orderRowFace(orderOf("ordered"), true).subtitle, "Ordered • Expected 2024-03-07");

  // Received, cancelled and rejected are not open; every other status, draft included, is.
  const std::vector<PurchaseOrder> orders{orderOf("draft"), orderOf("ordered"), orderOf("received"), orderOf("cancelled"),
                                          orderOf("rejected")};
  const auto facts = orderFacts(orders);
  // All five orders share identifier 5, so the figures count rows and not distinct orders. Of the
  // five, draft and ordered are open, which gives 2.
  EXPECT_EQ(facts[0].value, "5");
  EXPECT_EQ(facts[1].value, "2");
}

TEST(SupplierPortalRules, CatalogueLeadTimesInvoicesAndPerformanceFigures) {
  auto product = [](int lead) {
    SupplierProduct made;
    made.leadTimeDays = lead;
    return made;
  };
  // An empty catalogue has no average, so a dash stands in for a division by zero.
  EXPECT_EQ(averageLeadTime({}), "—");
  EXPECT_EQ(averageLeadTime({product(7), product(8), product(8)}), "8 days");
  // 15 / 2 is 7.5 and has to round up to 8; cutting off the fraction would show 7. The line above
  // gives 23 / 3, about 7.67, which also becomes 8.
  EXPECT_EQ(averageLeadTime({product(7), product(8)}), "8 days");
  EXPECT_EQ(averageLeadTime({product(3)}), "3 days");

  SupplierProduct named;
  named.productName = "Flour";
  named.productSku = "FL-1";
  named.minimumOrderQuantity = 12;
  EXPECT_EQ(productTitle(named), "Flour");
  EXPECT_EQ(productSubtitle(named), "FL-1 • MOQ 12");
  // Once the supplier's own SKU and name are set they take the place of the business's, while the
  // minimum quantity stays as it was.
  named.supplierSku = "S-9";
  named.supplierProductName = "Bakers' flour";
  EXPECT_EQ(productTitle(named), "Bakers' flour");
  EXPECT_EQ(productSubtitle(named), "S-9 • MOQ 12");

  // A fixed moment is passed in, so the count of late invoices does not change with the day the
  // test runs.
  const Timestamp now = parseIsoTimestamp("2024-06-01T00:00:00Z").value();
  const auto invoice = [](const char* status, const char* due) {
    return SupplierInvoice::fromJson({{"invoice_number", "B"}, {"status", status}, {"due_date", due}, {"amount_due", 5}});
  };
  const auto facts = invoiceFacts({invoice("pending", "2024-05-01"), invoice("paid", "2024-05-01"),
                                   invoice("disputed", "2024-05-01"), invoice("pending", "2024-07-01")},
                                  now);
  // The first figure counts all four invoices. The third counts one: the pending invoice due on 1
  // May, before 1 June. The paid and disputed ones share that due date but are left out, and the
  // other pending one is due only in July.
  EXPECT_EQ(facts[0].value, "4");
  EXPECT_EQ(facts[2].value, "1");

  // ordered_json keeps the keys in the order they were written, and the cards follow that order.
  // Plain json sorts its keys, which would put "late_orders" first.
  const auto figures = nlohmann::ordered_json::parse(
      R"({"on_time_delivery_rate": 92.5, "quality__score": "A", "total_orders": 6, "late_orders": 1, "returns": 0, "spend": 10})");
  const auto cards = performanceFacts(figures);
  // Six figures give four cards: the first four keep their places, and `returns` and `spend` get
  // none.
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].label, "On Time Delivery Rate");
  EXPECT_EQ(cards[0].value, "92.5");
  // The doubled underscore in "quality__score" leaves one space in the label, not two.
  EXPECT_EQ(cards[1].label, "Quality Score");
  EXPECT_EQ(cards[1].value, "A");
  EXPECT_EQ(cards[3].label, "Late Orders");
  EXPECT_TRUE(performanceFacts(nlohmann::ordered_json::object()).empty());
}

// Figures the server nests (a breakdown, a list of periods, one it has none of) show as named figures, never
// as their JSON text.
TEST(SupplierPortalRules, PerformanceFiguresTheServerNestsShowAsNamedFigures) {
  const auto figures = nlohmann::ordered_json::parse(
      R"({"deliveries": {"on_time": 9, "late_orders": 1}, "monthly_orders": [3, 5, 2], "quality_score": null,
          "preferred": true, "spend": 10})");
  const auto cards = performanceFacts(figures);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].label, "Deliveries");
  // A nested object becomes its own named figures, with the same label rule as the cards, joined
  // by bullets. A list is joined by commas, null becomes a dash and true becomes "Yes".
  EXPECT_EQ(cards[0].value, "On Time: 9 • Late Orders: 1");
  EXPECT_EQ(cards[1].value, "3, 5, 2");
  EXPECT_EQ(cards[2].value, "—");
  EXPECT_EQ(cards[3].value, "Yes");
  const auto nested = performanceFacts(nlohmann::ordered_json::parse(R"({"by_quarter": [{"q1": 4}, {}], "none": {}})"));
  ASSERT_EQ(nested.size(), 2u);
  // The rule applies at each depth: the list's first entry gives "Q1: 4", its empty object gives a
  // dash, and a comma joins them. An empty object at the top still keeps its card.
  EXPECT_EQ(nested[0].value, "Q1: 4, —");
  EXPECT_EQ(nested[1].value, "—");
}

TEST(SupplierPortalRules, MetricCardsAndProfileRows) {
  SupplierListItem row;
  row.name = "Alpha";
  row.supplierType = "wholesaler";
  row.status = "blacklisted";
  // The row has no rating, balance or status text yet, so these cards show the fallbacks.
  // "blacklisted" is made into a label from the raw status.
  auto cards = metricCards(row);
  EXPECT_EQ(cards[0].caption, "No balance due");
  EXPECT_EQ(cards[1].value, "Not rated");
  EXPECT_EQ(cards[2].value, "No");
  EXPECT_EQ(cards[3].value, "Blacklisted");
  row.qualityRating = 4.26;
  row.outstandingBalance = 3;
  row.status = "active";
  row.statusDisplay = "Active";
  // The cards are values computed from the row, so they have to be built again after it changes.
  cards = metricCards(row);
  EXPECT_EQ(cards[0].caption, "Amount awaiting settlement");
  // 4.26 is rounded to one decimal.
  EXPECT_EQ(cards[1].value, "4.3");

  EXPECT_EQ(percentText(95), "95.0%");
  // A percentage shows at least one decimal but keeps a second when it has one: 95 gives 95.0 and
  // 92.25 stays whole.
  EXPECT_EQ(percentText(92.25), "92.25%");
  {
    // As the business writes decimals.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    // The convention in force is picked up without being passed, and the rating card follows it as
    // well as the percentages.
    EXPECT_EQ(percentText(95), "95,0%");
    EXPECT_EQ(percentText(92.25), "92,25%");
    EXPECT_EQ(metricCards(row)[1].value, "4,3");
  }
  Supplier record;
  record.avgLeadTimeDays = 6.6;
  // The detailed record may be null, which leaves the five rows the list item can fill. With a
  // record the last argument decides between ten rows and fourteen.
  EXPECT_EQ(profileRows(row, nullptr, true).size(), 5u);
  const auto brief = profileRows(row, &record, false);
  ASSERT_EQ(brief.size(), 10u);
  EXPECT_EQ(brief[2].value, "Wholesaler");
  // The average of 6.6 days is rounded to whole days.
  EXPECT_EQ(brief[7].value, "7 days");
  EXPECT_EQ(profileRows(row, &record, true).size(), 14u);
}

}  // namespace
}  // namespace supplier_rules
