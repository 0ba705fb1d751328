// Stock transfers and their lines: the forms they arrive in (server answer, local mirror row, transfer
// made offline) and their round trips, the status getters and colours, and odd values.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/warehouse/stock_transfer.hpp"
#include "stock/inventory_test_support.hpp"

namespace {

using json = nlohmann::json;
using inventory_test::at;
using inventory_test::writtenAndRead;

// One arrival form of a transfer with the result expected from it. The lines are part of the
// expected transfer, so comparing two transfers compares their items as well.
struct TransferForm {
  const char* form;
  json map;
  StockTransfer transfer;
};

std::vector<TransferForm> transferForms() {
  // The first entry is also the source of the written text further down, so it has to stay first.
  // In it the requester has only an email, which becomes the name, and the numeric reference and
  // unit code become texts. The mirror's line has a factor of "abc", which must read as 0. The
  // offline line has no factor and keeps the default of 1. Its negative transfer id matches the id
  // of the transfer that holds it.
  return {
      {"server answer",
       {{"id", 15},
        {"transfer_number", "TR-2026-0015"},
        {"source_warehouse", 4},
        {"source_warehouse_details", {{"id", 4}, {"name", "Main store"}}},
        {"destination_warehouse", 7},
        {"destination_warehouse_name", "Annex"},
        {"status", "in_transit"},
        {"requested_by", 12},
        {"requested_by_details", {{"id", 12}, {"email", "ann@example.com"}}},
        {"approved_by", 13},
        {"approved_by_name", "Bo Phiri"},
        {"received_by", nullptr},
        {"expected_date", "2026-03-05"},
        {"dispatched_at", "2026-03-02T07:00:00Z"},
        {"received_at", nullptr},
        {"notes", "Weekly top-up"},
        {"reference", 889},
        {"items", json::array({{{"id", 151},
                                {"transfer", 15},
                                {"product", 9},
                                {"product_details", {{"name", "Soap"}, {"sku", "SOAP-1"}}},
                                {"variant", 3},
                                {"variant_details", {{"name", "Lavender"}}},
                                {"source_unit", 5},
                                {"source_unit_name", "Box"},
                                {"source_unit_code", "BX"},
                                {"destination_unit", 2},
                                {"destination_unit_name", "Piece"},
                                {"destination_unit_code", 1001},
                                {"source_unit_quantity", "2"},
                                {"destination_unit_quantity", 24},
                                {"conversion_factor", 12},
                                {"quantity_requested", 24},
                                {"quantity_dispatched", 24},
                                {"quantity_received", nullptr},
                                {"notes", ""}}})},
        {"created_at", "2026-03-01T08:00:00Z"},
        {"updated_at", "2026-03-02T07:00:00Z"}},
       {.id = 15, .transferNumber = "TR-2026-0015", .sourceWarehouseId = 4, .sourceWarehouseName = "Main store",
        .destinationWarehouseId = 7, .destinationWarehouseName = "Annex", .status = "in_transit", .requestedById = 12,
        .requestedByName = "ann@example.com", .approvedById = 13, .approvedByName = "Bo Phiri",
        .expectedDate = at("2026-03-05"), .dispatchedAt = at("2026-03-02T07:00:00Z"), .notes = "Weekly top-up",
        .reference = "889",
        .items = {{.id = 151, .transferId = 15, .productId = 9, .productName = "Soap", .productSku = "SOAP-1",
                   .variantId = 3, .variantName = "Lavender", .sourceUnitId = 5, .sourceUnitName = "Box",
                   .sourceUnitCode = "BX", .destinationUnitId = 2, .destinationUnitName = "Piece",
                   .destinationUnitCode = "1001", .sourceUnitQuantity = 2, .destinationUnitQuantity = 24,
                   .conversionFactor = 12, .quantityRequested = 24, .quantityDispatched = 24}},
        .createdAt = at("2026-03-01T08:00:00Z"), .updatedAt = at("2026-03-02T07:00:00Z")}},
      // The mirror's columns over the stored form; the line holds only its columns and a name.
      {"local mirror row",
       {{"id", 16},
        {"transfer_number", "TR-16"},
        {"source_warehouse_id", 4},
        {"destination_warehouse_id", 7},
        {"status", "draft"},
        {"created_at", "2026-03-01T10:00:00.000"},
        {"last_synced_at", "2026-03-01T10:05:00.000"},
        {"source_warehouse", "4"},
        {"destination_warehouse", "7"},
        {"updated_at", "2026-03-01T10:00:00.000"},
        {"items", json::array({{{"id", 161},
                                {"transfer_id", 16},
                                {"product_id", 10},
                                {"variant_id", nullptr},
                                {"quantity_requested", 5.0},
                                {"quantity_dispatched", nullptr},
                                {"quantity_received", nullptr},
                                {"last_synced_at", "2026-03-01T10:05:00.000"},
                                {"product_name", "Sugar"},
                                {"conversion_factor", "abc"}}})}},
       {.id = 16, .transferNumber = "TR-16", .sourceWarehouseId = 4, .destinationWarehouseId = 7, .status = "draft",
        .items = {{.id = 161, .transferId = 16, .productId = 10, .productName = "Sugar", .conversionFactor = 0,
                   .quantityRequested = 5}},
        .createdAt = at("2026-03-01T10:00:00.000"), .updatedAt = at("2026-03-01T10:00:00.000")}},
      {"made offline",
       {{"id", -1735000000123456},
        {"transfer_number", "OFFLINE-1735000000123"},
        {"source_warehouse", 4},
        {"source_warehouse_name", "Main store"},
        {"destination_warehouse", 7},
        {"destination_warehouse_name", "Annex"},
        {"status", "submitted"},
        {"notes", ""},
        {"reference", ""},
        {"items", json::array({{{"id", -1735000000123457},
                                {"transfer", -1735000000123456},
                                {"product", 11},
                                {"product_name", "Matches"},
                                {"quantity_requested", 48}}})},
        {"created_at", "2026-03-01T09:15:00.123456"},
        {"updated_at", "2026-03-01T09:15:00.123456"}},
       {.id = -1735000000123456, .transferNumber = "OFFLINE-1735000000123", .sourceWarehouseId = 4,
        .sourceWarehouseName = "Main store", .destinationWarehouseId = 7, .destinationWarehouseName = "Annex",
        .status = "submitted",
        .items = {{.id = -1735000000123457, .transferId = -1735000000123456, .productId = 11,
                   .productName = "Matches", .quantityRequested = 48}},
        .createdAt = at("2026-03-01T09:15:00.123456"), .updatedAt = at("2026-03-01T09:15:00.123456")}},
  };
}

TEST(StockTransferRecords, EveryFormReadsAndWritesBackEqual) {
  // The bindings refer into the returned list, which the loop keeps alive until its last pass.
  for (const auto& [form, map, expected] : transferForms()) {
    SCOPED_TRACE(form);
    const StockTransfer transfer = StockTransfer::fromJson(map);
    EXPECT_EQ(transfer, expected);
    // Starting from the transfer just read, this covers the nested lines too: a line key that
    // toJson writes but fromJson does not know would show up here as a difference.
    EXPECT_EQ(writtenAndRead(transfer), transfer);
  }
}

TEST(StockTransferRecords, WriteTheServerKeysInOrder) {
  // Taken from the expected transfer, so a failure here points at writing and not at reading.
  // Nobody has received the goods yet, so received_by, received_at and the line's received
  // quantity have no key, while the line's empty notes are written. The times are local: 07:00 UTC
  // is expected as 09:00, so the text needs a zone two hours ahead of UTC. The expected date has
  // no time of day and becomes midnight without a shift.
  EXPECT_EQ(transferForms().front().transfer.toJson().dump(),
            R"({"id":15,"transfer_number":"TR-2026-0015","source_warehouse":4,"source_warehouse_name":"Main store",)"
            R"("destination_warehouse":7,"destination_warehouse_name":"Annex","status":"in_transit",)"
            R"("requested_by":12,"requested_by_name":"ann@example.com","approved_by":13,"approved_by_name":"Bo Phiri",)"
            R"("expected_date":"2026-03-05T00:00:00.000","dispatched_at":"2026-03-02T09:00:00.000",)"
            R"("notes":"Weekly top-up","reference":"889","items":[{"id":151,"transfer":15,"product":9,)"
            R"("product_name":"Soap","product_sku":"SOAP-1","variant":3,"variant_name":"Lavender","source_unit":5,)"
            R"("source_unit_name":"Box","source_unit_code":"BX","destination_unit":2,"destination_unit_name":"Piece",)"
            R"("destination_unit_code":"1001","source_unit_quantity":2.0,"destination_unit_quantity":24.0,)"
            R"("conversion_factor":12.0,"quantity_requested":24.0,"quantity_dispatched":24.0,"notes":""}],)"
            R"("created_at":"2026-03-01T10:00:00.000","updated_at":"2026-03-02T09:00:00.000"})");

  // Without lines an empty list is written; an undispatched line leaves its quantity out.
  const StockTransfer empty = StockTransfer::fromJson({{"id", 1}});
  EXPECT_TRUE(empty.items.empty());
  // The key is present even with nothing in it, so a reader of the written form finds a list and
  // not a missing field.
  EXPECT_EQ(empty.toJson()["items"], json::array());
  const StockTransferItem waiting = StockTransferItem::fromJson({{"id", 2}});
  EXPECT_EQ(waiting.quantityDispatched, std::nullopt);
  // A missing factor means 1, so quantities pass unchanged. Text that is no number gives 0
  // instead, as the mirror row in transferForms shows.
  EXPECT_EQ(waiting.conversionFactor, 1);
  // An absent quantity must not be written as 0, which would say that nothing was sent when in
  // fact nothing has been recorded yet.
  EXPECT_FALSE(json(waiting.toJson()).contains("quantity_dispatched"));
}

TEST(StockTransferRecords, StatusGettersAndColours) {
  struct Case {
    const char* status;
    int getter;  // index of the getter that is true, -1 for none
    std::uint32_t colour;
  };
  // The match is exact: "Received" with a capital turns on no getter, and neither does an empty
  // status. Both fall back to the grey that a draft has, so the colour alone cannot tell a draft
  // from an unknown status.
  const Case cases[] = {
      {"draft", 0, 0x9E9E9E},      {"submitted", 1, 0x2196F3}, {"approved", 2, 0x4CAF50},
      {"in_transit", 3, 0xFF9800}, {"received", 4, 0x10B981},  {"cancelled", 5, 0xEF4444},
      {"Received", -1, 0x9E9E9E},  {"", -1, 0x9E9E9E},
  };
  for (const auto& c : cases) {
    StockTransfer transfer;
    transfer.status = c.status;
    // The position in this array is the index the cases use, so the getters must keep the order of
    // the table: draft is 0 and cancelled is 5.
    const bool getters[] = {transfer.isDraft(),    transfer.isSubmitted(), transfer.isApproved(),
                            transfer.isInTransit(), transfer.isReceived(),  transfer.isCancelled()};
    // Checking all six, and not just the expected one, proves that no two getters are true for the
    // same status. With -1 no index matches, so every getter must be false.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(getters[i], i == c.getter) << c.status << " getter " << i;
    EXPECT_EQ(transfer.statusColor(), ui::Color::rgb(c.colour)) << c.status;
  }
}

TEST(StockTransferRecords, OddValuesReadWithoutFailing) {
  const auto read = [](json map) { return StockTransfer::fromJson(map); };
  // With no name given, the email in the details stands in for it. In the next case there is
  // neither, so the name stays empty.
  EXPECT_EQ(read({{"requested_by_details", {{"email", "a@example.com"}}}}).requestedByName, "a@example.com");
  EXPECT_EQ(read({{"requested_by_name", nullptr}}).requestedByName, std::nullopt);
  // The name key is read first and its number becomes the text "5". The object under received_by
  // plays no part in the name.
  EXPECT_EQ(read({{"received_by_name", 5}, {"received_by", {{"id", 5}}}}).receivedByName, "5");
  // Here the id inside an object is not looked up, and the result is 0, not an empty value. A null
  // received_by, as in the server answer, leaves the field as unset.
  EXPECT_EQ(read({{"received_by", {{"id", 5}}}}).receivedById, 0);
  // Details sent as plain text are not taken for the name.
  EXPECT_EQ(read({{"approved_by_details", "Ann"}}).approvedByName, std::nullopt);

  // Whole numbers are accepted as a number or as text, so 5.0 and "5" both give 5. A fraction is
  // not rounded: 5.5 gives 0, as do "5a", null and an object holding an id. A zero therefore means
  // that no warehouse could be read.
  const std::pair<json, std::int64_t> sources[] = {
      {{{"id", 4}}, 0}, {"5", 5}, {5.0, 5}, {5.5, 0}, {"5a", 0}, {nullptr, 0},
  };
  for (const auto& [value, id] : sources) EXPECT_EQ(read({{"source_warehouse", value}}).sourceWarehouseId, id) << value;

  // Text in place of the list gives a transfer without lines and does not fail the whole record.
  EXPECT_TRUE(read({{"items", "none"}}).items.empty());
  // Entries that are not objects are skipped one by one, so the good line between a text and a
  // null is still read.
  const StockTransfer mixed = read({{"items", json::array({"x", {{"id", 1}, {"variant_name", 7}}, nullptr})}});
  ASSERT_EQ(mixed.items.size(), 1u);
  EXPECT_EQ(mixed.items[0].id, 1);
  EXPECT_EQ(mixed.items[0].variantName, "7");
  // An object in a text field is not searched for a name, even when it holds one. An optional text
  // stays empty, while the product name, which is not optional, becomes an empty string in the
  // next case.
  EXPECT_EQ(StockTransferItem::fromJson({{"source_unit_name", {{"name", "Box"}}}}).sourceUnitName, std::nullopt);
  EXPECT_EQ(StockTransferItem::fromJson({{"product_details", "Soap"}}).productName, "");
}

}  // namespace
