// The customer, order and invoice records read from the JSON forms the server and the device's store give,
// and written back.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/order.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Checks how customers, orders, invoices and their companion records are read from JSON, then
// writes many of them back and reads the result again to show which values survive. The fixture
// pins the wall clock of a manual loop, so a field that falls back to the present time can be
// compared for equality with now(). GoogleTest builds a fresh fixture for each test, so no test
// sees a clock another one moved. Tables of cases hold the single-field rules, and the longer
// tests follow one record through reading, writing and comparing.
class SalesRecords : public ::testing::Test {
 protected:
  // Midnight UTC on 14 March 2026. The loop member is already constructed when this body runs, so
  // its clock can be set here before a test body starts.
  SalesRecords() { loop.setWallTime(std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year{2026} / 3 / 14))); }
  // The cast drops anything finer than a microsecond. A system clock that ticks in nanoseconds
  // would not convert implicitly to the coarser type, and the equality checks need both sides at
  // the same precision.
  Timestamp now() const { return std::chrono::time_point_cast<std::chrono::microseconds>(loop.wallNow()); }
  async::ManualLoop loop;
};

TEST_F(SalesRecords, ACustomerReadsEveryFieldByItsRule) {
  // With only the two names given, the checks on this record show what an absent key yields. That
  // differs from the member defaults of a directly built Customer: isActive is false here and true
  // there, and the tier is empty here and "Bronze" there.
  const Customer bare = Customer::fromJson({{"first_name", "Ann"}, {"last_name", "Banda"}});
  EXPECT_FALSE(bare.isActive);
  EXPECT_EQ(bare.customerType, CustomerType::regular);
  EXPECT_EQ(bare.gender, Gender::preferNotToSay);
  // Nobody chose a marital status: none is kept and none is written back.
  EXPECT_FALSE(bare.maritalStatus);
  EXPECT_FALSE(bare.toJson().contains("marital_status"));
  // An empty text counts as no choice, just like an absent key.
  EXPECT_FALSE(Customer::fromJson({{"marital_status", ""}}).maritalStatus);
  EXPECT_EQ(Customer::fromJson({{"marital_status", "married"}}).maritalStatus, MaritalStatus::married);
  EXPECT_EQ(bare.loyaltyTier, "");
  EXPECT_EQ(bare.preferredCurrency, "");
  // An absent identification type stays none, while a text that matches no known type becomes
  // other, as the "ration card" row below shows.
  EXPECT_FALSE(bare.identificationType);
  // A time the record does not carry is none, never the time of reading.
  EXPECT_FALSE(bare.createdAt);
  EXPECT_FALSE(bare.updatedAt);
  EXPECT_EQ(bare.insurerMemberNumber, "");
  // Built directly, a customer is active in the business's defaults.
  EXPECT_TRUE(Customer{}.isActive);
  EXPECT_EQ(Customer{}.loyaltyTier, "Bronze");

  // One row gives the JSON, a predicate on the record read from it, and a label. A predicate
  // rather than an expected value lets rows about fields of different types share one table.
  struct Case {
    json given;
    std::function<bool(const Customer&)> holds;
    const char* what;
  };
  // Leniency differs by field. The customer type ignores case but not blanks, so " vip" falls back
  // to regular, while is_active ignores both. For points the number 150.9 is truncated to 150, but
  // the text "150.5" is not a whole number and gives 0. Tags given as text are split at commas and
  // trimmed with empty parts kept, so "a, b,,c" gives four tags. Address entries that are not
  // objects are dropped.
  const std::vector<Case> cases{
      {{{"customer_type", "VIP"}}, [](const Customer& c) { return c.customerType == CustomerType::vip; }, "type lower-cased"},
      {{{"customer_type", " vip"}}, [](const Customer& c) { return c.customerType == CustomerType::regular; }, "type not trimmed"},
      {{{"identification_type", "passport"}}, [](const Customer& c) { return c.identificationType == IdentificationType::passport; }, "passport"},
      {{{"identification_type", "ration card"}}, [](const Customer& c) { return c.identificationType == IdentificationType::other; }, "unknown id"},
      {{{"primary_insurer", 7}}, [](const Customer& c) { return c.primaryInsurerId == 7; }, "insurer"},
      {{{"employer", "12"}}, [](const Customer& c) { return c.employerId == 12; }, "employer as text"},
      {{{"loyalty_points", "150"}}, [](const Customer& c) { return c.loyaltyPoints == 150; }, "points as text"},
      {{{"loyalty_points", "150.5"}}, [](const Customer& c) { return c.loyaltyPoints == 0; }, "points as real text"},
      {{{"loyalty_points", 150.9}}, [](const Customer& c) { return c.loyaltyPoints == 150; }, "points truncated"},
      {{{"is_active", "1"}}, [](const Customer& c) { return c.isActive; }, "text 1"},
      {{{"is_active", 1}}, [](const Customer& c) { return c.isActive; }, "number 1"},
      {{{"is_active", " TRUE "}}, [](const Customer& c) { return c.isActive; }, "TRUE with blanks"},
      {{{"is_active", "yes"}}, [](const Customer& c) { return !c.isActive; }, "yes"},
      {{{"is_active", "on"}}, [](const Customer& c) { return !c.isActive; }, "on"},
      {{{"tags", "a, b,,c"}}, [](const Customer& c) { return c.tags == std::vector<std::string>{"a", "b", "", "c"}; }, "tags text"},
      {{{"tags", json::array({1, "x"})}}, [](const Customer& c) { return c.tags == std::vector<std::string>{"1", "x"}; }, "tags list"},
      {{{"addresses", json::array({{{"city", "Blantyre"}}, "text", nullptr})}}, [](const Customer& c) { return c.addresses.size() == 1; }, "addresses"},
      {{{"date_of_birth", "1990-12-31"}, {"created_at", "not a date"}},
       [](const Customer& c) { return c.dateOfBirth.has_value() && !c.createdAt; }, "dates"},
  };
  // A failed expectation does not stop the loop, so the remaining rows still run and the label
  // tells which one broke. An exception out of fromJson would end the whole test at that row.
  for (const auto& c : cases) EXPECT_TRUE(c.holds(Customer::fromJson(c.given))) << c.what;

  // Plain text fields are strict: a number where text belongs throws instead of being converted,
  // while an absent key is simply none.
  EXPECT_THROW(Customer::fromJson({{"nationality", 265}}), JsonReadError);
  EXPECT_FALSE(Customer::fromJson(json::object()).nationality);
  // A bad field inside a contact fails the whole customer. Contacts are not skipped the way odd
  // address entries are.
  EXPECT_THROW(Customer::fromJson({{"contacts", json::array({{{"phone", 999}}})}}), JsonReadError);
}

TEST_F(SalesRecords, ACustomerWritesOnlyWhatIsItsToSend) {
  // The input mixes values that are to be written back with ones that are not: an empty middle
  // name, and points and a creation time that are read but stay out of the written form.
  const Customer customer = Customer::fromJson({{"id", 3},
                                                {"first_name", "Ann"},
                                                {"last_name", "Banda"},
                                                {"middle_name", ""},
                                                {"primary_insurer", 7},
                                                {"loyalty_points", 20},
                                                {"created_at", "2024-01-15T08:30:00Z"},
                                                {"gender", "female"}});
  const json written = customer.toJson();
  EXPECT_FALSE(written.contains("middle_name"));
  EXPECT_FALSE(written.contains("tags"));
  EXPECT_FALSE(written.contains("loyalty_points"));
  EXPECT_FALSE(written.contains("created_at"));
  // The input has no is_active, which reads as false, and false flags are written out rather than
  // left off. A record read without the key therefore goes back as explicitly inactive.
  EXPECT_EQ(written["is_active"], false);
  EXPECT_EQ(written["is_blacklisted"], false);
  // The insurer was read from "primary_insurer" but is written as "primary_insurer_id". The reader
  // has to accept both names, or the id would be lost when the written form is read again below.
  EXPECT_EQ(written["primary_insurer_id"], 7);
  EXPECT_EQ(written["gender"], "female");
  // Written and read back, the fields it writes keep their values.
  const Customer again = Customer::fromJson(written);
  EXPECT_EQ(again.id, customer.id);
  EXPECT_EQ(again.gender, Gender::female);
  EXPECT_EQ(again.primaryInsurerId, 7);
}

TEST_F(SalesRecords, NamesInitialsAndAge) {
  Customer c{.firstName = "Ann", .lastName = "Banda"};
  EXPECT_EQ(c.fullName(), "Ann Banda");
  c.firstName = "";
  // An empty part is left out together with its blank, so no leading space remains.
  EXPECT_EQ(c.fullName(), "Banda");
  c = Customer{.firstName = "Ann", .lastName = "Banda", .middleName = "Grace"};
  EXPECT_EQ(c.fullName(), "Ann Grace Banda");
  // Initials come from the first two words of the full name, so a middle name takes the place of
  // the surname: "Ann Grace Banda" gives "AG", not "AB".
  EXPECT_EQ(c.initials(), "AG");
  EXPECT_EQ(c.displayName(), "Ann Grace Banda");
  c.preferredName = "Annie";
  EXPECT_EQ(c.displayName(), "Annie");
  EXPECT_EQ(customerNameInitials("zed"), "Z");
  // A name with no letters to take from gives a question mark instead of an empty text.
  EXPECT_EQ(customerNameInitials("   "), "?");

  c.dateOfBirth = parseIsoTimestamp("1990-12-31");
  // The years differ by 35, but the birthday falls on the next day, so one year is taken off. On
  // 31 December itself the full 35 count.
  EXPECT_EQ(c.age(*parseIsoTimestamp("2025-12-30T12:00:00")), 34);
  EXPECT_EQ(c.age(*parseIsoTimestamp("2025-12-31T12:00:00")), 35);
  // Without a birth date there is no age, rather than an age of 0.
  EXPECT_FALSE(Customer{}.age());
  EXPECT_EQ(enumText(CustomerType::vip), "CustomerType.vip");
  EXPECT_EQ(enumText(Gender::preferNotToSay), "Gender.preferNotToSay");
  EXPECT_EQ(enumDropdownItems(identificationTypeTable).front().label, "National ID");
}

TEST_F(SalesRecords, CompanionRecordsAndLoyaltyStatistics) {
  // Movement types are matched without regard to case, and an unknown one such as "gift" is read
  // as earn.
  EXPECT_EQ(LoyaltyTransaction::fromJson({{"transaction_type", "REDEEM"}}).transactionType, LoyaltyTransactionType::redeem);
  EXPECT_EQ(LoyaltyTransaction::fromJson({{"transaction_type", "gift"}}).transactionType, LoyaltyTransactionType::earn);
  const json movement = LoyaltyTransaction::fromJson({{"id", 1}, {"points", 5}}).toJson();
  EXPECT_FALSE(movement.contains("order_id"));
  EXPECT_FALSE(movement.contains("reference"));
  EXPECT_FALSE(movement.contains("expires_at"));
  // Without a time of its own none is written, rather than the time it was read.
  EXPECT_FALSE(movement.contains("created_at"));
  EXPECT_TRUE(LoyaltyTransaction::fromJson({{"created_at", "2024-01-15T08:30:00Z"}}).toJson().contains("created_at"));

  // Unknown words fall back per field: the sentiment to neutral, the interaction type to other.
  // Neither makes the record unreadable.
  EXPECT_EQ(CustomerInteraction::fromJson({{"sentiment", "angry"}, {"interaction_type", "fax"}}).sentiment, Sentiment::neutral);
  EXPECT_EQ(CustomerInteraction::fromJson({{"interaction_type", "fax"}}).interactionType, InteractionType::other);
  EXPECT_EQ(CustomerNote::fromJson(json::object()).noteType, NoteType::general);
  EXPECT_TRUE(CustomerNote::fromJson({{"is_private", "1"}}).isPrivate);
  EXPECT_THROW(CustomerContact::fromJson({{"phone", 999}}), JsonReadError);

  // Presence decides here. A latitude that is given but not a number becomes 0.0, while a
  // longitude that is not given stays none and is not written.
  const CustomerAddress odd = CustomerAddress::fromJson({{"latitude", "north"}});
  EXPECT_EQ(odd.latitude, 0.0);
  EXPECT_FALSE(odd.longitude);
  EXPECT_FALSE(odd.toJson().contains("longitude"));
  CustomerAddress address = CustomerAddress::fromJson({{"address_line1", "1 Main Rd"}, {"address_line2", "Flat 2"},
                                                       {"city", "Blantyre"}, {"state", "South"},
                                                       {"postal_code", "265"}, {"country", "Malawi"}});
  EXPECT_EQ(address.fullAddress(), "1 Main Rd, Flat 2, Blantyre, South 265, Malawi");
  address.addressLine2 = "";
  address.state = "";
  // An empty second line disappears along with its comma. State and postal code are joined by a
  // blank even when the state is empty, which is why two blanks follow "Blantyre,".
  EXPECT_EQ(address.fullAddress(), "1 Main Rd, Blantyre,  265, Malawi");

  const LoyaltyStats stats = LoyaltyStats::fromJson(
      {{"total_customers", 3},
       {"tier_breakdown", json::array({{{"loyalty_tier", "Gold"}, {"count", 1}}, {{"count", 4}},
                                       {{"loyalty_tier", "Gold"}, {"count", "2"}}})},
       {"top_customers", json::array({{{"id", 9}, {"full_name", "Ann Banda"}}})}});
  using Tiers = std::vector<std::pair<std::string, std::int64_t>>;
  // A repeated tier keeps its first position and takes the last count, so Gold is 2 rather than 1
  // + 2 = 3. A row without a tier counts as Bronze. The parentheses are needed because the macro
  // would otherwise split its arguments at the commas inside the braces.
  EXPECT_EQ(stats.tierBreakdown, (Tiers{{"Gold", 2}, {"Bronze", 4}}));
  ASSERT_EQ(stats.topCustomers.size(), 1u);
  EXPECT_EQ(stats.topCustomers[0].initials(), "AB");
  // A breakdown given as an object instead of a list reads as empty, whereas the same mistake in
  // top_customers throws.
  EXPECT_TRUE(LoyaltyStats::fromJson({{"tier_breakdown", {{"Gold", 1}}}}).tierBreakdown.empty());
  EXPECT_THROW(LoyaltyStats::fromJson({{"top_customers", {{"id", 1}}}}), JsonReadError);

  // List rows convert numbers given as text, but is_active follows the customer's rule, under
  // which "yes" is not true.
  const CustomerListItem row = CustomerListItem::fromJson({{"id", "4"}, {"is_active", "yes"}, {"total_spent", "12.5"}});
  EXPECT_EQ(row.id, 4);
  EXPECT_FALSE(row.isActive);
  EXPECT_EQ(row.totalSpent, 12.5);
  EXPECT_FALSE(row.createdAt);
}

TEST_F(SalesRecords, AnOrderReadsEveryFormTheServerAndTheStoreGive) {
  struct Case {
    json given;
    std::function<bool(const Order&)> holds;
    const char* what;
  };
  const json line = {{"product_name", "Tea"}, {"quantity", 1}};
  // Absent and null are different things for an order. An absent tendered amount or completion
  // time is none, while a null one becomes 0.0 or the present time. A null items_data still wins
  // over a filled items key. Session ids may be text with blanks around them, and 0 means no
  // session. A customer that cannot be read is left out without failing the order. The two rows
  // that compare with now() capture the fixture for its fixed clock.
  const std::vector<Case> cases{
      {{{"items_data", nullptr}, {"items", json::array({line})}}, [](const Order& o) { return o.items.empty(); }, "first present key decides"},
      {{{"items", json::array({line, {{"is_taxable", 1}}, nullptr, "x"})}}, [](const Order& o) { return o.items.size() == 1 && o.items[0].isTaxable; }, "odd lines dropped"},
      {{{"session", {{"id", "42"}}}}, [](const Order& o) { return o.sessionId == 42; }, "session object"},
      {{{"session_id", 0}}, [](const Order& o) { return !o.sessionId; }, "session 0"},
      {{{"session_id", "abc"}}, [](const Order& o) { return !o.sessionId; }, "session text"},
      {{{"session_id", " -17 "}}, [](const Order& o) { return o.sessionId == -17; }, "negative session"},
      {{{"table", 0}}, [](const Order& o) { return !o.tableId; }, "table 0"},
      {{{"table_label", ""}}, [](const Order& o) { return !o.tableNumber; }, "empty label"},
      {{{"cashier", {{"id", 5}}}}, [](const Order& o) { return o.cashierId == 0 && !o.cashierName; }, "cashier object"},
      {{{"cashier_id", 5}}, [](const Order& o) { return o.cashierId == 5 && o.cashierName == ""; }, "cashier id"},
      {{{"cashier_details", {{"id", 2}, {"full_name", ""}, {"name", "Bo"}}}}, [](const Order& o) { return o.cashierId == 2 && o.cashierName == "Bo"; }, "cashier details"},
      {{{"payment_method_config", {{"id", 3}}}}, [](const Order& o) { return !o.paymentMethodConfig; }, "config object"},
      {{{"payment_method_config_id", "3"}}, [](const Order& o) { return o.paymentMethodConfig == 3; }, "config text"},
      {{{"amount_tendered", "250"}}, [](const Order& o) { return o.tenderedAmount == 250.0; }, "tendered text"},
      {{{"tendered_amount", nullptr}}, [](const Order& o) { return o.tenderedAmount == 0.0; }, "tendered null"},
      {json::object(), [](const Order& o) { return !o.tenderedAmount && o.mraEisStatus == "not_required" && !o.completedAt; }, "defaults"},
      {{{"completed_at", nullptr}}, [this](const Order& o) { return o.completedAt == now(); }, "completed null"},
      {{{"created_at", "garbage"}}, [this](const Order& o) { return o.createdAt == now(); }, "created unparsable"},
      {{{"order_type", "DELIVERY"}}, [](const Order& o) { return o.orderType == OrderType::delivery; }, "type in capitals"},
      {{{"order_type", "dine-in"}}, [](const Order& o) { return o.orderType == OrderType::dineIn; }, "hyphen"},
      {{{"payment_status", "partially_paid"}}, [](const Order& o) { return o.paymentStatus == PaymentStatus::partiallyPaid; }, "partly paid"},
      {{{"customer", {{"nationality", 1}}}}, [](const Order& o) { return !o.customer; }, "unreadable customer"},
      {{{"customer_details", "x"}, {"customer", {{"first_name", "Ann"}}}}, [](const Order& o) { return o.customer && o.customer->firstName == "Ann"; }, "customer"},
      {{{"held_checkout_replayed", "true"}}, [](const Order& o) { return !o.heldCheckoutReplayed; }, "held flag text"},
      {{{"fiscal_metadata", {{"source", "online_store"}}}}, [](const Order& o) { return o.isOnline(); }, "online"},
      {{{"mra_eis_qr_code", "  "}, {"mra_eis_validation_url", "https://x"}}, [](const Order& o) { return o.hasMraFiscalReference(); }, "fiscal ref"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(Order::fromJson(c.given))) << c.what;

  // A pack line is named after its pack unless its name already says so.
  const json pack = {{"product_details", {{"name", "Soda"}, {"unit_details", {{"symbol", "btl"}}}}}, {"unit_label", " Crate "}, {"units_per_item", 24}};
  // The name comes from the product details, the label is trimmed, and the unit symbol follows the
  // count: " Crate ", 24 and "btl" give "(Crate of 24 btl)".
  EXPECT_EQ(OrderItem::fromJson(pack).productName, "Soda (Crate of 24 btl)");
  EXPECT_EQ(OrderItem::fromJson({{"product_name", "Soda (Crate of 24)"}, {"unit_label", "Crate"}, {"units_per_item", 24}}).productName, "Soda (Crate of 24)");
  // A pack of one unit adds nothing to the name.
  EXPECT_EQ(OrderItem::fromJson({{"product_name", "Soda"}, {"unit_label", "Crate"}, {"units_per_item", 1}}).productName, "Soda");
  // Line ids and order ids are parsed by different rules: the text "12.0" is 12 for a line, but
  // gives 0 for an order.
  EXPECT_EQ(OrderItem::fromJson({{"id", "12.0"}}).id, 12);
  EXPECT_EQ(Order::fromJson({{"id", "12.0"}}).id, 0);
  // Quantities show at most three decimals with trailing zeros removed, so 1.0004 rounds to 1.000
  // and shows as "1", and a third shows as "0.333".
  for (const auto& [quantity, text] : std::vector<std::pair<double, std::string>>{{1.0004, "1"}, {2.5, "2.5"}, {7, "7"}, {1.0 / 3, "0.333"}, {-2, "-2"}}) {
    EXPECT_EQ(OrderItem{.quantity = quantity}.quantityText(), text);
  }
}

TEST_F(SalesRecords, AnOrderWrittenAndReadBackKeepsItsValues) {
  // The blank table number, the replay flag and the share address are there because they do not
  // come through the round trip, and the checks below account for each of them.
  const json given = {{"id", 41},
                      {"order_number", "ORD-41"},
                      {"order_type", "takeaway"},
                      {"cashier_id", 5},
                      {"table_number", "   "},
                      {"items", json::array({{{"id", 1}, {"product_name", "Tea"}, {"quantity", 2}, {"unit_price", 1.5},
                                              {"total_price", 3}, {"tax", 0.42}, {"tax_code", "A"}}})},
                      {"subtotal", 3},
                      {"total", 3},
                      {"payment_status", "partially_paid"},
                      {"status", "completed"},
                      {"mra_eis_status", "pending"},
                      {"mra_eis_invoice_number", "INV-1"},
                      {"mra_eis_submitted_at", "2024-01-15T08:30:00Z"},
                      {"fiscal_metadata", {{"queued_offline", true}}},
                      {"created_at", "2024-01-15T08:30:00.250Z"},
                      {"completed_at", "2024-01-15T08:31:00Z"},
                      {"held_checkout_replayed", true},
                      {"share_url", "https://x"}};
  const Order order = Order::fromJson(given);
  const json written = order.toJson();
  EXPECT_FALSE(written.contains("table_number"));
  EXPECT_FALSE(written.contains("held_checkout_replayed"));
  EXPECT_FALSE(written.contains("customer"));
  EXPECT_EQ(written["payment_status"], "partially_paid");
  EXPECT_EQ(written["order_type"], "takeaway");
  // The subtotal was given as the integer 3 but goes out as a real number. This matters wherever
  // written forms are compared as text, since 3 and 3.0 print differently.
  EXPECT_TRUE(written["subtotal"].is_number_float());
  const Order back = Order::fromJson(written);
  // The expected order is a copy of the one first read, changed only where writing is meant to
  // lose something. Any other difference after the round trip fails the comparison.
  Order expected = order;
  expected.tableNumber.reset();  // a blank table number is not written
  EXPECT_EQ(back, expected);  // the flag and the share address take no part
  EXPECT_FALSE(back.heldCheckoutReplayed);
  EXPECT_EQ(back.cashierName, "");
  EXPECT_FALSE(back.tableNumber);
  EXPECT_EQ(back.items, order.items);

  // The form the device stores is the written one with its keys sorted, for an order with every part too.
  Order full = order;
  // From here the copy gets the optional parts the first order lacks, so that both writers have to
  // produce them too.
  full.customer = Customer::fromJson({{"id", 3}, {"first_name", "Ann"}, {"last_name", "Banda"}});
  full.sessionId = 7;
  full.tableNumber = "T4";
  full.unknownStatus = "on_hold";
  // Pushing an element of the same vector is allowed, as push_back copes with a reference into its
  // own storage even when it reallocates. The copy then gets its own id so the two lines differ.
  full.items.push_back(full.items.front());
  full.items.back().id = 2;
  // Converting to json sorts the keys, because its objects are ordered maps. Comparing the dumped
  // text is stricter than comparing values: the library treats 3 and 3.0 as equal, but their text
  // differs.
  for (const Order& each : {order, full}) EXPECT_EQ(each.toStoredJson().dump(), json(each.toJson()).dump());
}

TEST_F(SalesRecords, AnInvoiceReadsStrictlyAndWritesItsOneForm) {
  PriceFormatter::configure();
  // Several keys use an alternative name or an odd form on purpose: the delivery fee stands for
  // the shipping cost, a null pdf_url gives way to pdf_file, and the credit note id is text. The
  // unreadable paid_at ends up as none, not as the present time.
  const Invoice bare = Invoice::fromJson({{"delivery_fee", 25}, {"pdf_url", nullptr}, {"pdf_file", "/media/i.pdf"},
                                          {"credit_note_for", "7"}, {"paid_at", "soon"}, {"terms", ""},
                                          {"status", "PAID"}, {"mra_eis_response", json::array()}});
  EXPECT_EQ(bare.status, InvoiceStatus::paid);
  EXPECT_EQ(bare.shippingCost, 25);
  EXPECT_EQ(bare.pdfUrl, "/media/i.pdf");
  EXPECT_EQ(bare.creditNoteFor, 7);
  EXPECT_FALSE(bare.paidAt);
  // Terms given as empty text stay empty. The default sentence applies only when the key is
  // absent, as checked further down.
  EXPECT_EQ(bare.terms, "");
  EXPECT_EQ(bare.footerNote, "Thank you for your business!");
  EXPECT_EQ(bare.currency, "MWK");
  EXPECT_EQ(bare.mraEisStatus, "not_required");
  // An absent invoice date becomes the present time, unlike the due date below, which stays none.
  EXPECT_EQ(bare.invoiceDate, now());
  const json written = bare.toJson();
  EXPECT_EQ(written["shipping_cost"], 25.0);
  EXPECT_EQ(written["pdf_url"], "/media/i.pdf");
  EXPECT_FALSE(written.contains("mra_eis_response"));
  EXPECT_FALSE(written.contains("share_url"));
  // The written form uses the main key names, such as shipping_cost for what arrived as
  // delivery_fee, and must still read back as an equal invoice.
  EXPECT_EQ(Invoice::fromJson(written), bare);
  // No due date stays none, in the stored form too, so a stored draft never falls due on the day it was read.
  EXPECT_FALSE(bare.dueDate);
  EXPECT_FALSE(written.contains("due_date"));
  for (const json& due : {json(nullptr), json("someday")}) EXPECT_FALSE(Invoice::fromJson({{"due_date", due}}).dueDate) << due;
  const Invoice dated = Invoice::fromJson({{"due_date", "2026-12-31"}});
  // This has to stop the test on failure: if both due dates were none, the comparison that follows
  // would pass without checking anything.
  ASSERT_TRUE(dated.dueDate);
  EXPECT_EQ(Invoice::fromJson(dated.toJson()).dueDate, dated.dueDate);

  // A status the client knows shows its label; one it does not shows the server's word and is written back as it came.
  const Invoice partly = Invoice::fromJson({{"status", "PARTIALLY_PAID"}, {"total_amount", 8300}, {"amount_paid", 5000}});
  EXPECT_EQ(partly.status, InvoiceStatus::partiallyPaid);
  EXPECT_EQ(partly.statusLabel(), "Partially paid");
  // A known status is written in its own lower-case form, whatever case it arrived in.
  EXPECT_EQ(partly.toJson()["status"], "partially_paid");
  const Invoice unknown = Invoice::fromJson({{"status", "on_hold"}});
  EXPECT_EQ(unknown.status, InvoiceStatus::other);
  // The label is made from the server's word by turning underscores into blanks and capitalising
  // the first letter. The original word is kept apart from the label, so writing the invoice gives
  // "on_hold" again.
  EXPECT_EQ(unknown.statusLabel(), "On hold");
  EXPECT_EQ(unknown.toJson()["status"], "on_hold");
  EXPECT_EQ(Invoice::fromJson(unknown.toJson()), unknown);
  // The store's form holds the same keys and values, its lines included, and reads back as the invoice.
  Invoice lined = bare;
  // The second line sets only an id and a name, so the comparison also covers how defaults are
  // written.
  lined.items = {InvoiceItem{.id = 1, .productName = "Water", .quantity = 2, .unitPrice = 5, .total = 10},
                 InvoiceItem{.id = 2, .productName = "Bread"}};
  for (const Invoice& each : {bare, unknown, lined}) EXPECT_EQ(each.toStoredJson().dump(), json(each.toJson()).dump());
  // Object equality needs exactly the same set of keys, so this also proves that an empty
  // product_sku and zero amounts are written rather than left out.
  EXPECT_EQ(lined.toStoredJson()["items_data"][0], (json{{"id", 1}, {"product_name", "Water"}, {"product_sku", ""}, {"quantity", 2.0},
                                                         {"unit_price", 5.0}, {"discount", 0.0}, {"tax_rate", 0.0}, {"total", 10.0}}));
  EXPECT_EQ(Invoice::fromJson(lined.toStoredJson()), lined);
  EXPECT_FALSE(Invoice::fromJson({{"status", "canceled"}}) == unknown);
  EXPECT_EQ(Invoice::fromJson({{"status", nullptr}}).statusLabel(), "Draft");
  EXPECT_EQ(Invoice::fromJson(json::object()).terms, "Payment due within 30 days");
  EXPECT_FALSE(Invoice::fromJson({{"credit_note_for", nullptr}}).creditNoteFor);
  EXPECT_EQ(Invoice{.status = InvoiceStatus::creditNote}.toJson()["status"], "credit_note");
  // The three broken forms are a number where text belongs, an object where the list of lines
  // belongs, and a list entry that is not an object. An invoice throws for each, whereas an order
  // drops lines it cannot use.
  for (const json& broken : {json{{"invoice_number", 12}}, json{{"items_data", {{"id", 1}}}}, json{{"items_data", json::array({1})}}}) {
    EXPECT_THROW(Invoice::fromJson(broken), JsonReadError) << broken.dump();
  }

  // Due at noon UTC on 12 March and seen at midnight on the 14th, the invoice is 36 hours late.
  // That counts as 1 day, because full 24-hour spans are counted and not calendar dates.
  Invoice overdue{.dueDate = now() - 36h, .status = InvoiceStatus::overdue};
  EXPECT_EQ(overdue.daysOverdue(now()), 1);
  overdue.status = InvoiceStatus::sent;
  // The due date has not changed. Days are counted only while the status is overdue, so a sent
  // invoice gives 0.
  EXPECT_EQ(overdue.daysOverdue(now()), 0);

  // An empty blocker text means nothing stands in the way of voiding. The bare 3 among the
  // payments is dropped, which leaves one.
  const InvoiceDetail detail = InvoiceDetail::fromJson({{"void_blocker", ""},
                                                        {"payments", json::array({{{"id", 1}, {"amount", "5"}}, 3})},
                                                        {"paid_before_invoice", "12.5"}});
  EXPECT_TRUE(detail.canVoid());
  EXPECT_EQ(detail.payments.size(), 1u);
  EXPECT_EQ(detail.paidBeforeInvoice, 12.5);
  EXPECT_FALSE(InvoiceDetail::fromJson({{"void_blocker", "Paid"}}).canVoid());
  // A detail built from a stored invoice does not offer voiding, even though no blocker text was
  // passed in.
  EXPECT_FALSE(InvoiceDetail::cached(bare).canVoid());
  // These ids are strict and throw when given as text, while the invoice's credit_note_for
  // accepted "7" above.
  EXPECT_THROW(InvoiceDetail::fromJson({{"customer_id", "4"}}), JsonReadError);
  EXPECT_THROW(InvoiceDetail::fromJson({{"sale", {{"id", "x"}}}}), JsonReadError);
}

}  // namespace
