// The customer portal's rules without a screen: the section and frame title of a path, the mode a user
// and business give, the texts and figures of order, invoice and loyalty rows, and the tile widths.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/portals/customer_portal_screen.hpp"
#include "screens/portals/portal_shell.hpp"

#include "portal_accounts.hpp"

namespace {

using json = nlohmann::json;
using namespace customer_portal;

// Checks the customer portal's rules as plain function calls, without a server or a screen. A path
// gives the section and the title, the user, business and id give the mode, and the mode's preview
// id or the user's e-mail leads to a customer. The remaining tests cover what the sections then
// show: order and invoice rows with their summed counts, small text helpers, and tile widths.
// Expected sums are worked out from the rows in the same test, so changing a row means working out
// the sum again.
TEST(CustomerPortalRules, PathGivesSectionFrameTitleAndSectionLinksKeepTheCustomer) {
  struct Case {
    const char* path;
    Section section;
    const char* title;
  };
  // A deeper path such as purchases/extra stays in its section, a query does not disturb the
  // match, and an unknown section falls back to the overview.
  const Case cases[] = {
      {"/customer-portal", Section::overview, "Customer portal"},
      {"/customer-portal/purchases", Section::purchases, "Customer purchases"},
      {"/customer-portal/purchases/extra", Section::purchases, "Customer purchases"},
      {"/customer-portal/invoices?customer_id=4", Section::invoices, "Customer invoices"},
      {"/customer-portal/quotations", Section::quotations, "Customer quotations"},
      {"/customer-portal/loyalty", Section::loyalty, "Customer loyalty"},
      {"/customer-portal/profile", Section::profile, "Customer profile"},
      {"/customer-portal/other", Section::overview, "Customer portal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sectionFromPath(c.path), c.section) << c.path;
    const std::string path(c.path);
    // The title gets the path without its query, unlike sectionFromPath above. Where there is no
    // "?", find returns npos and substr keeps the whole path.
    EXPECT_EQ(portalPageTitle(path.substr(0, path.find('?'))), c.title) << c.path;
  }
  EXPECT_EQ(customerSectionRoute(Section::invoices, 42), "/customer-portal/invoices?customer_id=42");
  // Without a customer the link has no query at all, not an empty customer_id.
  EXPECT_EQ(customerSectionRoute(Section::overview, std::nullopt), "/customer-portal");
}

TEST(CustomerPortalRules, OnlyAViewerOfCustomersPreviewsByIdentifier) {
  // These names bind by position to what accountsFor returns, so their order has to follow it.
  const auto [portal, staffOnly, noMetadata, customer, viewer, customerRole] =
      portal_accounts::accountsFor("customer", "view_customer", UserRole::customer);
  using Case = portal_accounts::ModeCase<Mode>;
  // Fields left out of a mode keep their defaults, so a row without previewId expects none. A
  // preview needs both the right to view customers and an id: the plain customer with id 9 stays
  // in customer mode, while the viewer with a portal leaves customer mode once an id is given. A
  // staff viewer without an id gets neither, and the customer is then looked up by e-mail.
  const Case cases[] = {
      {"customer, own address", &portal, &customer, std::nullopt, {.customerMode = true}},
      {"customer, another's id ignored", &portal, &customer, 9, {.customerMode = true}},
      {"viewer with a portal, no id", &portal, &viewer, std::nullopt, {.customerMode = true, .canViewCustomers = true}},
      {"viewer with a portal, id", &portal, &viewer, 9, {.previewId = 9, .canViewCustomers = true}},
      {"staff viewer, id", &staffOnly, &viewer, 9, {.previewId = 9, .canViewCustomers = true}},
      {"staff viewer, no id: by e-mail", &staffOnly, &viewer, std::nullopt, {.canViewCustomers = true}},
      {"customer role without portal data", &noMetadata, &customerRole, 9, {.customerMode = true}},
      {"no user", &portal, nullptr, 9, {.customerMode = true}},
  };
  for (const Case& c : cases) EXPECT_EQ(modeFor(c.tenant, c.user, c.id), c.mode) << c.name;
}

TEST(CustomerPortalRules, TheCustomerIsFoundByIdThenByTheUsersEmail) {
  // Customer 1 has an empty e-mail to tempt a blank search into matching. Customers 2 and 3 have
  // the same address once blanks and case are ignored.
  std::vector<CustomerListItem> list{{.id = 1, .email = ""}, {.id = 2, .email = " Ann@Example.com "}, {.id = 3, .email = "ann@example.com"}};
  // The e-mail matches nobody here, so the id alone finds customer 3.
  EXPECT_EQ(resolveCustomer(list, "x@y", 3)->id, 3);
  // Both 2 and 3 fit this e-mail, and the first in the list wins.
  EXPECT_EQ(resolveCustomer(list, "ANN@example.com  ", 7)->id, 2);  // an id not loaded: the e-mail decides
  EXPECT_FALSE(resolveCustomer(list, "  ", std::nullopt));            // an empty e-mail never matches
  EXPECT_FALSE(resolveCustomer(list, "bob@example.com", std::nullopt));

  Customer record;
  record.id = 5;
  record.email = "ann@example.com";
  record.insurerName = "  ";
  // With no name set, the e-mail stands in for it. An insurer name of blanks only does not count
  // as insurance.
  EXPECT_EQ(listItemFromCustomer(record).fullName, "ann@example.com");
  EXPECT_FALSE(listItemFromCustomer(record).hasInsurance);
  record.insurerName = "MASM";
  record.firstName = "Ann";
  // A first name alone is shown without a trailing space for the missing last name.
  EXPECT_EQ(listItemFromCustomer(record).fullName, "Ann");
  EXPECT_TRUE(listItemFromCustomer(record).hasInsurance);
}

TEST(CustomerPortalRules, OrderRowsAndPurchaseCounts) {
  struct Case {
    json order;
    const char* title;
    const char* subtitle;
    double total;
  };
  // A null total_amount is passed over for grand_total, which may be text. The text "1,200" is not
  // read as a number and gives 0. The status only has its first letter raised, so "cancelled"
  // becomes "Cancelled" and PAID stays as it is; without a status the bullet goes too.
  const Case cases[] = {
      {{{"order_number", "ORD-1"}, {"created_at", "2024-03-07T23:30:00Z"}, {"status", "PAID"}, {"total_amount", 150}},
       "ORD-1", "2024-03-07 • PAID", 150},
      {{{"invoice_number", "INV-2"}, {"order_date", "2024-01-02"}, {"total_amount", nullptr}, {"grand_total", "80.5"}},
       "INV-2", "2024-01-02", 80.5},
      {{{"order_number", "  "}, {"status", "cancelled"}, {"total", "1,200"}}, "Order", "— • Cancelled", 0},
      {{{"id", 4}, {"total", 40}, {"status", "completed"}}, "Order", "— • Completed", 40},
      {json::object(), "Order", "—", 0},
  };
  std::vector<json> orders;
  for (const Case& c : cases) {
    EXPECT_EQ(orderTitle(c.order), c.title) << c.order.dump();
    EXPECT_EQ(orderSubtitle(c.order), c.subtitle) << c.order.dump();
    EXPECT_DOUBLE_EQ(orderTotal(c.order), c.total) << c.order.dump();
    orders.push_back(c.order);
  }
  // A cancelled order counts as an order but adds nothing to the value; PAID counts as completed.
  orders.push_back({{"status", "Cancelled"}, {"total_amount", 999}});
  // The value is 150 + 80.5 + 0 + 40 + 0 = 270.5, with the 999 of the added cancelled order left
  // out although all six orders are counted. PAID and "completed" make the two completed ones, so
  // case does not matter there.
  EXPECT_EQ(purchaseCounts(orders), (PurchaseCounts{.orders = 6, .totalValue = 270.5, .completed = 2}));
}

// Writes the status by its wire name and reads the row back through Invoice::fromJson, so the
// tests get an invoice parsed the way a JSON row is.
Invoice invoiceOf(InvoiceStatus status, double due, const char* dueDate = "2024-03-07T10:00:00Z") {
  json row{{"id", 1}, {"invoice_number", "INV-1"}, {"amount_due", due}, {"due_date", dueDate},
           {"status", std::string(invoiceStatusTable.wire(status))}};
  return Invoice::fromJson(row);
}

TEST(CustomerPortalRules, InvoiceRowsAndTheOutstandingLeaveOutCancelledAndCreditNotes) {
  EXPECT_EQ(invoiceSubtitle(invoiceOf(InvoiceStatus::overdue, 10)), "overdue • Due 2024-03-07");
  EXPECT_EQ(invoiceSubtitle(invoiceOf(InvoiceStatus::creditNote, -5)), "creditNote • Due 2024-03-07");
  EXPECT_EQ(invoiceSubtitle(invoiceOf(InvoiceStatus::partiallyPaid, 5)), "partiallyPaid • Due 2024-03-07");
  // Outstanding is 100 + 50.25 + 0 = 150.25: the cancelled 70 and the credit note's -30 are left
  // out, though both still count among the five invoices. The overdue invoice with nothing due
  // still counts as overdue, which makes two.
  const std::vector<Invoice> invoices{invoiceOf(InvoiceStatus::overdue, 100), invoiceOf(InvoiceStatus::sent, 50.25),
                                      invoiceOf(InvoiceStatus::cancelled, 70), invoiceOf(InvoiceStatus::creditNote, -30),
                                      invoiceOf(InvoiceStatus::overdue, 0)};
  EXPECT_EQ(invoiceCounts(invoices), (InvoiceCounts{.invoices = 5, .outstanding = 150.25, .overdue = 2}));
}

TEST(CustomerPortalRules, ValueHelpers) {
  EXPECT_EQ(loyaltyPoints(-20), "-20");
  EXPECT_EQ(loyaltyPoints(0), "0");
  EXPECT_EQ(loyaltyPoints(15), "+15");
  EXPECT_EQ(title("total_orders"), "Total Orders");
  // Leading separators are dropped, and a run of underscores or blanks becomes one space.
  EXPECT_EQ(title("__avg  order_value"), "Avg Order Value");
  EXPECT_EQ(mapStr({{"a", " x "}}, "a"), "x");
  // A null value takes the fallback, just as a number is turned into text in the next check.
  EXPECT_EQ(mapStr({{"a", nullptr}}, "a", "none"), "none");
  EXPECT_EQ(mapStr({{"a", 12}}, "a"), "12");
  EXPECT_DOUBLE_EQ(numValue(json("12.5")), 12.5);
  EXPECT_DOUBLE_EQ(numValue(json("abc")), 0);
  EXPECT_EQ(dateText(json("2024-03-07T23:59:00+00:00")), "2024-03-07");
  EXPECT_EQ(dateText(json("not a date")), "—");
  EXPECT_EQ(date(std::nullopt), "—");
  // Only the objects in the array are kept; the 3 and the "x" are dropped without an error.
  EXPECT_EQ(rowsFrom(json::array({{{"id", 1}}, 3, "x", {{"id", 2}}})).size(), 2u);
  // A single object is not taken as a list of one row.
  EXPECT_TRUE(rowsFrom(json{{"id", 1}}).empty());
}

TEST(CustomerPortalRules, TileWidthsFollowTheScreenWidth) {
  // From 640 upwards a tile is 230 wide. Below that it takes the screen width less 64, so 639
  // gives 575 and 300 gives 236, but never less than 220: at 200 the sum would give 136.
  EXPECT_DOUBLE_EQ(profileTileWidth(1280), 230);
  EXPECT_DOUBLE_EQ(profileTileWidth(640), 230);
  EXPECT_DOUBLE_EQ(profileTileWidth(639), 575);
  EXPECT_DOUBLE_EQ(profileTileWidth(300), 236);
  EXPECT_DOUBLE_EQ(profileTileWidth(200), 220);
  EXPECT_EQ(countTileWidth(640), 190.0);
  // Below 640 there is no fixed width, and the empty result tells the caller so.
  EXPECT_EQ(countTileWidth(639), std::nullopt);
}

}  // namespace
