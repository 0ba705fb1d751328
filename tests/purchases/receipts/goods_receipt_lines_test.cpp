// The goods receipt form's rules without a screen: the checks before saving (in their order), the request
// body of order, direct and split lines, the lines taken from an order and from a receipt being corrected,
// a single split following its line, the draft's tolerant readers and its document, restored lines against
// the order as it reads now, the cost badge against the supplier's last cost, the direct line dialog, and
// the warehouse's product pages merged into one list.
#include <gtest/gtest.h>

#include "screens/purchases/goods_receipt_lines.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The function's own name hides the chrono type in this namespace, so day needs its full name
// where year and month do not.
Date day(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, std::chrono::day{d}}; }

// Of 10 ordered, 6 are still expected, so a received quantity of 8 is an over-delivery. What is
// accepted is the received quantity less damaged and rejected. The line asks for no batch splits
// unless a policy is set on it.
ReceiptLine orderLine(double received, double damaged = 0, double rejected = 0) {
  ReceiptLine line;
  line.poItemId = 91;
  line.productId = 12;
  line.productName = "Soda";
  line.orderedQuantity = 10;
  line.remainingQuantity = 6;
  line.quantityReceived = received;
  line.quantityDamaged = damaged;
  line.quantityRejected = rejected;
  return line;
}

// The splits are taken as given and may disagree with the received quantity, which is what several
// checks below need. The default policy asks for a batch number but not for an expiry date.
ReceiptLine splitLine(double received, std::vector<BatchAllocation> splits, ReceivingPolicy policy = traceableReceivingPolicy()) {
  ReceiptLine line = orderLine(received);
  line.receivingPolicy = policy;
  line.batchAllocations = std::move(splits);
  return line;
}

// This header passes its own checks, so a case that uses it can fail only on its lines.
const ReceiptHeader kOrderHeader{.mode = ReceiptMode::purchaseOrder, .purchaseOrderId = 9, .warehouseId = 2};

// The ids match kOrderHeader: order 9 for warehouse 2.
PurchaseOrder orderOf(json items) {
  return PurchaseOrder::fromJson(json{{"id", 9}, {"po_number", "PO-9"}, {"supplier", 4}, {"warehouse", 2}, {"status", "partial"},
                                      {"items", std::move(items)}});
}

TEST(GoodsReceiptChecks, TheFirstFailingCheckStopsTheSave) {
  ReceivingPolicy expiring = traceableReceivingPolicy();
  expiring.requiresExpiryDate = true;
  ReceiptLine rejectedWithoutReason = orderLine(5, 0, 1);
  ReceiptLine wrongDates = orderLine(5);
  wrongDates.manufactureDate = day(2026, 5, 2);
  wrongDates.expiryDate = day(2026, 5, 1);
  // A copy of the line with the wrong dates, its manufacture date moved back to the expiry day, 1
  // May.
  ReceiptLine sameDay = wrongDates;
  sameDay.manufactureDate = day(2026, 5, 1);
  ReceiptLine wrongDatesNothingAccepted = wrongDates;
  // All 5 received are damaged, so nothing is accepted and the dates no longer matter.
  wrongDatesNothingAccepted.quantityDamaged = 5;
  struct Case {
    const char* name;
    ReceiptHeader header;
    std::vector<ReceiptLine> lines;
    std::optional<std::string> message;
  };
  // The header is judged before the lines. Splits may differ from the accepted quantity by up to
  // 0.001: 9.9995 against 10 passes and 9.998 does not. Negative splits are not counted, so 10 and
  // −2 make 10 and fail against 8. Receiving 8 where 6 remain is allowed, and a line that accepts
  // nothing needs neither splits nor sensible dates.
  const std::vector<Case> cases{
      {"no order chosen", ReceiptHeader{.warehouseId = 2}, {orderLine(5)}, "Please select a purchase order."},
      {"direct without supplier", ReceiptHeader{.mode = ReceiptMode::direct, .warehouseId = 2}, {orderLine(5)}, "Please select a supplier."},
      {"no warehouse", ReceiptHeader{.purchaseOrderId = 9}, {orderLine(5)}, "Please select a warehouse."},
      {"no lines", kOrderHeader, {}, "No items to receive."},
      {"nothing received", kOrderHeader, {orderLine(0)}, "Enter a received quantity for Soda."},
      {"more damaged and rejected than received", kOrderHeader, {orderLine(5, 2, 4)}, "Check damaged/rejected quantity for Soda."},
      {"negative damaged", kOrderHeader, {orderLine(5, -1, 0)}, "Check damaged/rejected quantity for Soda."},
      {"rejected without reason", kOrderHeader, {rejectedWithoutReason}, "Select a reject reason for Soda."},
      {"everything damaged or rejected passes", kOrderHeader, {[] { auto l = orderLine(5, 2, 3); l.rejectReason = "other"; return l; }()},
       std::nullopt},
      {"more than remaining passes", kOrderHeader, {orderLine(8)}, std::nullopt},
      {"made after it expires", kOrderHeader, {wrongDates}, "Manufacture date cannot be after expiry date for Soda."},
      {"made the day it expires", kOrderHeader, {sameDay}, std::nullopt},
      {"wrong dates on a line accepting nothing", kOrderHeader, {wrongDatesNothingAccepted}, std::nullopt},
      {"no split above 0", kOrderHeader, {splitLine(10, {BatchAllocation{.quantity = 0}})}, "Add at least one batch split for Soda."},
      {"splits within 0.001", kOrderHeader, {splitLine(10, {{.batchNumber = "A", .quantity = 9.9995}})}, std::nullopt},
      {"splits short by 0.002", kOrderHeader, {splitLine(10, {{.batchNumber = "A", .quantity = 9.998}})},
       "Allocation quantities for Soda must equal the accepted quantity (10)."},
      {"negative splits are left out of the sum", kOrderHeader,
       {splitLine(8, {{.batchNumber = "A", .quantity = 10}, {.batchNumber = "B", .quantity = -2}})},
       "Allocation quantities for Soda must equal the accepted quantity (8)."},
      {"blank batch number", kOrderHeader, {splitLine(10, {{.batchNumber = "  ", .quantity = 10}})}, "Enter a batch number for Soda."},
      {"an empty split without batch is ignored", kOrderHeader,
       {splitLine(10, {{.batchNumber = "A", .quantity = 10}, {.batchNumber = "", .quantity = 0}})}, std::nullopt},
      {"required expiry missing", kOrderHeader, {splitLine(10, {{.batchNumber = "A", .quantity = 10}}, expiring)},
       "Select an expiry date for Soda."},
      {"split accepting nothing needs no split", kOrderHeader, {[] { auto l = splitLine(4, {}); l.quantityDamaged = 4; return l; }()},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No value means the receipt may be saved; otherwise the text is the message for the first
    // problem found.
    EXPECT_EQ(validateReceipt(c.header, c.lines), c.message);
  }
}

TEST(GoodsReceiptBody, OrderDirectAndSplitLinesSendWhatTheyOwn) {
  ReceiptLine fromOrder = orderLine(8);
  // The cost of an order line is not sent; the expected body has no unit_cost for it.
  fromOrder.unitCost = 120;
  fromOrder.batchNumber = "B 1";
  fromOrder.expiryDate = day(2027, 1, 31);
  // Without a poItemId the line counts as direct, even under an order's header: it sends its
  // product and its prices instead of an order line id.
  ReceiptLine direct;
  direct.productId = 30;
  direct.productName = "Gloves";
  direct.quantityReceived = 4;
  direct.quantityRejected = 1;
  direct.rejectReason = "quality_issue";
  direct.unitCost = 2.5;
  direct.sellingPrice = 4;
  // The first batch number is trimmed and the empty third split is left out. An expiry date or
  // location that is not set leaves its key out of the split.
  ReceiptLine split = splitLine(10, {{.batchNumber = " L-1 ", .quantity = 6, .expiryDate = day(2027, 2, 1), .stockLocationId = 5},
                                     {.batchNumber = "L-2", .quantity = 4},
                                     {.batchNumber = "", .quantity = 0}});
  // Once a line is split, its own batch number is not sent, because each split carries one.
  split.batchNumber = "ignored";
  ReceiptHeader header = kOrderHeader;
  header.deliveryNoteNumber = "DN-1";
  // The whole body is compared, so additional keys fail too. Empty header texts are sent as "",
  // while an unset reject reason leaves its key out. The selling price alone does not bring
  // apply_price_update with it.
  EXPECT_EQ(receiptBody(header, {fromOrder, direct, split}), json::parse(R"({
    "purchase_order_id": 9, "warehouse_id": 2, "delivery_note_number": "DN-1", "bill_of_lading": "", "carrier_name": "",
    "tracking_number": "", "notes": "",
    "items": [
      {"quantity_received": 8.0, "quantity_damaged": 0.0, "quantity_rejected": 0.0, "po_item_id": 91, "batch_number": "B 1",
       "expiry_date": "2027-01-31"},
      {"quantity_received": 4.0, "quantity_damaged": 0.0, "quantity_rejected": 1.0, "reject_reason": "quality_issue", "product_id": 30,
       "unit_cost": 2.5, "selling_price": 4.0},
      {"quantity_received": 10.0, "quantity_damaged": 0.0, "quantity_rejected": 0.0, "po_item_id": 91, "batch_allocations": [
        {"quantity_received": 6.0, "quantity_damaged": 0, "batch_number": "L-1", "expiry_date": "2027-02-01", "stock_location_id": 5},
        {"quantity_received": 4.0, "quantity_damaged": 0, "batch_number": "L-2"}]}]})"));
  // The order id is left over in the header, but in direct mode the supplier is sent and the order
  // is not.
  ReceiptHeader directHeader{.mode = ReceiptMode::direct, .purchaseOrderId = 9, .supplierId = 4, .warehouseId = 2};
  direct.variantId = 3;
  direct.applyPriceUpdate = true;
  const json body = receiptBody(directHeader, {direct});
  EXPECT_FALSE(body.contains("purchase_order_id"));
  EXPECT_EQ(body["supplier_id"], 4);
  EXPECT_EQ(body["items"][0]["variant_id"], 3);
  EXPECT_EQ(body["items"][0]["apply_price_update"], true);
}

TEST(GoodsReceiptLines, AnOrderGivesItsOpenLinesAndACorrectionItsOwn) {
  const PurchaseOrder order = orderOf(json::array(
      {{{"id", 91}, {"product", 12}, {"product_name", "Soda"}, {"quantity", 10}, {"quantity_received", 4}, {"unit_cost", 120},
        {"unit_label", "Crate"}, {"units_per_item", 12},
        {"receiving_policy", {{"mode", "traceable_lot"}, {"requires_allocation", true}, {"requires_lot_number", true}, {"requires_expiry_date", true}}}},
       {{"id", 92}, {"product", 13}, {"product_name", "Juice"}, {"quantity", 5}, {"quantity_received", 5}, {"unit_cost", 3}}}));
  const std::vector<ReceiptLine> lines = receiptLinesFromOrder(order);
  // Juice was received in full, 5 of 5, so only Soda is still open. ASSERT stops the test here
  // because the lines are indexed below.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].poItemId, 91);
  // The form starts with all that is still expected, 10 − 4 = 6, as received. The policy asks for
  // allocation, so one split of the same 6 is there from the start.
  EXPECT_DOUBLE_EQ(lines[0].quantityReceived, 6);
  EXPECT_DOUBLE_EQ(lines[0].remainingQuantity, 6);
  EXPECT_DOUBLE_EQ(lines[0].shortQuantity(), 0);
  ASSERT_EQ(lines[0].batchAllocations.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].batchAllocations[0].quantity, 6);
  // A required expiry date is left for the user to enter, and the save asks for it.
  EXPECT_FALSE(lines[0].batchAllocations[0].expiryDate);
  ReceiptLine named = lines[0];
  // The batch number is filled in so that the missing expiry date is all that is left to report.
  named.batchAllocations[0].batchNumber = "L-1";
  EXPECT_EQ(validateReceipt(kOrderHeader, {named}), "Select an expiry date for Soda.");
  // The unit and its size are read from the order's line: one Crate holds 12.
  EXPECT_DOUBLE_EQ(receiptUnitsPer(lines[0], order), 12);
  EXPECT_EQ(receiptUnitName(lines[0], order), "Crate");

  const GoodsReceipt receipt = GoodsReceipt::fromJson(json{
      {"id", 701}, {"purchase_order", 9}, {"warehouse", 2},
      {"items", {{{"product", 12}, {"product_name", "Soda"}, {"quantity_received", 5}, {"quantity_damaged", 1}, {"quantity_accepted", 4},
                  {"unit_cost", 120}},
                 {{"product", 40}, {"product_name", "Straws"}, {"quantity_received", 3}, {"quantity_accepted", 3}, {"unit_cost", 1}}}}});
  PurchaseOrder received = orderOf(json::array({{{"id", 91}, {"product", 12}, {"quantity", 10}, {"quantity_received", 10}}}));
  const std::vector<ReceiptLine> corrected = receiptLinesForCorrection(receipt, received);
  ASSERT_EQ(corrected.size(), 2u);
  EXPECT_EQ(corrected[0].poItemId, 91);
  // The order's 10 received already include the 4 this receipt accepted. Without them 10 − 4 = 6
  // came earlier, which leaves 10 − 6 = 4 for the correction; the damaged one is not counted.
  EXPECT_DOUBLE_EQ(corrected[0].previouslyReceived, 6);
  EXPECT_DOUBLE_EQ(corrected[0].remainingQuantity, 4);
  EXPECT_TRUE(corrected[0].batchAllocations.empty());
  // Straws are not on the order, so the line stays without an order line and its remaining
  // quantity is the receipt's own 3.
  EXPECT_FALSE(corrected[1].poItemId);
  EXPECT_DOUBLE_EQ(corrected[1].remainingQuantity, 3);
  EXPECT_FALSE(corrected[1].receivingPolicy.requiresAllocation);
}

TEST(GoodsReceiptLines, OneSplitFollowsItsLineAndAddedSplitsTakeWhatIsLeft) {
  // A single split always carries the accepted quantity: 12 received gives 12, then 3 damaged
  // leaves 9. With 2 received and 3 still damaged the result would be −1, and the split stops at
  // 0. Each with… call returns a changed copy, so its result has to be assigned.
  ReceiptLine line = splitLine(10, {{.quantity = 10}});
  line = line.withReceived(12);
  EXPECT_DOUBLE_EQ(line.batchAllocations[0].quantity, 12);
  line = line.withDamaged(3);
  EXPECT_DOUBLE_EQ(line.batchAllocations[0].quantity, 9);
  line = line.withReceived(2);
  EXPECT_DOUBLE_EQ(line.batchAllocations[0].quantity, 0);

  // With two splits the form cannot tell which one should change, so both stay as they are. Of the
  // 12 received, 6 + 4 are allocated, and the 2 left over go to the next split that is added.
  ReceiptLine two = splitLine(10, {{.quantity = 6}, {.quantity = 4}}).withReceived(12);
  EXPECT_DOUBLE_EQ(two.batchAllocations[0].quantity, 6);
  EXPECT_DOUBLE_EQ(two.allocationRemaining(), 2);
  EXPECT_FALSE(two.balanced());
  EXPECT_DOUBLE_EQ(two.nextAllocation().quantity, 2);
  EXPECT_DOUBLE_EQ(splitLine(10, {{.quantity = 7.5}}).nextAllocation().quantity, 2.5);
  // When the splits already exceed the line, a new one starts at 0 rather than at 10 − 12 = −2.
  EXPECT_DOUBLE_EQ(splitLine(10, {{.quantity = 12}}).nextAllocation().quantity, 0);

  ReceiptLine rejecting = orderLine(5, 0, 2);
  rejecting.rejectReason = "expired";
  // The reason goes when nothing is rejected any more, and stays while some quantity still is.
  EXPECT_EQ(rejecting.withRejected(0).rejectReason, "");
  EXPECT_EQ(rejecting.withRejected(3).rejectReason, "expired");

  const ReceiptLine located = splitLine(10, {{.quantity = 10, .stockLocationId = 5}}).withoutAllocationLocations();
  EXPECT_FALSE(located.batchAllocations[0].stockLocationId);
}

TEST(GoodsReceiptDraft, ReadersNeverFailOnAWrongType) {
  EXPECT_EQ(draftInt(json("12")), 12);
  // A fraction is cut off, not rounded, so 12.9 gives 12.
  EXPECT_EQ(draftInt(json(12.9)), 12);
  EXPECT_EQ(draftInt(json("x")), std::nullopt);
  EXPECT_EQ(draftInt(json(nullptr)), std::nullopt);
  EXPECT_EQ(draftNullableDouble(json(" 12.5 ")), 12.5);
  EXPECT_EQ(draftNullableDouble(json("")), std::nullopt);
  // draftNumber answers 0 for text that does not read, where draftNullableDouble answers with no
  // value. Fields that may be unset need the second, or a missing price would turn into a price of
  // 0.
  EXPECT_DOUBLE_EQ(draftNumber(json("abc")), 0);
  EXPECT_DOUBLE_EQ(draftNumber(json("12.5")), 12.5);
  // Text is trimmed and compared without regard to case, yet only certain words count: "yes",
  // "true" and "1" do, "Y" does not. Among numbers, 0 is false and 2 is true.
  for (const auto& [value, expected] : std::vector<std::pair<json, bool>>{
           {"yes", true}, {" TRUE ", true}, {"1", true}, {"Y", false}, {2, true}, {0, false}, {nullptr, false}, {true, true}}) {
    EXPECT_EQ(draftBool(value), expected) << value;
  }
  EXPECT_EQ(draftNullableText(json("  ")), std::nullopt);
  // Only the calendar day is taken from the stored text; the midnight after it carries no meaning.
  EXPECT_EQ(draftDate(json("2026-03-04T00:00:00.000")), day(2026, 3, 4));
  EXPECT_EQ(draftDate(json("soon")), std::nullopt);
}

// The stored draft as it is written: its keys in their order, days as local midnight without a zone, unset
// values as null; a line read back from it is the line written.
TEST(GoodsReceiptDraft, TheStoredFormOfALineAndOfTheDocument) {
  ReceiptLine line = splitLine(10, {{.batchNumber = "L-1", .quantity = 9, .expiryDate = day(2027, 1, 2), .stockLocationId = 5}});
  line.productSku = "S-1";
  line.variantName = "Large";
  line.quantityRejected = 1;
  line.rejectReason = "expired";
  line.unitCost = 2.5;
  line.sellingPrice = 4;
  line.applyPriceUpdate = true;
  line.manufactureDate = day(2026, 11, 30);
  // The text itself is compared, so the order of the keys and the form of the numbers count as
  // well: whole quantities are written as 10.0. Changing a key here would leave drafts already
  // stored with names the reader does not look for.
  EXPECT_EQ(line.toDraftJson().dump(),
            R"({"po_item_id":91,"product_id":12,"product_name":"Soda","product_sku":"S-1","variant_id":null,)"
            R"("variant_name":"Large","ordered_quantity":10.0,"previously_received":0.0,"remaining_quantity":6.0,)"
            R"("quantity_received":10.0,"quantity_damaged":0.0,"quantity_rejected":1.0,"reject_reason":"expired",)"
            R"("unit_cost":2.5,"selling_price":4.0,"wholesale_price":null,"apply_price_update":true,"batch_number":"",)"
            R"("manufacture_date":"2026-11-30T00:00:00.000","expiry_date":null,"receiving_policy":{"mode":"traceable_lot",)"
            R"("requires_allocation":true,"allocation_type":"lot","quantity_basis":"accepted","allows_multiple_allocations":true,)"
            R"("requires_lot_number":true,"requires_expiry_date":false,"requires_storage_location":false,"title":"Batch splits",)"
            R"("allocation_label":"Batch split","lot_label":"Batch number","location_label":"Storage location"},)"
            R"("batch_allocations":[{"batch_number":"L-1","quantity":9.0,"manufacture_date":null,)"
            R"("expiry_date":"2027-01-02T00:00:00.000","stock_location_id":5}]})");
  // Plain json sorts its keys when it parses, so the line also has to read back from a different
  // key order.
  EXPECT_EQ(ReceiptLine::fromDraftJson(json::parse(line.toDraftJson().dump())), line);

  ReceiptHeader header = kOrderHeader;
  header.carrierName = "Swift";
  // The last argument is the key of a save already sent; it is stored as idempotency_key and comes
  // back as sentKey.
  const std::string text = encodeReceiptDraft(header, {}, sys_days(day(2026, 12, 1)) + hours(9), std::string("k-1"));
  // ordered_json keeps the keys as written. Plain json would sort them, and the comparison below
  // could not see their order.
  const nlohmann::ordered_json stored = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : stored.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "updated_at", "mode", "purchase_order_id", "supplier_id", "warehouse_id",
                                            "delivery_note_number", "bill_of_lading", "carrier_name", "tracking_number", "notes",
                                            "items", "idempotency_key"}));
  const json doc = json::parse(text);
  EXPECT_EQ(doc["warehouse_id"], 2);
  EXPECT_EQ(doc["supplier_id"], nullptr);
  EXPECT_EQ(doc["carrier_name"], "Swift");
  const DecodedReceiptDraft back = decodeReceiptDraft(text);
  EXPECT_EQ(back.draft.header.warehouseId, 2);
  EXPECT_EQ(back.draft.header.carrierName, "Swift");
  EXPECT_EQ(back.draft.sentKey, "k-1");
}

TEST(GoodsReceiptDraft, TheDocumentReadsBackAndJunkIsTold) {
  ReceiptHeader header = kOrderHeader;
  header.notes = "Call first";
  ReceiptLine line = splitLine(10, {{.batchNumber = "L-1", .quantity = 10, .expiryDate = day(2027, 1, 2), .stockLocationId = 5}});
  line.sellingPrice = 4;
  const std::string text = encodeReceiptDraft(header, {line}, sys_days(day(2026, 12, 1)) + hours(9));
  const json doc = json::parse(text);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["mode"], "purchaseOrder");
  EXPECT_EQ(doc["items"][0]["receiving_policy"]["mode"], "traceable_lot");
  EXPECT_EQ(doc["items"][0]["batch_allocations"][0]["stock_location_id"], 5);
  const DecodedReceiptDraft back = decodeReceiptDraft(text);
  // The lines are indexed below, so the test stops here if the draft did not read.
  ASSERT_TRUE(back.valid && back.worthRestoring);
  EXPECT_EQ(back.draft.header.purchaseOrderId, 9);
  EXPECT_EQ(back.draft.header.notes, "Call first");
  ASSERT_EQ(back.draft.lines.size(), 1u);
  EXPECT_EQ(back.draft.lines[0], line);
  ASSERT_TRUE(back.draft.updatedAt);

  struct Case {
    const char* text;
    bool valid;
    bool worth;
    std::size_t lines;
  };
  // A draft can be valid and still not worth restoring: a mode with no items holds nothing the
  // user entered. A delivery note of one blank is enough to make it worth restoring. In the last
  // case only the fourth item survives: the others have a product id of 0, no product id, or are
  // not an object.
  const std::vector<Case> cases{
      {"[]", false, false, 0},
      {"{not json", false, false, 0},
      {R"({"mode": "direct", "items": []})", true, false, 0},
      {R"({"delivery_note_number": " "})", true, true, 0},
      {R"({"items": [{"product_id": "0"}, {"product_name": "x"}, 5, {"product_id": "7", "quantity_received": "12.5"}]})", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DecodedReceiptDraft decoded = decodeReceiptDraft(c.text);
    EXPECT_EQ(decoded.valid, c.valid);
    EXPECT_EQ(decoded.worthRestoring, c.worth);
    EXPECT_EQ(decoded.draft.lines.size(), c.lines);
  }
  EXPECT_DOUBLE_EQ(decodeReceiptDraft(cases.back().text).draft.lines[0].quantityReceived, 12.5);
  // Without a business the key says "public", and without an order it says "new"; the two parts
  // keep the drafts of different businesses and orders apart.
  EXPECT_EQ(receiptDraftKey(std::nullopt, std::nullopt), "purchases.goods_receipt.form_draft.v1.public.new");
  EXPECT_EQ(receiptDraftKey(std::string("acme"), 12), "purchases.goods_receipt.form_draft.v1.acme.po_12");
}

TEST(GoodsReceiptDraft, RestoredLinesFollowTheOrderAsItIsNow) {
  // Written when 6 were still expected; 4 more arrived since, and the other line was received in full.
  ReceiptLine soda = splitLine(6, {{.batchNumber = "L-1", .quantity = 6}});
  ReceiptLine juice = orderLine(5);
  juice.poItemId = 92;
  ReceiptLine direct;
  // This line belongs to no order line, so the order sets no limit for it.
  direct.productId = 30;
  direct.quantityReceived = 2;
  const PurchaseOrder now = orderOf(json::array({{{"id", 91}, {"product", 12}, {"quantity", 10}, {"quantity_received", 8}},
                                                 {{"id", 92}, {"product", 13}, {"quantity", 5}, {"quantity_received", 5}}}));
  // Of Soda 10 − 8 = 2 are left, so its 6 are cut to 2 and the single split follows. Juice has
  // nothing left and is dropped; the direct line stays.
  const std::vector<ReceiptLine> kept = clampToOrder({soda, juice, direct}, now);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_DOUBLE_EQ(kept[0].quantityReceived, 2);
  EXPECT_DOUBLE_EQ(kept[0].remainingQuantity, 2);
  EXPECT_DOUBLE_EQ(kept[0].previouslyReceived, 8);
  EXPECT_DOUBLE_EQ(kept[0].batchAllocations[0].quantity, 2);
  EXPECT_EQ(kept[1].productId, 30);
}

TEST(GoodsReceiptCosts, TheBadgeComparesPerReceivedUnit) {
  // The last cost is per received unit, whereas the cost typed in the form is per ordered unit,
  // such as a crate. It has to be divided by the units in one before the two can be compared.
  SupplierCostPoint last;
  last.cost = 10;
  last.reference = "GRN-1";
  struct Case {
    double cost;
    double unitsPer;
    std::string badge;
    int direction;
  };
  // 120 / 12 = 10 is the last cost exactly. 132 / 12 = 11 is 10% more, and 9 for a single unit is
  // 10% less. A cost of 0 gets no badge and no direction, but the last cost is still shown.
  for (const auto& c : std::vector<Case>{{120, 12, "Same price", 0}, {132, 12, "10.0% more", 1}, {9, 1, "10.0% less", -1}, {0, 12, "", 0}}) {
    const ReceiptCostComparison shown = compareReceiptCost(c.cost, c.unitsPer, "Crate", last);
    EXPECT_EQ(shown.badge, c.badge) << c.cost;
    EXPECT_EQ(shown.direction, c.direction) << c.cost;
    EXPECT_NE(shown.lastText.find("(GRN-1)"), std::string::npos);
  }
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(compareReceiptCost(132, 12, "Crate", last).badge, "10,0% more") << "as the business writes decimals";
  }
  EXPECT_EQ(compareReceiptCost(5, 1, "unit", std::nullopt).lastText, "First delivery of this product from this supplier");
  // With no earlier cost there is nothing to compare, so the badge stays empty.
  EXPECT_EQ(compareReceiptCost(5, 1, "unit", std::nullopt).badge, "");
  ReceiptLine a = orderLine(1);
  ReceiptLine b = orderLine(1);
  b.productId = 3;
  // The key names the supplier and then each product once in rising order: 12, 3, 12 become
  // "3,12". The ids are sorted as numbers; as text, 12 would come first. Reordering or repeating
  // lines therefore leaves the key the same.
  EXPECT_EQ(lastCostsKey(4, {a, b, a}), "4:3,12");
  EXPECT_EQ(lastCostsKey(std::nullopt, {}), "null:");
}

TEST(GoodsReceiptDirectLine, TheDialogsChecksAndTheLineItAdds) {
  Product product;
  product.id = 30;
  product.name = "Gloves";
  // Each quantity alone is within the 5 received, but together they make 6.
  EXPECT_EQ(directReceiptLine(product, {.received = "5", .damaged = "3", .rejected = "3", .rejectReason = "other", .unitCost = "1"}).message,
            "Damaged + rejected quantity exceeds received");
  EXPECT_EQ(directReceiptLine(product, {.received = "5", .rejected = "1", .unitCost = "1"}).message, "Select a reject reason");
  // The errors come as a list of field and message, so the comparison also holds their order. An
  // empty cost is an error, while an empty selling price is not, as the next lines with no prices
  // show.
  const auto errors = directLineFieldErrors({.received = "0", .damaged = "-1", .rejected = "1", .unitCost = "", .sellingPrice = "x"});
  const std::vector<std::pair<std::string, std::string>> expected{
      {"received", "Enter quantity"}, {"damaged", "Invalid"}, {"reason", "Select a reason"}, {"cost", "Enter cost"}, {"selling", "Enter valid price"}};
  EXPECT_EQ(errors, expected);

  const DirectLineResult noPrices = directReceiptLine(product, {.received = "4", .unitCost = "2"});
  ASSERT_TRUE(noPrices.line);
  // No selling price was typed, so there is no price update to apply.
  EXPECT_FALSE(noPrices.line->applyPriceUpdate);
  EXPECT_FALSE(noPrices.line->receivingPolicy.requiresAllocation);

  // With several batches the typed batch number becomes the first split's, trimmed, and the line's
  // own stays empty. The split takes the accepted 10 − 2 = 8.
  const DirectLineResult batches =
      directReceiptLine(product, {.received = "10", .damaged = "2", .unitCost = "2", .batchNumber = " B-7 ", .multipleBatches = true});
  ASSERT_TRUE(batches.line);
  EXPECT_EQ(batches.line->receivingPolicy, traceableReceivingPolicy());
  ASSERT_EQ(batches.line->batchAllocations.size(), 1u);
  EXPECT_EQ(batches.line->batchAllocations[0].batchNumber, "B-7");
  EXPECT_DOUBLE_EQ(batches.line->batchAllocations[0].quantity, 8);
  EXPECT_EQ(batches.line->batchNumber, "");
  // The line passes the save's checks as it was added, because its one split already equals the
  // accepted quantity.
  EXPECT_EQ(validateReceipt({.mode = ReceiptMode::direct, .supplierId = 4, .warehouseId = 2}, {*batches.line}), std::nullopt);
}

TEST(GoodsReceiptProducts, PagesMergeIntoOneListByIdAndSortByName) {
  auto product = [](std::optional<std::int64_t> id, std::string name) {
    Product p;
    p.id = id;
    p.name = std::move(name);
    return p;
  };
  ProductCacheBuilder builder;
  // add() returns how many products were new, not how many it was given: the one without an id is
  // left out, so three give 2.
  EXPECT_EQ(builder.add({product(1, "banana"), product(std::nullopt, "no id"), product(2, "Apple")}), 2u);
  // A later copy replaces the earlier one in its place; a page of known products adds nothing.
  EXPECT_EQ(builder.add({product(1, "Banana split")}), 0u);
  EXPECT_EQ(builder.add({product(3, "cherry"), product(2, "apple")}), 1u);
  std::vector<std::string> names;
  // Names are sorted without regard to case; by bytes "Banana split" would come before "apple".
  // The copies added last are the ones that remain.
  for (const auto& p : sortProductsByName(builder.take())) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana split", "cherry"}));
}

TEST(GoodsReceiptLocations, LocationMapsWithoutAnIdAreNotOffered) {
  // An id has to read as a whole number other than 0: the text "7" does and 8.7 is cut to 8, while
  // 0, a missing id and "x" drop the entry.
  const std::vector<StockLocationOption> options = stockLocationOptionsOf(
      {json{{"id", 0}, {"name", "Zero"}}, json{{"name", "None"}}, json{{"id", "x"}}, json{{"id", "7"}, {"name", "Shelf", }, {"full_path", " A / B "}},
       json{{"id", 8.7}, {"name", "Bin"}, {"code", "B1"}, {"location_type", "bin"}}, json{{"id", 9}, {"name", "Yard"}}});
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].id, 7);
  // The label is the full path when there is one, otherwise code and name, otherwise the name
  // alone. The search text adds name, code and type to the label, so each of them can be searched
  // for.
  EXPECT_EQ(options[0].label(), "A / B");
  EXPECT_EQ(options[1].id, 8);
  EXPECT_EQ(options[1].label(), "B1 - Bin");
  EXPECT_EQ(options[1].searchText(), "B1 - Bin Bin B1 bin");
  EXPECT_EQ(options[2].label(), "Yard");
}

}  // namespace
