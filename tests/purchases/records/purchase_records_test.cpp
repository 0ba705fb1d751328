// The goods receipt, supplier, bill, payment and supplier product records: what each reads from the
// server's answers and from the purchase cache's rows, what it writes back, and its equality.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

// Runs the body with the device three hours east of UTC.
template <typename Body>
void inZoneThreeHoursEast(Body&& body) {
  // The old value is copied into a string before setenv runs, because the pointer getenv returns
  // may be overwritten by the change. A zone that was never set is kept as empty text.
  const std::string previous = getenv("TZ") ? getenv("TZ") : "";
  // POSIX counts the offset in TZ as hours west of UTC, so the minus sign is what puts the zone
  // east. The setting belongs to the whole process, so it must be undone before another test reads
  // local time.
  setenv("TZ", "EAT-3", 1);
  // The C library may keep using the old zone until tzset makes it read TZ again.
  tzset();
  body();
  // Empty text means there was nothing to restore, so the variable is removed. Setting it to empty
  // text instead would leave TZ defined, which is not how the process started.
  if (previous.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", previous.c_str(), 1);
  }
  // A fatal assertion inside the body returns from that lambda alone, so the restore above and
  // this reload still run after a failed check.
  tzset();
}

// Checks a date that a record filled in itself because the answer had none. The clock is read
// here, after the record was built, so the gap can't be negative unless the record holds a time in
// the future. The five seconds leave room for a slow machine.
bool isAboutNow(Timestamp t) {
  const auto gap = currentTimestamp() - t;
  return gap >= std::chrono::microseconds(0) && gap < std::chrono::seconds(5);
}

// A receipt answer that mixes the shapes a reader must accept: ids as numbers, as text and inside
// nested objects, and amounts as numbers or text. The second item is sparse on purpose, so it
// exercises the fallbacks. The cache test uses the same answer, so a change here affects both
// tests.
json receiptAnswer() {
  return {{"id", 81},
          {"receipt_number", "GRN-0081"},
          {"purchase_order", {{"id", "12"}, {"po_number", "PO-12"}}},
          {"purchase_order_number", "PO-12"},
          {"supplier", 7},
          {"supplier_name", "Acme Mills"},
          {"warehouse", 3},
          {"warehouse_name", "Main"},
          {"receipt_date", "2025-03-04T09:15:00Z"},
          {"status", "completed"},
          {"delivery_note_number", "DN-55"},
          {"notes", "Two bags torn"},
          {"reversal_blocker", ""},
          {"created_at", "2025-03-04T09:20:00Z"},
          {"updated_at", "2025-03-04T09:21:00Z"},
          {"items",
           json::array({{{"id", 1},
                         {"product", {{"id", 40}, {"name", "Flour"}}},
                         {"product_name", "Flour 10kg"},
                         {"quantity_received", "12"},
                         {"quantity_damaged", 2},
                         {"quantity_accepted", 10},
                         {"unit_cost", "1500.50"},
                         {"received_unit", "Case"},
                         {"units_per_item", 12},
                         {"batch_number", "B-7"},
                         {"manufacture_date", "2025-03-01T23:30:00Z"},
                         {"expiry_date", "2026-03-01"},
                         {"stock_location", {{"id", 5}, {"name", "Shelf A"}}}},
                        {{"id", 2}, {"product", 41}, {"unit_label", "Each"}, {"units_per_item", 1},
                         {"product_unit_category", ""}, {"quantity_accepted", 3}, {"unit_cost", 10}}})}};
}

TEST(GoodsReceiptRecord, ReadsTheServersAnswerAndWritesBackOnlyWhatItCarried) {
  const GoodsReceipt r = GoodsReceipt::fromJson(receiptAnswer());
  EXPECT_EQ(r.id, 81);
  EXPECT_EQ(r.purchaseOrder, 12) << "a nested object's id given as text";
  EXPECT_EQ(r.warehouse, 3);
  EXPECT_EQ(r.status, GoodsReceiptStatus::completed);
  EXPECT_EQ(goodsReceiptStatusTable.label(r.status), "Completed");
  // True needs both the completed status and a reversal_blocker that is present and empty, as the
  // answer has. The table in DerivedValues shows that a missing blocker gives false.
  EXPECT_TRUE(r.canReverse());
  ASSERT_EQ(r.items.size(), 2u);
  const GoodsReceiptItem& pack = r.items[0];
  EXPECT_EQ(pack.product, 40);
  EXPECT_DOUBLE_EQ(pack.quantityReceived, 12);
  EXPECT_DOUBLE_EQ(pack.unitCost, 1500.5);
  EXPECT_EQ(pack.stockLocation, 5);
  EXPECT_EQ(pack.stockLocationName, "Shelf A") << "the nested location's name";
  EXPECT_TRUE(pack.inPack());
  // This line has no received_unit, so its unit comes from unit_label. Its empty
  // product_unit_category falls back to "quantity" in the same way as a missing one would have to.
  const GoodsReceiptItem& each = r.items[1];
  EXPECT_EQ(each.receivedUnit, "Each");
  EXPECT_FALSE(each.inPack()) << "one base unit in the unit is no pack";
  EXPECT_EQ(each.productUnitCategory, "quantity");

  const json written = r.toJson();
  // Times are written in UTC with milliseconds, so the text differs from the "09:15:00Z" that was
  // read although the moment is the same.
  EXPECT_EQ(written["receipt_date"], "2025-03-04T09:15:00.000Z");
  // The order arrived as a nested object with a text id and leaves as a bare number, so the
  // written form has one shape whatever the server sent.
  EXPECT_EQ(written["purchase_order"], 12);
  EXPECT_EQ(written["status"], "completed");
  EXPECT_FALSE(written.contains("supplier_name")) << "names are not written";
  EXPECT_FALSE(written.contains("reversal_blocker"));
  EXPECT_EQ(written["items"][0]["manufacture_date"], "2025-03-01") << "the UTC day of a UTC time stamp";
  EXPECT_EQ(written["items"][0]["expiry_date"], "2026-03-01");
  EXPECT_EQ(written["items"][0]["stock_location"], 5);
  EXPECT_FALSE(written["items"][1].contains("batch_number"));
  // Equality holds although the written form has lost the blocker and the 23:30 time of day on the
  // manufacture date. Neither may therefore count in the comparison, or a record would differ from
  // its own copy.
  EXPECT_EQ(GoodsReceipt::fromJson(written), r);
  // Writing a second time must give the same JSON, so repeated trips through storage don't shift a
  // day or drop a key.
  EXPECT_EQ(GoodsReceipt::fromJson(written).toJson(), written);
  EXPECT_EQ(r.toString(), "GoodsReceipt(id: 81, receipt: GRN-0081, po: 12, warehouse: 3, status: completed, items: 2)");
}

TEST(GoodsReceiptRecord, OddValuesReadAsTheirDefaults) {
  const GoodsReceipt r = GoodsReceipt::fromJson({{"warehouse", "main"},
                                                  {"status", "Completed"},
                                                  {"delivery_note_number", ""},
                                                  {"items", json::array({5, "x", {{"product", "41"}}})}});
  EXPECT_EQ(r.warehouse, 0);
  EXPECT_EQ(r.status, GoodsReceiptStatus::draft) << "wire values compare exactly";
  // Empty text counts as no value, which is also why the key is missing from the written form
  // below.
  EXPECT_FALSE(r.deliveryNoteNumber);
  EXPECT_FALSE(r.reversedAt);
  EXPECT_TRUE(isAboutNow(r.receiptDate)) << "shown as now";
  ASSERT_EQ(r.items.size(), 3u) << "a number or a text is an empty line, not dropped";
  EXPECT_EQ(r.items[0].product, 0);
  EXPECT_DOUBLE_EQ(r.items[0].unitsPerItem, 1);
  EXPECT_EQ(r.items[2].product, 41);
  // An absent optional id prints as null, while the warehouse, which is a plain number, prints its
  // default 0.
  EXPECT_EQ(r.toString(), "GoodsReceipt(id: null, receipt: , po: null, warehouse: 0, status: draft, items: 3)");

  const json written = r.toJson();
  EXPECT_FALSE(written.contains("receipt_date")) << "a made-up time never reaches the cache or the server";
  EXPECT_FALSE(written.contains("created_at"));
  EXPECT_FALSE(written.contains("delivery_note_number"));
  EXPECT_FALSE(written.contains("id"));

  // Leniency stops at the top level: a stray value inside items becomes an empty line, but an
  // answer that isn't an object at all throws.
  EXPECT_THROW(GoodsReceipt::fromJson(json::array()), JsonReadError);
  try {
    GoodsReceipt::fromJson(42);
  } catch (const JsonReadError& error) {
    EXPECT_STREQ(error.what(), "GoodsReceipt.fromJson: expected a JSON object, got number");
  }
}

TEST(GoodsReceiptRecord, DerivedValues) {
  const json lines = json::array({{{"line_total", 50}, {"quantity_accepted", 9}, {"unit_cost", 9}},
                                  {{"quantity_accepted", 3}, {"unit_cost", 10}, {"tax_amount", 4.5}}});
  // A line's own total wins over its quantity times cost: the first line counts 50, not 9 x 9 =
  // 81, and the second has no total and counts 3 x 10 = 30, which makes 80.
  EXPECT_DOUBLE_EQ(GoodsReceipt::fromJson({{"items", lines}}).acceptedValue(), 80);
  // The tax of 4.5 on the second line is added to the 80, and the first line, which has no tax,
  // adds nothing.
  EXPECT_DOUBLE_EQ(GoodsReceipt::fromJson({{"items", lines}}).acceptedTotal(), 84.5);
  // A subtotal that is present wins over the sum of the lines even when it is 0, so the code has
  // to test for presence and not for a nonzero value.
  EXPECT_DOUBLE_EQ(GoodsReceipt::fromJson({{"items", lines}, {"subtotal", 0}}).acceptedValue(), 0);

  struct Case {
    json receipt;
    bool canReverse;
  };
  // A receipt can be reversed when it is completed and the server sent an empty blocker. A missing
  // blocker means the server gave no answer on the matter, and that reads as no.
  const Case cases[] = {
      {{{"status", "reversed"}, {"reversal_blocker", ""}}, false},
      {{{"status", "completed"}}, false},
      {{{"status", "completed"}, {"reversal_blocker", ""}}, true},
      {{{"status", "completed"}, {"reversal_blocker", "Stock already sold"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(GoodsReceipt::fromJson(c.receipt).canReverse(), c.canReverse) << c.receipt;
}

TEST(GoodsReceiptRecord, ADayWrittenWithoutAZoneIsWrittenBackAsTheSameDay) {
  inZoneThreeHoursEast([] {
    // The two dates pull in opposite directions. The first is read as local midnight, which is
    // 21:00 on 28 February in UTC, so writing the UTC day would lose a day. The second is 02:30 on
    // 1 July locally, so writing the local day would gain one. The line has to keep track of which
    // kind of date it read.
    const GoodsReceiptItem line = GoodsReceiptItem::fromJson(
        {{"manufacture_date", "2025-03-01"}, {"expiry_date", "2025-06-30T23:30:00Z"}});
    const json written = line.toJson();
    EXPECT_EQ(written["manufacture_date"], "2025-03-01") << "local midnight is the day before in UTC";
    EXPECT_EQ(written["expiry_date"], "2025-06-30");
  });
}

TEST(SupplierRecord, ReadsLenientNumbersAndStrictTexts) {
  // The default currency is compared with the formatter's code below, so the formatter is set up
  // before a supplier is read.
  PriceFormatter::configure();
  const Supplier blank = Supplier::fromJson(json::object());
  EXPECT_EQ(blank.id, 0);
  EXPECT_EQ(blank.supplierType, SupplierType::local);
  EXPECT_EQ(blank.status, SupplierStatus::active);
  EXPECT_EQ(blank.paymentTerms, PaymentTerms::net30);
  EXPECT_FALSE(blank.hasUserAccount);
  EXPECT_EQ(blank.currency, PriceFormatter::currencyCode());
  EXPECT_TRUE(isAboutNow(blank.createdAt));

  struct Case {
    json answer;
    std::int64_t id;
    std::optional<std::int64_t> user;
    bool hasUserAccount;
    double creditLimit;
    PaymentTerms terms;
    SupplierType type;
  };
  // Ids accept text such as "42" but not the floating point 42.0, which reads as 0. An explicit
  // has_user_account wins even when a user is given. Without it, a user id or a user_details
  // object, even an empty one, means there is an account, and an unreadable user such as "abc"
  // does not. Unknown terms and types fall back to net30 and local.
  const Case cases[] = {
      {{{"id", "42"}, {"credit_limit", "1500.50"}}, 42, std::nullopt, false, 1500.5, PaymentTerms::net30, SupplierType::local},
      {{{"id", 42.0}, {"credit_limit", "n/a"}, {"user", "abc"}}, 0, std::nullopt, false, 0, PaymentTerms::net30,
       SupplierType::local},
      {{{"id", 3}, {"user_details", json::object()}, {"payment_terms", "cod"}}, 3, std::nullopt, true, 0, PaymentTerms::cod,
       SupplierType::local},
      {{{"id", 4}, {"has_user_account", false}, {"user", 7}, {"payment_terms", "Net 30"}, {"supplier_type", "Manufacturer"}},
       4, 7, false, 0, PaymentTerms::net30, SupplierType::local},
      {{{"id", 5}, {"user", 9}, {"supplier_type", "importer"}}, 5, 9, true, 0, PaymentTerms::net30, SupplierType::importer},
  };
  for (const auto& c : cases) {
    const Supplier s = Supplier::fromJson(c.answer);
    EXPECT_EQ(s.id, c.id) << c.answer;
    EXPECT_EQ(s.user, c.user) << c.answer;
    EXPECT_EQ(s.hasUserAccount, c.hasUserAccount) << c.answer;
    EXPECT_DOUBLE_EQ(s.creditLimit, c.creditLimit) << c.answer;
    EXPECT_EQ(s.paymentTerms, c.terms) << c.answer;
    EXPECT_EQ(s.supplierType, c.type) << c.answer;
  }
  // Names, flags and this supplier id are strict: a value of the wrong JSON type throws instead of
  // turning into a default.
  for (const json& wrong : {json{{"name", 12}}, json{{"is_preferred", "yes"}}, json{{"mra_eis_supplier_id", "4"}}}) {
    EXPECT_THROW(Supplier::fromJson(wrong), JsonReadError) << wrong;
  }
  // A fraction is cut off, not rounded: 17.9 gives 17.
  EXPECT_EQ(Supplier::fromJson({{"mra_eis_supplier_id", 17.9}}).mraEisSupplierId, 17);
}

TEST(SupplierRecord, WritesTheEditablePart) {
  const Supplier s = Supplier::fromJson({{"name", "Acme"}, {"outstanding_balance", 90}, {"created_at", "2025-01-02"},
                                         {"status", "blacklisted"}, {"currency", "USD"}});
  const json written = s.toJson();
  EXPECT_FALSE(written.contains("id"));
  EXPECT_FALSE(written.contains("user_id"));
  // The key is written as null when there is no value, whereas user_id is left out entirely. The
  // two absences look different on the wire, so they can't share one rule.
  ASSERT_TRUE(written.contains("mra_eis_supplier_id"));
  EXPECT_TRUE(written["mra_eis_supplier_id"].is_null());
  EXPECT_EQ(written["status"], "blacklisted");
  EXPECT_EQ(written["payment_terms"], "net_30");
  EXPECT_EQ(written["currency"], "USD");
  for (const char* never : {"outstanding_balance", "created_at", "has_user_account", "full_address", "user"}) {
    EXPECT_FALSE(written.contains(never)) << never;
  }
  EXPECT_EQ(Supplier::fromJson({{"id", 8}, {"user", 3}}).toJson()["user_id"], 3);

  const SupplierListItem row = SupplierListItem::fromJson({{"id", "8"}, {"name", "Acme"}, {"supplier_type", "importer"}});
  EXPECT_EQ(row.id, 8);
  // The list row keeps the type as the server's text, not as the enum that the full supplier uses.
  EXPECT_EQ(row.supplierType, "importer");
  EXPECT_EQ(SupplierListItem::fromJson(json::object()).supplierType, "local");
  EXPECT_EQ(supplierTypeTable.label(SupplierType::local), "Local supplier");
  // The count pins the table, so adding or removing a payment term means changing this number too.
  EXPECT_EQ(paymentTermsTable.entries().size(), 6u);
}

TEST(SupplierBillRecords, ReadEveryShapeTheServerSends) {
  struct Case {
    json answer;
    std::optional<std::int64_t> id;
    std::int64_t supplier;
    std::string supplierName;
    SupplierInvoiceStatus status;
    double amountDue;
  };
  // Here a fractional id is cut to 3, unlike a supplier's own id, which reads 42.0 as 0. A null
  // supplier falls back to supplier_id. "PAID" and "cancelled" match no status and read as
  // pending, and "1,200.50" with its thousands separator, like the boolean, gives 0.
  const Case cases[] = {
      {{{"id", 3.9}, {"supplier", {{"id", "7"}, {"name", "Acme"}}}, {"status", "PAID"}, {"amount_due", "1200.50"}}, 3, 7,
       "Acme", SupplierInvoiceStatus::pending, 1200.5},
      {{{"id", "x"}, {"supplier", nullptr}, {"supplier_id", 9}, {"status", "cancelled"}, {"amount_due", "1,200.50"}},
       std::nullopt, 9, "", SupplierInvoiceStatus::pending, 0},
      {{{"id", 5}, {"supplier", 2}, {"supplier_name", "Bolt"}, {"status", "disputed"}, {"amount_due", true}}, 5, 2,
       "Bolt", SupplierInvoiceStatus::disputed, 0},
  };
  for (const auto& c : cases) {
    const SupplierInvoice bill = SupplierInvoice::fromJson(c.answer);
    EXPECT_EQ(bill.id, c.id) << c.answer;
    EXPECT_EQ(bill.supplier, c.supplier) << c.answer;
    EXPECT_EQ(bill.supplierName, c.supplierName) << c.answer;
    EXPECT_EQ(bill.status, c.status) << c.answer;
    EXPECT_DOUBLE_EQ(bill.amountDue, c.amountDue) << c.answer;
  }
  // A numeric invoice number becomes text, a reference of blanks counts as none, and
  // purchase_order_id stands in for a missing purchase_order.
  const SupplierInvoice bill = SupplierInvoice::fromJson(
      {{"invoice_number", 1001}, {"reference", "   "}, {"matching", json::object()}, {"purchase_order_id", 30}});
  EXPECT_EQ(bill.invoiceNumber, "1001");
  EXPECT_FALSE(bill.reference);
  EXPECT_EQ(bill.purchaseOrder, 30);
  EXPECT_FALSE(bill.matchingState);
  EXPECT_EQ(bill.matchingVariance, 0.0);
  EXPECT_FALSE(SupplierInvoice::fromJson(json::object()).matchingReceivedTotal);
  const json written = bill.toJson();
  for (const char* absent : {"id", "reference", "notes", "invoice_date", "due_date", "created_at", "matching"}) {
    EXPECT_FALSE(written.contains(absent)) << absent;
  }
  EXPECT_EQ(SupplierInvoice::fromJson(written), bill);

  // The time is taken once and passed to isOverdue, so the cases can't change their result while
  // the test runs.
  const Timestamp now = currentTimestamp();
  auto dueAt = [](Timestamp due, const char* status) {
    return SupplierInvoice::fromJson({{"due_date", formatIsoTimestamp(due)}, {"status", status}});
  };
  EXPECT_TRUE(dueAt(now - std::chrono::hours(24), "overdue").isOverdue(now));
  EXPECT_TRUE(dueAt(now - std::chrono::hours(24), "matched").isOverdue(now));
  // A disputed bill isn't overdue however late it is, while a matched one past its date is, even
  // without the overdue status.
  EXPECT_FALSE(dueAt(now - std::chrono::hours(24), "disputed").isOverdue(now));
  EXPECT_FALSE(dueAt(now + std::chrono::hours(1), "pending").isOverdue(now));
  // The empty order number is skipped, so the receipt number is used as the source.
  EXPECT_EQ(SupplierInvoice::fromJson({{"purchase_order_number", ""}, {"goods_receipt_number", "GRN-4"}}).sourceNumber(),
            "GRN-4");

  const PurchasePayment payment = PurchasePayment::fromJson(
      {{"id", 6}, {"invoice", {{"id", 4}}}, {"amount", "1200.50"}, {"payment_method", "cheque"},
       {"payment_date", "2025-03-05"}, {"reference_number", " CHQ-9 "}});
  EXPECT_EQ(payment.invoice, 4);
  EXPECT_DOUBLE_EQ(payment.amount, 1200.5);
  EXPECT_EQ(payment.paymentMethod, PurchasePaymentMethod::cash) << "no member has that name";
  EXPECT_EQ(payment.referenceNumber, "CHQ-9");
  EXPECT_EQ(PurchasePayment::fromJson(json::object()).paymentMethod, PurchasePaymentMethod::cash);
  EXPECT_EQ(PurchasePayment::fromJson({{"payment_method", "mobile_money"}}).paymentMethod,
            PurchasePaymentMethod::mobileMoney);
  const json paid = payment.toJson();
  EXPECT_FALSE(paid.contains("bank_account"));
  EXPECT_FALSE(paid.contains("created_at"));
  EXPECT_EQ(PurchasePayment::fromJson(paid), payment);
}

TEST(SupplierProductRecords, OffersAndLastCosts) {
  // "No" reads as false and 2 as true. An empty lead time takes the default of 7 days, but a
  // minimum quantity of 0 is a real value and is kept.
  const SupplierProduct offer = SupplierProduct::fromJson({{"product", {{"id", 40}, {"name", "Flour"}, {"sku", "FL-1"}}},
                                                           {"is_active", "No"},
                                                           {"is_preferred", 2},
                                                           {"lead_time_days", ""},
                                                           {"minimum_order_quantity", 0},
                                                           {"cost_price", "950"}});
  EXPECT_EQ(offer.product, 40);
  EXPECT_EQ(offer.productName, "Flour");
  EXPECT_EQ(offer.productSku, "FL-1");
  EXPECT_FALSE(offer.isActive);
  EXPECT_TRUE(offer.isPreferred);
  EXPECT_EQ(offer.leadTimeDays, 7);
  EXPECT_EQ(offer.minimumOrderQuantity, 0);
  EXPECT_TRUE(SupplierProduct::fromJson({{"is_active", "maybe"}}).isActive) << "an unknown text keeps the default";
  const json written = offer.toJson();
  // The whole object is compared, so a key added to the written form fails here. The missing
  // supplier is written as 0, and neither is_active nor the product's name and code is sent back.
  EXPECT_EQ(written, (json{{"supplier", 0}, {"product", 40}, {"cost_price", 950.0}, {"supplier_sku", ""},
                           {"minimum_order_quantity", 0}, {"lead_time_days", 7}, {"is_preferred", true}}));

  // A point without a readable cost is no point at all, so the result is empty and not a cost of
  // 0.
  EXPECT_FALSE(SupplierCostPoint::fromJson({{"cost", "abc"}}));
  EXPECT_FALSE(SupplierCostPoint::fromJson(json::array()));
  const auto point = SupplierCostPoint::fromJson({{"cost", "12.5"}});
  ASSERT_TRUE(point);
  EXPECT_DOUBLE_EQ(point->cost, 12.5);
  EXPECT_FALSE(point->date);
  EXPECT_EQ(point->reference, "");
  // A readable cost doesn't excuse a supplier_id of the wrong type: text throws here, while the
  // fraction 7.8 below is cut to 7.
  EXPECT_THROW(SupplierCostPoint::fromJson({{"cost", 3}, {"supplier_id", "7"}}), JsonReadError);
  const SupplierCostInfo info = SupplierCostInfo::fromJson(
      {{"this_supplier", {{"cost", 11}, {"supplier_id", 7.8}, {"reference", "GRN-3"}}}, {"any_supplier", nullptr}});
  ASSERT_TRUE(info.thisSupplier);
  EXPECT_EQ(info.thisSupplier->supplierId, 7);
  EXPECT_FALSE(info.anySupplier);
  // Anything but an object gives the empty info without throwing, unlike the receipt and its
  // JsonReadError.
  EXPECT_EQ(SupplierCostInfo::fromJson("x"), SupplierCostInfo{});
}

// What the purchase cache stores of an answer reads back as the same records.
class PurchaseCacheRecordsTest : public ServicesTest {
 protected:
  // The store is pointed at a tenant before a test touches an area of it, and the await makes sure
  // that has finished.
  PurchaseCacheRecordsTest() { loop.await(LocalDbService::instance().configureForTenant("shop")); }
  // Writes the answer and then reads the row back by the same type and id. The answer needs a
  // numeric id, since at() throws without one, and the write is awaited first so that the read
  // finds the row.
  json storedAndRead(const std::string& type, const json& answer) {
    loop.await(LocalDbService::instance().area<LocalPurchases>().upsertPurchaseCacheRecord(type, answer));
    return *loop.await(
        LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecord(type, answer.at("id").get<std::int64_t>()));
  }
};

TEST_F(PurchaseCacheRecordsTest, ACachedRowReadsAsTheAnswerItWasStoredFrom) {
  const json answer = receiptAnswer();
  const GoodsReceipt fromServer = GoodsReceipt::fromJson(answer);
  const GoodsReceipt fromCache = GoodsReceipt::fromJson(storedAndRead("goods_receipt", answer));
  EXPECT_EQ(fromCache, fromServer);
  // The written forms are compared as well, because equality leaves some fields out.
  EXPECT_EQ(fromCache.toJson(), fromServer.toJson());

  // A receipt without a date must still lack one after the cache. If the row stored the time shown
  // in its place, it would read back as a real receipt date.
  const json undated = {{"id", 82}, {"receipt_number", "GRN-0082"}, {"warehouse", 3}, {"status", "received"}};
  const GoodsReceipt cachedUndated = GoodsReceipt::fromJson(storedAndRead("goods_receipt", undated));
  EXPECT_FALSE(cachedUndated.toJson().contains("receipt_date"));

  // Suppliers are compared by their written form, which has no created_at, so that date is not
  // covered by this check.
  const json supplier = {{"id", 7}, {"name", "Acme Mills"}, {"is_preferred", true}, {"supplier_type", "importer"},
                         {"created_at", "2025-01-02T08:00:00Z"}, {"credit_limit", 500}};
  EXPECT_EQ(Supplier::fromJson(storedAndRead("supplier", supplier)).toJson(), Supplier::fromJson(supplier).toJson());

  const json bill = {{"id", 4}, {"invoice_number", "INV-4"}, {"supplier", 7}, {"total_amount", 900}, {"amount_due", 400},
                     {"status", "partial"}, {"due_date", "2025-04-01T00:00:00Z"}};
  EXPECT_EQ(SupplierInvoice::fromJson(storedAndRead("supplier_invoice", bill)).toJson(),
            SupplierInvoice::fromJson(bill).toJson());
}

}  // namespace
