// A new stock take against the loopback server: the body each kind of count sends, and a take whose start
// failed is started again by the next press instead of being created a second time.

#include <memory>
#include <optional>
#include <string>

#include "contracts/contract_fixture.hpp"
#include "screens/warehouse/create_stock_take_sheet.hpp"

namespace {

using json = nlohmann::json;

// Adds nothing to the contract fixture, which supplies the loop, the scripted answers and the log
// of requests; it exists to group these tests under one name.
class StockTakeCreationTest : public contract::ContractTest {};

TEST_F(StockTakeCreationTest, AFailedStartIsRetriedWithoutASecondTake) {
  auto repository = std::make_shared<WarehouseRepository>();
  // Shared between the two presses: the call stores the new take's id here, and a later call that
  // finds an id skips creation.
  auto createdId = std::make_shared<std::optional<std::int64_t>>();
  const StockTakeDraft draft{.warehouseId = 3, .takeType = "partial", .locationId = 9, .notes = ""};
  answer("POST", "/api/warehouse/stock-takes/", 201, {{"id", 55}, {"warehouse", 3}, {"take_number", "ST-55"}, {"status", "draft"}});
  answer("POST", "/api/warehouse/stock-takes/55/start/", 500, {{"detail", "Counting cannot start now"}});
  // Creation succeeds and the start fails, so the call throws. The id must already be stored by
  // then, or the next press would create another take.
  EXPECT_ANY_THROW(loop.await(createAndStartStockTake(repository, stockTakeCreationBody(draft), createdId, "stock-take-1")));
  EXPECT_EQ(*createdId, 55);

  answer("POST", "/api/warehouse/stock-takes/55/start/", 200,
         {{"id", 55}, {"warehouse", 3}, {"status", "in_progress"}, {"items", json::array({{{"id", 1}, {"product", 7}, {"system_quantity", 4}}})}});
  // The same createdId is passed again, so this call goes straight to starting take 55.
  const json started = loop.await(createAndStartStockTake(repository, stockTakeCreationBody(draft), createdId, "stock-take-1"));
  EXPECT_EQ(started["status"], "in_progress");
  auto creates = server.requestsTo("/api/warehouse/stock-takes/");
  // The look for a take already in progress uses the same path with GET, so other methods are
  // dropped before creations are counted.
  std::erase_if(creates, [](const auto& request) { return request.method != "POST"; });
  ASSERT_EQ(creates.size(), 1u);
  // Comparing parsed JSON leaves key order out of it. Location 9 travels as filter_location_id,
  // and empty notes are still sent.
  EXPECT_EQ(json::parse(creates[0].body), (json{{"warehouse_id", 3}, {"take_type", "partial"}, {"notes", ""}, {"filter_location_id", 9}}));
  EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/55/start/").size(), 2u);
}

// One count of a warehouse at a time: a take in progress there refuses a second one by its number, before
// anything is created; a take in progress in another warehouse, or a draft, does not.
TEST_F(StockTakeCreationTest, ASecondTakeOfAWarehouseWaitsForTheOneInProgress) {
  auto repository = std::make_shared<WarehouseRepository>();
  const StockTakeDraft draft{.warehouseId = 3, .takeType = "full"};
  // The rows are broader than the query asks for, so they have to be checked again on arrival.
  // ST-40 is in another warehouse and ST-41 is a draft; ST-42 matches, though its warehouse is an
  // object with an id. ST-41 comes before ST-42, so if drafts counted, the message would name the
  // wrong take.
  answer("GET", "/api/warehouse/stock-takes/", 200,
         {{"results", json::array({{{"id", 40}, {"warehouse", 4}, {"take_number", "ST-40"}, {"status", "in_progress"}},
                                   {{"id", 41}, {"warehouse", 3}, {"take_number", "ST-41"}, {"status", "draft"}},
                                   {{"id", 42}, {"warehouse", {{"id", 3}}}, {"take_number", "ST-42"}, {"status", "in_progress"}}})}});
  auto createdId = std::make_shared<std::optional<std::int64_t>>();
  // A try block rather than a throw assertion, because the exact message matters here.
  try {
    loop.await(createAndStartStockTake(repository, stockTakeCreationBody(draft), createdId, "stock-take-1"));
    ADD_FAILURE() << "a second take of warehouse 3 was started";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "ST-42 is still in progress in this warehouse. Complete or cancel it before starting another.");
  }
  const auto asked = server.requestsTo("/api/warehouse/stock-takes/");
  // The single request is the GET, so the refusal came before any POST.
  ASSERT_EQ(asked.size(), 1u) << "nothing was created";
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].params.find("status")->second, "in_progress");
  EXPECT_EQ(asked[0].params.find("warehouse")->second, "3");

  answer("GET", "/api/warehouse/stock-takes/", 200,
         {{"results", json::array({{{"id", 40}, {"warehouse", 4}, {"take_number", "ST-40"}, {"status", "in_progress"}}})}});
  answer("POST", "/api/warehouse/stock-takes/", 201, {{"id", 56}, {"warehouse", 3}, {"take_number", "ST-56"}, {"status", "draft"}});
  answer("POST", "/api/warehouse/stock-takes/56/start/", 200, {{"id", 56}, {"warehouse", 3}, {"status", "in_progress"}});
  // The refusal left createdId empty, so this call goes through creation, gets 56 and starts it.
  const json started = loop.await(createAndStartStockTake(repository, stockTakeCreationBody(draft), createdId, "stock-take-1"));
  EXPECT_EQ(started["status"], "in_progress") << "another warehouse's take does not hold this one back";
}

TEST_F(StockTakeCreationTest, EachKindOfCountSendsItsOwnKeysAndTheRulesGoInOrder) {
  const Date next{std::chrono::year(2026), std::chrono::March, std::chrono::day(12)};
  // Category and location are set on purpose: a full count must leave both out of its body.
  StockTakeDraft full{.warehouseId = 1, .takeType = "full", .categoryId = 4, .locationId = 2, .notes = "Year end"};
  EXPECT_EQ(stockTakeCreationBody(full), (json{{"warehouse_id", 1}, {"take_type", "full"}, {"notes", "Year end"}}));
  // The weekly frequency and the a_items priority are the draft's own defaults, sent although
  // nothing set them here.
  StockTakeDraft cycle{.warehouseId = 1, .takeType = "cycle", .nextCycleDate = next};
  EXPECT_EQ(stockTakeCreationBody(cycle), (json{{"warehouse_id", 1}, {"take_type", "cycle"}, {"notes", ""}, {"cycle_frequency", "weekly"},
                                                {"cycle_priority", "a_items"}, {"next_cycle_date", "2026-03-12"}}));

  // An empty draft breaks the warehouse rule first, so that message wins over the later ones.
  EXPECT_EQ(stockTakeValidationMessage(StockTakeDraft{}), "Select a warehouse first");
  EXPECT_EQ(stockTakeValidationMessage(StockTakeDraft{.warehouseId = 1, .takeType = "partial"}),
            "Partial count requires a category or location scope");
  // The empty text clears the default frequency, which would otherwise satisfy this rule.
  EXPECT_EQ(stockTakeValidationMessage(StockTakeDraft{.warehouseId = 1, .takeType = "cycle", .cycleFrequency = ""}),
            "Cycle count requires a repeat frequency");
  EXPECT_EQ(stockTakeValidationMessage(StockTakeDraft{.warehouseId = 1, .takeType = "cycle", .cyclePriority = ""}),
            "Cycle count requires a stock focus, category, or location");
  // A category stands in for the missing stock focus, so no message comes back.
  EXPECT_FALSE(stockTakeValidationMessage(StockTakeDraft{.warehouseId = 1, .takeType = "cycle", .categoryId = 2, .cyclePriority = ""}));

  // Locations: label, subtitle and the warehouse they belong to.
  EXPECT_EQ(stockTakeLocationLabel({{"code", "A1"}, {"name", "Front shelf"}, {"location_type", "shelf"}}), "A1 - Front shelf (Shelf)");
  EXPECT_EQ(stockTakeLocationLabel({{"name", "Front shelf"}, {"location_type", "shelf"}}), "Front shelf (Shelf)");
  // A missing name becomes "Location", and an unknown type such as crate adds no suffix in
  // brackets.
  EXPECT_EQ(stockTakeLocationLabel({{"code", "A1"}, {"location_type", "crate"}}), "A1 - Location");
  // A capacity of "null" as text counts as not set, like a real null, and adds no part.
  EXPECT_EQ(stockTakeLocationSubtitle({{"path", "Z/A"}, {"barcode", "123"}, {"max_capacity", "null"}}), "Z/A | Barcode 123");
  EXPECT_FALSE(stockTakeLocationSubtitle({{"max_capacity", nullptr}}));
  EXPECT_EQ(stockTakeLocationWarehouseId({{"warehouse", {{"id", 4}}}}), 4);
  // Zero is not a warehouse id, so it gives no value.
  EXPECT_FALSE(stockTakeLocationWarehouseId({{"warehouse_id", 0}}));
}

}  // namespace
