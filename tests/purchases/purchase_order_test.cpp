// The purchase order record read from answers and stored copies, and the rules that make every purchasing
// record uniform before the cache stores it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/repositories/modules/purchases_repository.hpp"

namespace {

using json = nlohmann::json;

// True when the time was filled in from the clock during the read: from zero up to just under five
// seconds old. A time ahead of the clock gives a negative gap and fails, so a stray future date is
// not taken for a fresh stamp.
bool isAboutNow(Timestamp t) {
  const auto gap = currentTimestamp() - t;
  return gap >= std::chrono::microseconds(0) && gap < std::chrono::seconds(5);
}

TEST(PurchaseOrderRecord, ReadsEachMemberByItsRule) {
  // Nearly every member here arrives in an awkward form, so one read shows the conversion or
  // fallback for each. Changing a value in this text changes which fallback the expectations below
  // pin down.
  const PurchaseOrder order = PurchaseOrder::fromJson(json::parse(R"({
      "id": 12, "po_number": null, "supplier": "17", "supplier_name": "Acme Mills", "status": "partial",
      "urgency": "URGENT", "order_date": "", "expected_delivery_date": "2025-03-07",
      "actual_delivery_date": "", "total_amount": " 1250.5 ", "subtotal": "1,250.00", "notes": "",
      "internal_notes": "  ", "warehouse": 3.9, "items": {"not": "a list"},
      "item_preview": ["Flour", 4, "Salt"], "item_preview_count": 3})"));
  EXPECT_EQ(order.id, 12);
  EXPECT_EQ(order.poNumber, "");
  EXPECT_EQ(order.supplier, 17);
  EXPECT_EQ(order.status, PurchaseOrderStatus::partial);
  EXPECT_EQ(purchaseOrderStatusTable.label(order.status), "Partially Received");
  EXPECT_EQ(order.urgency, PurchaseOrderUrgency::normal);
  // An empty order date is filled with the moment of reading, and the Sent flag stays false so
  // that later code can tell a filled-in date from one the answer carried.
  EXPECT_TRUE(isAboutNow(order.orderDate));
  EXPECT_FALSE(order.orderDateSent);
  EXPECT_TRUE(order.expectedDeliveryDateSent);
  // Unlike the order date, the actual delivery date stays empty when the text is empty; no time
  // stands in for it.
  EXPECT_FALSE(order.actualDeliveryDate);
  EXPECT_EQ(order.totalAmount, 1250.5);
  // Blanks around a number are accepted, as in the total above, but a thousands comma makes the
  // text unreadable and the amount becomes 0, not 1250 and not 1.
  EXPECT_EQ(order.subtotal, 0);
  EXPECT_FALSE(order.notes);
  // Only a zero-length text counts as no note. Two spaces are kept as they came, so text members
  // are not trimmed before that check.
  EXPECT_EQ(order.internalNotes, "  ");
  EXPECT_EQ(order.warehouse, 3);
  EXPECT_TRUE(order.items.empty());
  // Entries that are not text are dropped from the preview, while the count keeps the 3 from the
  // answer. The two may therefore differ, and the count must not be worked out from the list.
  EXPECT_EQ(order.itemPreview, (std::vector<std::string>{"Flour", "Salt"}));
  EXPECT_EQ(order.previewNames(), order.itemPreview);
  EXPECT_EQ(order.itemPreviewCount, 3);

  struct SupplierCase {
    json value;
    std::int64_t supplier;
  };
  // The record reads numbers and numeric text, cutting 17.9 to 17, but does not look inside a
  // nested supplier: {"id": 7} gives 0. PurchasesRepository::normalizeRecord is what turns such an
  // object into its id, so it has to run before the record is read.
  for (const auto& c : {SupplierCase{17, 17}, SupplierCase{17.9, 17}, SupplierCase{{{"id", 7}}, 0},
                        SupplierCase{"PENDING", 0}, SupplierCase{nullptr, 0}}) {
    EXPECT_EQ(PurchaseOrder::fromJson({{"supplier", c.value}}).supplier, c.supplier) << c.value;
  }
  EXPECT_EQ(PurchaseOrder::fromJson({{"status", "PENDING"}}).status, PurchaseOrderStatus::draft);

  // Bad members fall back quietly, but a body that is not an object throws, with the type it got
  // in the message. A single order line is more lenient: a plain text in its place gives a default
  // item.
  try {
    PurchaseOrder::fromJson(json::array());
    ADD_FAILURE() << "a list was read as an order";
  } catch (const JsonReadError& error) {
    EXPECT_STREQ(error.what(), "PurchaseOrder.fromJson: expected a JSON object, got array");
  }
}

TEST(PurchaseOrderRecord, LinesPacksAndReceivingPolicies) {
  struct PackCase {
    json line;
    double unitsPerItem;
    bool inPack;
  };
  // A line counts as a pack only with both a unit label and a size above one. Label and 12 is a
  // pack; a label with size 1, or a size of 6 without a label, is not.
  const PackCase packs[] = {
      {{{"unit_label", "Box"}}, 1, false},
      {{{"unit_label", "Box"}, {"units_per_item", nullptr}}, 1, false},
      {{{"unit_label", "Box"}, {"units_per_item", "12"}}, 12, true},
      // An unreadable pack size is one base unit, never a pack of 0.
      {{{"unit_label", "Box"}, {"units_per_item", "a dozen"}}, 1, false},
      {{{"units_per_item", 6}}, 6, false},
  };
  for (const auto& c : packs) {
    const auto item = PurchaseOrderItem::fromJson(c.line);
    EXPECT_EQ(item.unitsPerItem, c.unitsPerItem) << c.line;
    EXPECT_EQ(item.inPack(), c.inPack) << c.line;
  }
  // The remaining quantity stops at zero when more arrived than was ordered: 10 - 12 gives 0
  // rather than -2, while 10 - 4 gives 6.
  EXPECT_EQ(PurchaseOrderItem::fromJson({{"quantity", 10}, {"quantity_received", 12}}).remainingQuantity(), 0);
  EXPECT_EQ(PurchaseOrderItem::fromJson({{"quantity", "10"}, {"quantity_received", 4}}).remainingQuantity(), 6);
  EXPECT_EQ(PurchaseOrderItem::fromJson("line"), PurchaseOrderItem{});

  struct PolicyCase {
    json line;
    std::string mode;
    bool requiresAllocation;
    std::string title;
  };
  // A policy object with content decides the mode; an empty object or a plain text is passed over
  // and the batch tracking flag decides instead. Members missing from the object are filled one by
  // one: with only mode "standard" sent, allocation still follows the tracking flag and is true,
  // while the title follows the mode. The flag itself accepts 1, true and "TRUE", but not "yes".
  const PolicyCase policies[] = {
      {{{"requires_batch_tracking", 1}, {"receiving_requirements_label", ""}}, "traceable_lot", true, "Batch splits"},
      {{{"requires_batch_tracking", "yes"}}, "standard", false, "Standard receiving"},
      {{{"requires_batch_tracking", "TRUE"}, {"receiving_requirements_label", "Lots and expiry"}}, "traceable_lot", true,
       "Lots and expiry"},
      {{{"receiving_policy", json::object()}, {"requires_batch_tracking", true}}, "traceable_lot", true, "Batch splits"},
      {{{"receiving_policy", {{"mode", "standard"}}}, {"requires_batch_tracking", true}}, "standard", true,
       "Standard receiving"},
      {{{"receiving_policy", {{"mode", "traceable_lot"}, {"requires_allocation", 0}, {"title", "Lots"}}}},
       "traceable_lot", false, "Lots"},
      {{{"receiving_policy", "traceable"}}, "standard", false, "Standard receiving"},
  };
  for (const auto& c : policies) {
    const auto policy = PurchaseOrderItem::fromJson(c.line).receivingPolicy;
    EXPECT_EQ(policy.mode, c.mode) << c.line;
    EXPECT_EQ(policy.requiresAllocation, c.requiresAllocation) << c.line;
    EXPECT_EQ(policy.title, c.title) << c.line;
  }
  const auto traceable = PurchaseOrderItem::fromJson({{"requires_batch_tracking", true}, {"requires_expiry_date", true}});
  EXPECT_EQ(traceable.receivingPolicy.allocationType, "lot");
  EXPECT_TRUE(traceable.receivingPolicy.requiresLotNumber);
  EXPECT_TRUE(traceable.receivingPolicy.requiresExpiryDate);
  // Expiry counts only together with batch tracking; on its own the flag leaves the derived policy
  // without an expiry requirement.
  EXPECT_FALSE(PurchaseOrderItem::fromJson({{"requires_expiry_date", true}}).receivingPolicy.requiresExpiryDate);

  struct NameCase {
    json line;
    std::string name;
  };
  // The variant is trimmed and joined with a dash, unless it is blank or the product name already
  // carries it in any letter case, which keeps "Flour 5 KG" from becoming "Flour 5 KG - 5 kg".
  for (const auto& c : {NameCase{{{"product_name", "Flour"}, {"variant_name", " 5 kg "}}, "Flour - 5 kg"},
                        NameCase{{{"product_name", "Flour 5 KG"}, {"variant_name", "5 kg"}}, "Flour 5 KG"},
                        NameCase{{{"product_name", "Flour"}, {"variant_name", "  "}}, "Flour"}}) {
    EXPECT_EQ(PurchaseOrderItem::fromJson(c.line).itemName(), c.name) << c.line;
  }
}

TEST(PurchaseOrderRecord, WritesItsFormAndLeavesOutMadeUpDates) {
  const json answer = json::parse(R"({
      "id": 5, "po_number": "PO-5", "supplier": 7, "supplier_name": "Acme", "supplier_code": "AC",
      "order_date": "2025-03-07T10:30:00", "status": "ordered", "urgency": "critical", "total_amount": 90,
      "confirmed_by_name": "Jo", "item_preview": ["Flour"], "created_at": "2025-03-07T10:30:00Z",
      "items": [{"id": 1, "product": 4, "product_name": "Flour", "quantity": 3, "unit_cost": 30, "notes": "",
                 "supplier_sku": "F-1", "unit": 2, "line_total": 90}]})");
  const PurchaseOrder order = PurchaseOrder::fromJson(answer);
  const json written = order.toJson();
  // The order date is written as a bare day and loses its 10:30, whereas created_at keeps its time
  // and gains milliseconds.
  EXPECT_EQ(written["order_date"], "2025-03-07");
  // Times the answer did not carry are not written as the moment of reading.
  EXPECT_FALSE(written.contains("expected_delivery_date"));
  EXPECT_FALSE(written.contains("updated_at"));
  EXPECT_EQ(written["created_at"], "2025-03-07T10:30:00.000Z");
  EXPECT_EQ(written["status"], "ordered");
  EXPECT_EQ(written["urgency"], "critical");
  EXPECT_FALSE(written.contains("confirmed_by_name"));
  EXPECT_FALSE(written.contains("warehouse"));
  // An absent preview count is written as null, while an absent warehouse is left out. Since the
  // written object is const, indexing a key it lacks is undefined in nlohmann::json, so absent
  // keys are tested with contains.
  EXPECT_TRUE(written["item_preview_count"].is_null());
  // The whole list is compared, so an extra key would fail. Names, the line total and the empty
  // note are left out, and discount and tax appear as 0 although the answer had neither.
  EXPECT_EQ(written["items"], json::parse(R"([{"id": 1, "product": 4, "quantity": 3.0, "unit": 2, "unit_cost": 30.0,
                                              "discount_percent": 0.0, "tax_rate": 0.0, "supplier_sku": "F-1"}])"));
  // The two reads happen at different moments, so equality must not hang on a time stamped while
  // reading.
  EXPECT_EQ(PurchaseOrder::fromJson(answer), order);
  EXPECT_EQ(order.toString(), "PurchaseOrder(id: 5, po: PO-5, supplier: 7 \"Acme\", status: ordered, total: 90.0, items: 1)");
  EXPECT_EQ(order.items[0].toString(), "PurchaseOrderItem(id: 1, product: 4 \"Flour\", qty: 3.0, cost: 30.0, received: 0.0)");
  EXPECT_EQ(toString(order.status), "PurchaseOrderStatus.ordered");

  // A list row: no lines, its preview written.
  const json listRow = PurchaseOrder::fromJson({{"id", 6}, {"item_preview", {"Salt"}}, {"item_preview_count", 2}}).toJson();
  EXPECT_EQ(listRow["items"], json::array());
  EXPECT_EQ(listRow["item_preview"], json::array({"Salt"}));
  EXPECT_EQ(listRow["item_preview_count"], 2);
}

// Counted in local calendar days: due yesterday is overdue, due earlier today is not.
TEST(PurchaseOrderRecord, OverdueOnlyWithARealExpectedDate) {
  // A fixed moment without a zone, like the dates in the cases, so both sides are read alike and
  // the result does not depend on the day the test runs.
  const Timestamp now = *parseIsoTimestamp("2025-03-10T12:00:00");
  struct Case {
    json answer;
    bool overdue;
  };
  // Yesterday at 23:59:59 is only about twelve hours before now yet overdue, because days are
  // compared, not hours. Received, cancelled and rejected orders are not overdue however old the
  // date, and neither is an order whose date is missing or unreadable.
  const Case cases[] = {
      {{{"status", "partial"}, {"expected_delivery_date", "2025-03-09"}}, true},
      {{{"status", "ordered"}, {"expected_delivery_date", "2025-03-09T23:59:59"}}, true},
      {{{"status", "ordered"}, {"expected_delivery_date", "2025-03-10"}}, false},
      {{{"status", "draft"}, {"expected_delivery_date", "2025-03-10T08:00:00"}}, false},
      {{{"status", "ordered"}, {"expected_delivery_date", "2025-03-11"}}, false},
      {{{"status", "received"}, {"expected_delivery_date", "2025-03-09"}}, false},
      {{{"status", "cancelled"}, {"expected_delivery_date", "2025-03-09"}}, false},
      {{{"status", "rejected"}, {"expected_delivery_date", "2025-03-01"}}, false},
      {{{"status", "ordered"}}, false},
      {{{"status", "ordered"}, {"expected_delivery_date", "soon"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PurchaseOrder::fromJson(c.answer).isOverdueAt(now), c.overdue) << c.answer;
  // This call uses the real clock, so only an order without a date gives the same answer on any
  // day.
  EXPECT_FALSE(PurchaseOrder::fromJson({{"status", "ordered"}}).isOverdue());
}

// ---- one record per answer, and the record made uniform ----

TEST(PurchaseRecordObject, TakesTheRecordNeverARelatedOne) {
  struct Case {
    const char* name;
    const char* type;
    json body;
    json record;
  };
  const json order{{"id", 5}, {"po_number", "PO-5"}, {"supplier", {{"id", 9}, {"name", "Acme"}}}};
  // A wrapper is opened only under the record's own kind or a general key such as data. A nested
  // supplier with an id must not be taken for the order, even when the order has no id itself, and
  // a plain number under purchase_order is a reference, not a wrapper. A list gives an empty
  // object instead of an error.
  const Case cases[] = {
      {"bare order with a nested supplier", "purchase_order", order, order},
      {"wrapped under its own kind", "purchase_order", {{"purchase_order", order}, {"message", "Saved"}}, order},
      {"wrapped under data", "purchase_order", {{"data", order}}, order},
      {"nested supplier and no id", "purchase_order", {{"po_number", "PO-6"}, {"supplier", {{"id", 9}}}},
       {{"po_number", "PO-6"}, {"supplier", {{"id", 9}}}}},
      {"references as plain ids", "goods_receipt", {{"id", 3}, {"purchase_order", 5}, {"supplier", 9}},
       {{"id", 3}, {"purchase_order", 5}, {"supplier", 9}}},
      {"receipt under receipt", "goods_receipt", {{"receipt", {{"id", 3}}}}, {{"id", 3}}},
      {"not an object", "supplier", json::array({1}), json::object()},
  };
  for (const auto& c : cases) EXPECT_EQ(PurchasesRepository::recordObject(c.body, c.type), c.record) << c.name;
}

TEST(PurchaseRecordNormalisation, ReferencesLinesAndTotals) {
  const json order = PurchasesRepository::normalizeRecord("purchase_order", json::parse(R"({
      "id": "40", "supplier": {"id": 7, "name": "Acme"}, "warehouse_id": "3", "shipping_cost": "5", "tax_amount": 2,
      "discount_amount": 1, "updated_at": null,
      "items": [{"product": {"id": 4}, "quantity": 2, "unit_cost": "10", "discount_amount": 1, "tax_amount": 0.5,
                 "line_total": null},
                {"product_id": "8", "product": 9, "quantity": 3, "unit_cost": 4, "line_total": 0},
                "not a line"]})"));
  EXPECT_EQ(order["id"], 40);
  EXPECT_EQ(order["supplier"], 7);
  EXPECT_EQ(order["warehouse"], 3);
  EXPECT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["product"], 4);
  // A null line total is worked out from the parts: 2 × 10 - 1 + 0.5 = 19.5. The second line's
  // sent 0 is kept as it is.
  EXPECT_EQ(order["items"][0]["line_total"], 19.5);
  // When both are present, product_id wins over product, so 8 is used and not 9.
  EXPECT_EQ(order["items"][1]["product"], 8);
  EXPECT_EQ(order["items"][1]["line_total"], 0.0);
  // The order's subtotal costs the line whose total is 0 from its parts.
  EXPECT_EQ(order["subtotal"], 19.5 + 12);
  // Subtotal 31.5 plus shipping 5 plus tax 2 less discount 1 gives 37.5.
  EXPECT_EQ(order["total_amount"], 19.5 + 12 + 5 + 2 - 1);
  EXPECT_EQ(order["po_number"], "PO-OFF-40");
  EXPECT_EQ(order["status"], "draft");
  // A missing expected date is not invented, since that could make an order look overdue; a null
  // updated_at is filled with a time.
  EXPECT_FALSE(order.contains("expected_delivery_date"));
  EXPECT_TRUE(order["updated_at"].is_string());

  EXPECT_EQ(PurchasesRepository::normalizeRecord("purchase_order", {{"id", 1}, {"supplier_id", "12"}, {"supplier", {{"id", 7}}}})["supplier"], 12);
  // A list row without lines stays without, so the stored copy keeps its lines.
  EXPECT_FALSE(PurchasesRepository::normalizeRecord("purchase_order", {{"id", 1}}).contains("items"));

  const json receipt = PurchasesRepository::normalizeRecord("goods_receipt", json::parse(R"({"id": 2,
      "items": [{"product": 4, "quantity_received": 10, "quantity_damaged": 2, "apply_price_update": "yes",
                 "selling_price": "3.5"},
                {"product": 5, "quantity_received": 4, "quantity_accepted": null, "apply_price_update": true}]})"));
  // Accepted is received less damaged, 10 - 2 = 8, when the line gives no figure. A null counts as
  // none given, so the second line gets 4 - 0 = 4.
  EXPECT_EQ(receipt["items"][0]["quantity_accepted"], 8.0);
  EXPECT_EQ(receipt["items"][0]["apply_price_update"], false);
  EXPECT_EQ(receipt["items"][0]["selling_price"], 3.5);
  EXPECT_FALSE(receipt["items"][0].contains("wholesale_price"));
  EXPECT_EQ(receipt["items"][1]["quantity_accepted"], 4.0);
  EXPECT_EQ(receipt["items"][1]["apply_price_update"], true);
  EXPECT_EQ(receipt["receipt_number"], "GRN-OFF-2");

  struct InvoiceCase {
    json invoice;
    std::string status;
    double total, due;
  };
  // The amount due is total less paid and stops at zero, so 120 paid on 100 leaves 0, not -20.
  // Without a status, nothing due reads as paid and the rest as pending. A missing total is built
  // from subtotal and tax, 80 + 20 = 100.
  for (const auto& c : {InvoiceCase{{{"id", 3}, {"total_amount", 100}, {"amount_paid", 100}}, "paid", 100, 0},
                        InvoiceCase{{{"id", 3}, {"total_amount", 100}, {"amount_paid", 120}}, "paid", 100, 0},
                        InvoiceCase{{{"id", 3}, {"subtotal", 80}, {"tax_amount", 20}}, "pending", 100, 100}}) {
    const json invoice = PurchasesRepository::normalizeRecord("supplier_invoice", c.invoice);
    EXPECT_EQ(invoice["status"], c.status) << c.invoice;
    EXPECT_EQ(invoice["total_amount"], c.total) << c.invoice;
    EXPECT_EQ(invoice["amount_due"], c.due) << c.invoice;
  }

  const json request = PurchasesRepository::normalizeRecord("request_for_quotation",
                                                            {{"id", 9}, {"status", "quotes_received"}, {"supplier_ids", {1, 2, 3}}});
  EXPECT_EQ(request["supplier_count"], 3);
  EXPECT_EQ(request["status_display"], "Quotes Received");
  // Only the first letter of each word is raised and the rest is left alone, so capitals survive.
  // Outer blanks go, and a run of underscores becomes one space.
  EXPECT_EQ(PurchasesRepository::titleCase("PENDING"), "PENDING");
  EXPECT_EQ(PurchasesRepository::titleCase(" awaiting__quotes "), "Awaiting Quotes");
}

TEST(PurchaseRecordNormalisation, ServerRowsNeedAnIdOfTheirOwn) {
  // Made on the device: a temporary id, and the numbers end in its digits.
  const json offline = PurchasesRepository::normalizeRecord("purchase_order", {{"supplier", 7}});
  const std::int64_t id = offline["id"].get<std::int64_t>();
  // Temporary ids are negative, which keeps them apart from server ids. The order number uses the
  // digits without the sign, so an id of -25 would give PO-OFF-25.
  EXPECT_LT(id, 0);
  EXPECT_EQ(offline["po_number"], "PO-OFF-" + std::to_string(-id));
  // From the server: a row without an id is passed over, never stored under a made-up one.
  for (const json& row : {json{{"po_number", "PO-1"}}, json{{"id", nullptr}}, json{{"id", "x"}}, json{{"id", -4}}}) {
    // Missing, null, unreadable and negative ids all give an empty result, so callers must check
    // it before use. Numeric text such as "8" still counts as an id.
    EXPECT_FALSE(PurchasesRepository::serverRecord("purchase_order", row)) << row;
  }
  EXPECT_EQ((*PurchasesRepository::serverRecord("purchase_order", {{"id", "8"}}))["id"], 8);
}

}  // namespace
